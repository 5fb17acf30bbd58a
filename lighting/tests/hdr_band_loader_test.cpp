// The banded light-map reader: band heights, maps of many bands read back texel by texel for each
// compression's chunk height, and files that break in a later band.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include "HdrBandLoader.h"
#include "LightingTestSupport.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCEGLView.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/test_support.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

// Exact in half floats: multiples of 1/1024 below 2.
float TexelValue(int x, int y, int channel) {
    return static_cast<float>((y * 7 + x * 3 + channel * 101) % 2048) / 1024.0f;
}

void WriteMap(const std::string& path, const Imath::Box2i& window, Imf::Compression compression) {
    Imf::Header header(window, window);
    header.compression() = compression;
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    std::vector<half> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    half(TexelValue(window.min.x + x, window.min.y + y, c));
            }
        }
    }
    Imf::FrameBuffer frameBuffer;
    const char* channels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(channels[c], Imf::Channel(Imf::HALF));
        char* base = reinterpret_cast<char*>(rgb.data() + c) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * width + window.min.x) * 6;
        frameBuffer.insert(channels[c], Imf::Slice(Imf::HALF, base, 6, 6 * width));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frameBuffer);
    file.writePixels(height);
}

class HdrBandLoaderGLTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lighting_test::OpenTestWindow(64, 64), nullptr) << CCEGLView::lastCreationError();
        if (!(GLEW_ARB_texture_float || GLEW_ATI_texture_float)) {
            GTEST_SKIP() << "the driver lacks floating-point textures";
        }
        folder = fs::temp_directory_path() / ("hdr-band-loader-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        CCEGLView::destroySharedOpenGLView();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

}  // namespace

TEST(HdrBandLoaderTest, BandsSpanTwoChunksPerThreadAndNeverFewerThan32Rows) {
    struct Case {
        int linesPerChunk, threads, rows;
    };
    const std::vector<Case> cases = {
        {16, 8, 256}, {16, 4, 128}, {32, 15, 960},  {1, 8, 32},
        {16, 1, 32},  {0, 0, 32},   {256, 2, 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rows, HdrBandRows(c.linesPerChunk, c.threads))
            << c.linesPerChunk << " lines per chunk, " << c.threads << " threads";
    }
}

TEST_F(HdrBandLoaderGLTest, MapsOfManyBandsLoadTexelForTexel) {
    struct Case {
        const char* name;
        Imf::Compression compression;
        Imath::Box2i window;
    };
    // Heights of several bands at any core count, with a last band that is not full.
    const std::vector<Case> cases = {
        {"ZIP, offset data window", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(3, 5), Imath::V2i(3 + 28, 5 + 4099))},
        {"ZIPS", Imf::ZIPS_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(16, 1500))},
        {"PIZ", Imf::PIZ_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(24, 3333))},
        {"uncompressed, odd width", Imf::NO_COMPRESSION,
         Imath::Box2i(Imath::V2i(-4, -9), Imath::V2i(8, 700))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "map.exr").string();
        WriteMap(path, c.window, c.compression);
        const int width = c.window.max.x - c.window.min.x + 1;
        const int height = c.window.max.y - c.window.min.y + 1;
        engine_test::LogCapture log;
        CCTexture2D* texture = LoadHdrTextureInBands(path, kCCTexture2DPixelFormat_RGB16F);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(static_cast<unsigned>(width), texture->getPixelsWide());
        EXPECT_EQ(static_cast<unsigned>(height), texture->getPixelsHigh());
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound);

        std::vector<half> back(static_cast<std::size_t>(width) * height * 3);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_HALF_FLOAT_ARB, back.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        int wrong = 0;
        for (int y = 0; y < height && wrong < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c3 = 0; c3 < 3; ++c3) {
                    const float want = TexelValue(c.window.min.x + x, c.window.min.y + y, c3);
                    const float got =
                        float(back[(static_cast<std::size_t>(y) * width + x) * 3 + c3]);
                    if (got != want && wrong++ < 5) {
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c3 << ": "
                                      << got << ", expected " << want;
                    }
                }
            }
        }
        texture->release();
    }
}

TEST_F(HdrBandLoaderGLTest, FileBrokenInALaterBandGivesNullSilently) {
    struct Case {
        const char* name;
        double keptFraction;  // of the file's bytes
    };
    const std::vector<Case> cases = {
        {"cut after most bands", 0.8},
        {"cut in the middle", 0.5},
        {"cut early", 0.1},
    };
    const std::string whole = (folder / "whole.exr").string();
    WriteMap(whole, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(40, 5999)), Imf::ZIP_COMPRESSION);
    std::ifstream in(whole, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "cut.exr").string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * c.keptFraction));
        }
        engine_test::LogCapture log;
        EXPECT_EQ(LoadHdrTextureInBands(path, kCCTexture2DPixelFormat_RGB16F), nullptr);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
    EXPECT_EQ(
        LoadHdrTextureInBands((folder / "missing.exr").string(), kCCTexture2DPixelFormat_RGB16F),
        nullptr);
}
