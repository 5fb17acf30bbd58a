// The table mixer's picture on the screen against an expected byte per texel: the mixer drawn at
// one texel per pixel with its bottom-left corner at (0, 0), read back and compared within 1/255.
#pragma once

#include <cstdlib>
#include <functional>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "LightingTestSupport.h"
#include "lighting/TableMixer.h"

namespace lighting_test {

// want(x, y, channel) is the byte expected at texel (x, y) of the map, first row on top. Reports
// the first five wrong texels, and any GL error.
inline void ExpectMixerScreen(TABLE_MIXER* mixer, int width, int height,
                              const std::function<int(int x, int y, int channel)>& want) {
    mixer->DisableSmoothScaling();
    mixer->setAnchorPoint(cc::ccp(0.0f, 0.0f));
    mixer->setPosition(cc::ccp(0.0f, 0.0f));
    ClearWindow(0.2f, 0.6f, 1.0f, 1.0f);
    DrawNode(mixer);
    const std::vector<unsigned char> pixels = ReadPixels(0, 0, width, height);
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            // GL rows run bottom-up; the map's first row is the top of the picture.
            const int texelY = height - 1 - y;
            for (int c = 0; c < 3; ++c) {
                const int got = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c];
                const int expected = want(x, texelY, c);
                if (std::abs(got - expected) > 1) {
                    ADD_FAILURE() << "texel (" << x << ", " << texelY << ") channel " << c << ": "
                                  << got << ", expected " << expected;
                    ++wrong;
                }
            }
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace lighting_test
