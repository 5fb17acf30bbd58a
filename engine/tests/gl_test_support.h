// Shared set-up of the engine's GL tests: a real SDL window under the test's X server, a
// director drawing into it, and helpers to draw one frame and read pixels back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <png.h>

#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/EngineTeardown.h"

namespace engine_gl_test {

struct Pixel {
    int r, g, b;
};

class EngineGLFixture : public testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        cc::CCDirector::purgeSharedDirector();
        m_view = cc::CCEGLView::sharedOpenGLView();
        ASSERT_NE(nullptr, m_view) << cc::CCEGLView::lastCreationError();
        m_view->setFrameSize(kWidth, kHeight);
        m_view->setDesignResolutionSize(kWidth, kHeight, cc::kResolutionShowAll);
        cc::CCDirector::sharedDirector()->setOpenGLView(m_view);
        m_view->show();
    }
    void TearDown() override { cc::PurgeEngine(); }

    // Draws the scene into the back buffer exactly as a director pass does, without the swap,
    // so the picture can be read back.
    void drawWithoutSwap(cc::CCScene* scene) {
        cc::CCDirector::sharedDirector()->setProjection(cc::kCCDirectorProjection2D);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        scene->visit();
        glFinish();
        EXPECT_EQ(GL_NO_ERROR, static_cast<int>(glGetError()));
    }

    // x, y in window pixels from the bottom-left, as GL has them.
    static Pixel readPixel(int x, int y) {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Pixel{p[0], p[1], p[2]};
    }

    cc::CCEGLView* m_view = nullptr;
};

// Writes an 8-bit RGBA (or RGB) PNG with libpng; rows first = top.
inline bool writePng(const std::string& path, int width, int height,
                     const std::vector<unsigned char>& pixels, bool alpha) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        png_write_row(
            png, const_cast<png_bytep>(&pixels[static_cast<std::size_t>(y) * width * channels]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace engine_gl_test
