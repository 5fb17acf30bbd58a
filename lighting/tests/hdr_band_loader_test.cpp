// The banded light-map reader: band heights, maps of many bands read back texel by texel for each
// compression's chunk height (alpha 1 whatever the file holds), and files that break in a later
// band.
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
#include "lighting/testing/TableFixtures.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

// Those of a 1920x1080 desktop.
const HDR_SIZE_LIMITS LIMITS{16000000, 16384};

// Exact in half floats: multiples of 1/1024 below 2.
float TexelValue(int x, int y, int channel) {
    // With 7 odd, two rows in one column can share a value only when they are a multiple of 2048
    // apart, so a band placed at the wrong row shows up as wrong texels. At x 3, y 5, channel 1
    // the sum is 35 + 9 + 101 = 145, giving 145/1024. For negative coordinates % keeps the sign,
    // so some values are slightly below 0.
    return static_cast<float>((y * 7 + x * 3 + channel * 101) % 2048) / 1024.0f;
}

// The alpha channel a map may carry besides its light, which the loader leaves out.
constexpr float FILE_ALPHA = 0.25f;

// R, G, B from TexelValue; with alpha channels, "A" and "A_" of FILE_ALPHA as well.
void WriteMap(const std::string& path, const Imath::Box2i& window, Imf::Compression compression,
              bool alphaChannels = false) {
    const std::vector<std::string> light = {"R", "G", "B"};
    const std::vector<std::string> withAlpha = {"R", "G", "B", "A", "A_"};
    lighting_test::WriteMapWindow(
        path, window, compression, alphaChannels ? withAlpha : light, [&](int x, int y, int c) {
            // x and y count from the window's corner, so its minimum is added back to get the
            // file's own coordinates. The tests compute the expected value from the same sum.
            // Channels 3 and 4 are the two alpha names.
            return c < 3 ? TexelValue(window.min.x + x, window.min.y + y, c) : FILE_ALPHA;
        });
}

// Gives each test a GL window and a temporary folder of its own. A failure or skip in SetUp keeps
// the test body from running, while TearDown still runs.
class HdrBandLoaderGLTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lighting_test::OpenTestWindow(64, 64), nullptr) << CCEGLView::lastCreationError();
        if (!(GLEW_ARB_texture_float || GLEW_ATI_texture_float)) {
            GTEST_SKIP() << "the driver lacks floating-point textures";
        }
        // The process id keeps test processes running side by side out of each other's files.
        folder = fs::temp_directory_path() / ("hdr-band-loader-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // glGetError hands back one recorded error per call, so the loop drains them all.
        // Otherwise an error left from opening the window would fail the tests' own checks for
        // GL_NO_ERROR.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        CCEGLView::destroySharedOpenGLView();
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

}  // namespace

