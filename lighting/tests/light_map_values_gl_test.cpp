// Light maps holding NaN and infinities, loaded through the light-map loader and mixed on screen:
// every pixel is what the mixing formula gives on the values the decode makes of them (NaN 0,
// infinities ±65504), with the flasher holding them off, rising and full. A map whose light is
// off adds nothing, whatever it holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>

#include "LightingTestSupport.h"
#include "engine/base/CCObject.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/test_support.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"

using namespace cc;

namespace {

constexpr int MAP_WIDTH = 8;
constexpr int MAP_HEIGHT = 7;
// Where the map's bottom-left texel lands on screen (GL's bottom-left origin).
constexpr int ORIGIN = 16;

// One map's R, G, B per row (each row the same across), first row = top of the picture.
using RowValues = std::array<std::array<float, 3>, MAP_HEIGHT>;

void WriteMap(const std::string& path, Imf::PixelType type, const RowValues& rows) {
    Imf::Header header(MAP_WIDTH, MAP_HEIGHT);
    header.compression() = Imf::ZIP_COMPRESSION;
    std::vector<float> floats;
    std::vector<half> halves;
    for (const auto& row : rows) {
        for (int x = 0; x < MAP_WIDTH; ++x) {
            for (float value : row) {
                floats.push_back(value);
                halves.push_back(half(value));
            }
        }
    }
    Imf::FrameBuffer frameBuffer;
    const char* const names[3] = {"R", "G", "B"};
    const std::size_t element = type == Imf::FLOAT ? sizeof(float) : sizeof(half);
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(type));
        char* base = type == Imf::FLOAT ? reinterpret_cast<char*>(&floats[c])
                                        : reinterpret_cast<char*>(&halves[c]);
        frameBuffer.insert(names[c], Imf::Slice(type, base, 3 * element, 3 * element * MAP_WIDTH));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(MAP_HEIGHT);
}

// The value the decode gives for a file's value: NaN 0, beyond the half range ±65504, else the
// value as a half float.
float Decoded(float value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    const float limit = 65504.0f;
    const half asHalf(value);
    return asHalf.isInfinity() ? std::copysign(limit, value) : float(asHalf);
}

}  // namespace

TEST(LightMapValuesGLTest, NanAndInfinityBandsMixByTheFormulaWithTheFlasherOffAndOn) {
    ASSERT_NE(lighting_test::OpenTestWindow(64, 64), nullptr) << CCEGLView::lastCreationError();
    while (glGetError() != GL_NO_ERROR) {
    }
    engine_test::TemporaryFolder folder{"light-map-values-gl-test"};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto same = [](float v) { return std::array<float, 3>{v, v, v}; };
    auto even = [&same](float v) {
        RowValues rows;
        rows.fill(same(v));
        return rows;
    };
    // The first flasher's map: bands of NaN and infinities (4 of its 7 rows hold nothing but),
    // one band mixing them per channel, and finite bands between. The second flasher's holds
    // 32-bit floats, finite ones beyond the half range among them.
    const RowValues flasher1 = {{same(nan),
                                 same(inf),
                                 same(-inf),
                                 same(0.5f),
                                 {nan, 0.5f, inf},
                                 same(-0.5f),
                                 {65504.0f, -inf, nan}}};
    const RowValues flasher2 = {{same(0.0625f),
                                 same(1.0e6f),
                                 same(-1.0e6f),
                                 same(nan),
                                 same(0.0625f),
                                 {inf, 0.0625f, -inf},
                                 same(0.0625f)}};
    const RowValues maps[4] = {even(0.25f), even(0.125f), flasher1, flasher2};
    const Imf::PixelType types[4] = {Imf::HALF, Imf::HALF, Imf::HALF, Imf::FLOAT};
    CCTexture2D* textures[4] = {};
    for (int m = 0; m < 4; ++m) {
        const std::string path = folder.file("map" + std::to_string(m) + ".exr");
        WriteMap(path, types[m], maps[m]);
        textures[m] = LoadHdrTexture(path.c_str(), kCCTexture2DPixelFormat_RGB16F);
        ASSERT_NE(textures[m], nullptr) << path;
    }
    MIXER_SPRITE* mixer = new MIXER_SPRITE(textures[0]);
    for (int m = 1; m < 4; ++m) {
        mixer->AddTexture(textures[m]);
    }
    mixer->DisableSmoothScaling();  // one texel per pixel
    mixer->setAnchorPoint(CCPoint(0, 0));
    mixer->setPosition(ORIGIN, ORIGIN);

    struct Case {
        const char* name;
        std::array<float, 4> intensities;
    };
    // The scene's gains: 2.5 for the environment, 5.0 for the others, times the levels.
    const std::vector<Case> cases = {
        {"both flashers off", {1.0f, 1.0f, 0.0f, 0.0f}},
        {"everything off", {0.0f, 0.0f, 0.0f, 0.0f}},
        {"first flasher rising (level 0.05)", {1.0f, 1.0f, 0.25f, 0.0f}},
        {"first flasher full", {1.0f, 1.0f, 5.0f, 0.0f}},
        {"second flasher full, first off", {1.0f, 0.5f, 0.0f, 5.0f}},
        {"both flashers at a quarter", {0.5f, 0.5f, 1.25f, 1.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int m = 0; m < 4; ++m) {
            mixer->SetIntensity(textures[m], c.intensities[m]);
        }
        lighting_test::ClearWindow(0.2f, 0.6f, 1.0f, 0.0f);
        lighting_test::DrawNode(mixer);
        const std::vector<unsigned char> screen =
            lighting_test::ReadPixels(ORIGIN, ORIGIN, MAP_WIDTH, MAP_HEIGHT);
        int wrong = 0;
        for (int row = 0; row < MAP_HEIGHT; ++row) {
            // The map's top row is the quad's top: the screen's highest line of it.
            const int screenLine = MAP_HEIGHT - 1 - row;
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                for (int m = 0; m < 4; ++m) {
                    sum += Decoded(maps[m][row][ch]) * c.intensities[m];
                }
                const float expected = 255.0f * std::pow(std::clamp(sum, 0.0f, 1.0f), 0.45f);
                for (int x = 0; x < MAP_WIDTH; ++x) {
                    const int got = screen[(screenLine * MAP_WIDTH + x) * 4 + ch];
                    if (std::fabs(got - expected) > 1.0f && ++wrong <= 4) {
                        ADD_FAILURE() << "row " << row << " channel " << ch << " x " << x << ": "
                                      << got << ", the formula gives " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    mixer->release();
    CCPoolManager::sharedPoolManager()->pop();  // the base sprite's autorelease
    for (CCTexture2D* texture : textures) {
        texture->release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
