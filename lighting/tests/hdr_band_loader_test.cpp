// The banded light-map reader: band heights, maps of many bands read back texel by texel for each
// compression's chunk height, and files that break in a later band.
#include <cstdlib>
#include <cstring>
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

// Those of a 1920x1080 desktop.
const HDR_SIZE_LIMITS LIMITS{16000000, 16384};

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
        const HDR_BAND_LOAD load =
            LoadHdrTextureInBands(path, LIMITS, kCCTexture2DPixelFormat_RGB16F);
        CCTexture2D* texture = load.texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(HDR_DECODED, load.decode);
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
        const HDR_BAND_LOAD load =
            LoadHdrTextureInBands(path, LIMITS, kCCTexture2DPixelFormat_RGB16F);
        EXPECT_EQ(load.texture, nullptr);
        EXPECT_EQ(HDR_UNREADABLE, load.decode);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
    const HDR_BAND_LOAD missing = LoadHdrTextureInBands((folder / "missing.exr").string(), LIMITS,
                                                        kCCTexture2DPixelFormat_RGB16F);
    EXPECT_EQ(missing.texture, nullptr);
    EXPECT_EQ(HDR_UNREADABLE, missing.decode);
}

// The decode step's checks come first: a sound map beyond the limits is refused from its header
// with its size, before any band or texture exists.
TEST_F(HdrBandLoaderGLTest, AMapBeyondTheLimitsIsRefusedWithItsSize) {
    const std::string path = (folder / "wide.exr").string();
    WriteMap(path, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(299, 99)), Imf::ZIP_COMPRESSION);
    struct Case {
        const char* name;
        HDR_SIZE_LIMITS limits;
        HDR_DECODE_RESULT expected;
    };
    const std::vector<Case> cases = {
        {"within both limits", {30000, 300}, HDR_DECODED},
        {"one pixel too many", {29999, 300}, HDR_TOO_LARGE},
        {"wider than the side limit", {30000, 299}, HDR_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_test::LogCapture log;
        const HDR_BAND_LOAD load =
            LoadHdrTextureInBands(path, c.limits, kCCTexture2DPixelFormat_RGB16F);
        EXPECT_EQ(c.expected, load.decode);
        EXPECT_EQ(c.expected == HDR_DECODED, load.texture != nullptr);
        EXPECT_EQ(300, load.width);
        EXPECT_EQ(100, load.height);
        EXPECT_TRUE(log.lines.empty());
        if (load.texture != nullptr) {
            load.texture->release();
        }
    }
}

// Collects a banded decode, checking the order of the sink's calls.
class CollectingSink : public HDR_BAND_SINK {
public:
    explicit CollectingSink(int rowsWanted, int stopAtBand = -1)
        : rowsWanted_(rowsWanted), stopAtBand_(stopAtBand) {}
    int Begin(std::int64_t width, std::int64_t height, int suggestedRows) override {
        EXPECT_EQ(0, begins++);
        EXPECT_GE(suggestedRows, 1);
        width_ = width;
        rgb.assign(static_cast<std::size_t>(width * height * 3), half(-1.0f));
        return rowsWanted_;
    }
    half* TakeBand(std::int64_t firstRow, int rows) override {
        EXPECT_EQ(nextRow_, firstRow);
        EXPECT_GE(rows, 1);
        EXPECT_LE(rows, rowsWanted_);
        if (bands == stopAtBand_) {
            return nullptr;
        }
        taken_ = rows;
        return rgb.data() + firstRow * width_ * 3;
    }
    void BandDone(std::int64_t firstRow, int rows) override {
        EXPECT_EQ(nextRow_, firstRow);
        EXPECT_EQ(taken_, rows);
        nextRow_ += rows;
        ++bands;
    }
    std::vector<half> rgb;
    int begins = 0;
    int bands = 0;

private:
    int rowsWanted_;
    int stopAtBand_;
    std::int64_t width_ = 0;
    std::int64_t nextRow_ = 0;
    int taken_ = 0;
};

TEST(HdrBandDecodeTest, BandsOfAnyHeightGiveTheWholePictureAndASinkMayStop) {
    const fs::path folder =
        fs::temp_directory_path() / ("hdr-band-decode-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "map.exr").string();
    const Imath::Box2i window(Imath::V2i(2, -3), Imath::V2i(2 + 36, -3 + 130));
    WriteMap(path, window, Imf::ZIP_COMPRESSION);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    HDR_PIXEL_BUFFER whole;
    ASSERT_EQ(HDR_DECODED, DecodeHdrFile(path.c_str(), LIMITS, &whole));
    const std::size_t values = static_cast<std::size_t>(whole.width * whole.height * 3);

    struct Case {
        const char* name;
        int rows;
        int stopAtBand;  // -1: never
        bool fromBytes;
        HDR_DECODE_RESULT expected;
        int bands;
    };
    const std::vector<Case> cases = {
        {"one row per band", 1, -1, false, HDR_DECODED, 131},
        {"bands across chunk edges, a short last band", 7, -1, true, HDR_DECODED, 19},
        {"one band", 131, -1, true, HDR_DECODED, 1},
        {"more rows than the picture", 500, -1, false, HDR_DECODED, 1},
        {"sink stops at the third band", 16, 2, false, HDR_UNREADABLE, 2},
        {"sink stops before the first band", 16, 0, true, HDR_UNREADABLE, 0},
        {"sink refuses at Begin", 0, -1, false, HDR_UNREADABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink(c.rows, c.stopAtBand);
        std::int64_t width = 0, height = 0;
        const HDR_DECODE_RESULT result =
            c.fromBytes
                ? DecodeHdrBytesInBands(bytes.data(), bytes.size(), LIMITS, &sink, &width, &height)
                : DecodeHdrFileInBands(path.c_str(), LIMITS, &sink, &width, &height);
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(37, width);
        EXPECT_EQ(131, height);
        EXPECT_EQ(1, sink.begins);
        EXPECT_EQ(c.bands, sink.bands);
        if (result == HDR_DECODED) {
            ASSERT_EQ(values, sink.rgb.size());
            EXPECT_EQ(0, std::memcmp(whole.rgb.get(), sink.rgb.data(), values * sizeof(half)));
        }
    }
    // A file that is not OpenEXR never reaches the sink.
    CollectingSink unused(16);
    const char junk[] = "not an OpenEXR file at all";
    EXPECT_EQ(HDR_UNREADABLE,
              DecodeHdrBytesInBands(junk, sizeof junk, LIMITS, &unused, nullptr, nullptr));
    EXPECT_EQ(0, unused.begins);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