TEST(HdrBandLoaderTest, BandsSpanTwoChunksPerThreadAndNeverFewerThan32Rows) {
    struct Case {
        int linesPerChunk, threads, rows;
    };
    // Expected rows are 2 × lines per chunk × threads, raised to 32 where that is less: 2 × 32 ×
    // 15 = 960, but 2 × 1 × 8 = 16 becomes 32. The zeros stand for an unknown chunk height or
    // thread count and must also end at 32.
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
        // Both corners belong to the window, so (3, 5) to (31, 4104) is 29 × 4100 pixels.
        Imath::Box2i window;
        bool alphaChannels;
    };
    // Heights of several bands at any core count, with a last band that is not full.
    const std::vector<Case> cases = {
        {"ZIP, offset data window", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(3, 5), Imath::V2i(3 + 28, 5 + 4099)), false},
        {"ZIPS", Imf::ZIPS_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(16, 1500)),
         false},
        {"PIZ", Imf::PIZ_COMPRESSION, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(24, 3333)), false},
        {"uncompressed, odd width", Imf::NO_COMPRESSION,
         Imath::Box2i(Imath::V2i(-4, -9), Imath::V2i(8, 700)), false},
        {"alpha channels of the file's own", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(30, 1000)), true},
        {"wide, few rows per band", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(3999, 299)), false},
        {"wide, bands shrunk to whole rounds of chunks", Imf::ZIP_COMPRESSION,
         Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(1999, 699)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "map.exr").string();
        WriteMap(path, c.window, c.compression, c.alphaChannels);
        const int width = c.window.max.x - c.window.min.x + 1;
        const int height = c.window.max.y - c.window.min.y + 1;
        // Made anew for each map and before the load, so that the lines it holds come from this
        // load alone.
        engine_test::LogCapture log;
        const HDR_BAND_LOAD load =
            LoadHdrTextureInBands(path, LIMITS, kCCTexture2DPixelFormat_RGB16F);
        CCTexture2D* texture = load.texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(HDR_DECODED, load.decode);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(static_cast<unsigned>(width), texture->getPixelsWide());
        EXPECT_EQ(static_cast<unsigned>(height), texture->getPixelsHigh());
        // Starts at a value no query returns, so a query that fails cannot pass for "nothing
        // bound".
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // The load must leave no texture bound, or a later GL call could change the new texture by
        // accident.
        EXPECT_EQ(0, bound);

        // Read as the sampler sees an RGB texture: four channels, alpha 1.
        std::vector<half> back(static_cast<std::size_t>(width) * height * 4);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        GLint internalFormat = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        EXPECT_EQ(GL_RGB16F_ARB, internalFormat);
        // Rows are packed without padding, which the size of the buffer and the index arithmetic
        // below rely on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT_ARB, back.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Covers the load as well as the read-back, since GL keeps an error until it is asked for.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        int wrong = 0;
        // Stops after the row in which the fifth wrong value turns up, so a badly broken load does
        // not compare millions of values.
        for (int y = 0; y < height && wrong < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c3 = 0; c3 < 4; ++c3) {
                    const float want =
                        c3 < 3 ? TexelValue(c.window.min.x + x, c.window.min.y + y, c3) : 1.0f;
                    const float got =
                        float(back[(static_cast<std::size_t>(y) * width + x) * 4 + c3]);
                    // The count goes up only for a mismatch, because && skips the right side
                    // otherwise. Counts 0 to 4 print a message, so at most five appear per map
                    // even if the rest of the row is wrong too.
                    if (got != want && wrong++ < 5) {
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c3 << ": "
                                      << got << ", expected " << want;
                    }
                }
            }
        }
        // Gives up the test's reference while the GL context still exists; TearDown destroys the
        // window afterwards.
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
    // 41 × 6000 pixels in ZIP chunks of 16 lines make 375 chunks, enough for many bands before the
    // cut is reached.
    WriteMap(whole, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(40, 5999)), Imf::ZIP_COMPRESSION);
    std::ifstream in(whole, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "cut.exr").string();
        {
            // The inner scope closes the stream, so all bytes are on disk before the load opens
            // the file. Truncating matters because the cases share one path and each writes fewer
            // bytes than the one before.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * c.keptFraction));
        }
        engine_test::LogCapture log;
        const HDR_BAND_LOAD load =
            LoadHdrTextureInBands(path, LIMITS, kCCTexture2DPixelFormat_RGB16F);
        // Bands read before the cut do not count: a load that fails midway must hand out no
        // half-filled texture.
        EXPECT_EQ(load.texture, nullptr);
        EXPECT_EQ(HDR_UNREADABLE, load.decode);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
    // A file that does not exist gets the same answer as a broken one.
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
    // Both limits are inclusive. The map has 300 × 100 = 30000 pixels and a longer side of 300, so
    // {30000, 300} just passes and taking one from either number refuses it.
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
        // The size is filled in for refused maps too, so a caller can say how large the map was.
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
    // Bands are counted from 0, so the default of -1 matches none and the sink takes every band.
    explicit CollectingSink(int rowsWanted, int stopAtBand = -1,
                            HDR_BAND_LAYOUT layout = HDR_BAND_RGB)
        : rowsWanted_(rowsWanted), stopAtBand_(stopAtBand), layout_(layout) {}
    HDR_BAND_LAYOUT Layout() const override { return layout_; }
    int Begin(std::int64_t width, std::int64_t height, int suggestedRows) override {
        EXPECT_EQ(0, begins++);
        EXPECT_GE(suggestedRows, 1);
        width_ = width;
        // No texel of the test's map is -1, so a value the decode fails to write shows up in the
        // comparison. The layout serves as the number of values per pixel here and in the offsets.
        pixels.assign(static_cast<std::size_t>(width * height * layout_), half(-1.0f));
        // Sets the most rows a band may have, which TakeBand then checks. The test passes 0 to
        // refuse the decode.
        return rowsWanted_;
    }
    half* TakeBand(std::int64_t firstRow, int rows) override {
        // The next row moves on only in BandDone, so this fails if bands come out of order,
        // overlap, leave a gap, or are taken before the previous one is done.
        EXPECT_EQ(nextRow_, firstRow);
        EXPECT_GE(rows, 1);
        EXPECT_LE(rows, rowsWanted_);
        // The number of finished bands is also the index of the one asked for now. A null answer
        // tells the decode to stop.
        if (bands == stopAtBand_) {
            return nullptr;
        }
        taken_ = rows;
        // Bands go straight to their place in the whole picture. With 37 pixels a row and three
        // values each, a band at row 7 starts at value 7 × 37 × 3 = 777.
        return pixels.data() + firstRow * width_ * layout_;
    }
    void BandDone(std::int64_t firstRow, int rows) override {
        EXPECT_EQ(nextRow_, firstRow);
        // The decode must report the same number of rows it asked for in TakeBand.
        EXPECT_EQ(taken_, rows);
        nextRow_ += rows;
        ++bands;
    }
    std::vector<half> pixels;  // in the sink's layout
    int begins = 0;
    int bands = 0;

private:
    int rowsWanted_;
    int stopAtBand_;
    HDR_BAND_LAYOUT layout_;
    std::int64_t width_ = 0;
    std::int64_t nextRow_ = 0;
    int taken_ = 0;
};

TEST(HdrBandDecodeTest, BandsOfAnyHeightGiveTheWholePictureAndASinkMayStop) {
    const fs::path folder =
        fs::temp_directory_path() / ("hdr-band-decode-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // 37 × 131 pixels, starting at a negative row. 131 is prime, so any band height between 1 and
    // 131 leaves a shorter last band.
    const Imath::Box2i window(Imath::V2i(2, -3), Imath::V2i(2 + 36, -3 + 130));
    // The same light twice: alone, and beside alpha channels of the file's own.
    const std::string paths[2] = {(folder / "map.exr").string(), (folder / "alpha.exr").string()};
    std::vector<char> bytes[2];
    HDR_PIXEL_BUFFER whole[2];
    for (int file = 0; file < 2; ++file) {
        WriteMap(paths[file], window, Imf::ZIP_COMPRESSION, file == 1);
        std::ifstream in(paths[file], std::ios::binary);
        bytes[file].assign(std::istreambuf_iterator<char>(in), {});
        // The whole-picture decode is the reference that the banded results are compared with.
        ASSERT_EQ(HDR_DECODED, DecodeHdrFile(paths[file].c_str(), LIMITS, &whole[file]));
    }
    const std::size_t pixelCount = static_cast<std::size_t>(whole[0].width * whole[0].height);
    // The file's alpha must not touch its light. Once this holds, the first file's pixels can
    // serve as the reference for both files.
    ASSERT_EQ(0,
              std::memcmp(whole[0].rgb.get(), whole[1].rgb.get(), pixelCount * 3 * sizeof(half)));

    struct Case {
        const char* name;
        int rows;
        int stopAtBand;  // -1: never
        bool fromBytes;
        HDR_BAND_LAYOUT layout;
        int file;  // 1: the one with alpha channels
        HDR_DECODE_RESULT expected;
        int bands;
    };
    // A full decode takes 131 / rows bands, rounded up: 7 rows give 18 full bands and one of 5, so
    // 19; 16 rows give 8 and one of 3, so 9. Where the sink stops, the number is that of the bands
    // finished before it.
    const std::vector<Case> cases = {
        {"one row per band", 1, -1, false, HDR_BAND_RGB, 0, HDR_DECODED, 131},
        {"bands across chunk edges, a short last band", 7, -1, true, HDR_BAND_RGB, 0, HDR_DECODED,
         19},
        {"one band", 131, -1, true, HDR_BAND_RGB, 0, HDR_DECODED, 1},
        {"more rows than the picture", 500, -1, false, HDR_BAND_RGB, 0, HDR_DECODED, 1},
        {"four channels, bands across chunk edges", 7, -1, false, HDR_BAND_RGBA, 0, HDR_DECODED,
         19},
        {"four channels, one band", 131, -1, true, HDR_BAND_RGBA, 0, HDR_DECODED, 1},
        {"four channels from a file with alpha", 16, -1, false, HDR_BAND_RGBA, 1, HDR_DECODED, 9},
        {"three channels from a file with alpha", 16, -1, true, HDR_BAND_RGB, 1, HDR_DECODED, 9},
        {"sink stops at the third band", 16, 2, false, HDR_BAND_RGB, 0, HDR_UNREADABLE, 2},
        {"four channels, sink stops at the second band", 16, 1, true, HDR_BAND_RGBA, 0,
         HDR_UNREADABLE, 1},
        {"sink stops before the first band", 16, 0, true, HDR_BAND_RGB, 0, HDR_UNREADABLE, 0},
        {"sink refuses at Begin", 0, -1, false, HDR_BAND_RGBA, 0, HDR_UNREADABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink(c.rows, c.stopAtBand, c.layout);
        std::int64_t width = 0, height = 0;
        const HDR_DECODE_RESULT result =
            c.fromBytes
                ? DecodeHdrBytesInBands(bytes[c.file].data(), bytes[c.file].size(), LIMITS, &sink,
                                        &width, &height)
                : DecodeHdrFileInBands(paths[c.file].c_str(), LIMITS, &sink, &width, &height);
        EXPECT_EQ(c.expected, result);
        // The size is known from the header, so it is reported even when the sink refuses or
        // stops.
        EXPECT_EQ(37, width);
        EXPECT_EQ(131, height);
        EXPECT_EQ(1, sink.begins);
        EXPECT_EQ(c.bands, sink.bands);
        if (result == HDR_DECODED) {
            // The light bit for bit as the whole decode gives it, and a fourth value of exactly 1.
            ASSERT_EQ(pixelCount * c.layout, sink.pixels.size());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < pixelCount; ++i) {
                const half* got = sink.pixels.data() + i * c.layout;
                // Compares bits rather than numbers, so 0 and -0 would count as different.
                wrong += std::memcmp(got, whole[0].rgb.get() + i * 3, 3 * sizeof(half)) != 0;
                wrong += c.layout == HDR_BAND_RGBA && got[3].bits() != half(1.0f).bits();
            }
            EXPECT_EQ(0u, wrong);
        }
    }
    // A file that is not OpenEXR never reaches the sink.
    CollectingSink unused(16);
    const char junk[] = "not an OpenEXR file at all";
    // Null pointers for width and height are allowed when the caller does not need the size.
    EXPECT_EQ(HDR_UNREADABLE,
              DecodeHdrBytesInBands(junk, sizeof junk, LIMITS, &unused, nullptr, nullptr));
    EXPECT_EQ(0, unused.begins);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
