// The decoders' bounds of work and memory on pictures that stay small on the wire: a progressive
// JPEG of thousands of scans, a PNG whose compressed data goes on past its last row, a PNG of huge
// text chunks, a TIFF whose one tile dwarfs its picture, a TIFF that states its width twice. The
// fixtures come from picture_bombs.h and HandMadePictures.h.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCLog.h"
#include "engine/render/CCImage.h"
#include "engine/testing/HandMadePictures.h"
#include "engine/testing/ProcessMemory.h"
#include "engine/testing/test_support.h"
#include "picture_bombs.h"

using namespace cc;
using picture_bombs::Bytes;

namespace {

const engine_test::TemporaryFolder& scratch() {
    static const engine_test::TemporaryFolder folder("image_budget_test");
    return folder;
}

Bytes bytesOf(const std::vector<char>& data) {
    return Bytes(data.begin(), data.end());
}

struct Outcome {
    bool decoded = false;
    int width = 0;
    int height = 0;
    std::vector<std::string> lines;
};

Outcome decode(const Bytes& data, int maxSide = 0) {
    Outcome outcome;
    engine_test::LogCapture log;
    CCImage image;
    image.setMaxPictureSide(maxSide);
    outcome.decoded = image.initWithImageData(data.data(), static_cast<int>(data.size()));
    outcome.width = image.getWidth();
    outcome.height = image.getHeight();
    outcome.lines = log.lines;
    return outcome;
}

}  // namespace

// Each case either decodes (with no log line) or fails with exactly the line given.
TEST(ImageBudgetTest, ADecodeOverItsBudgetFailsSayingWhy) {
    const std::string tilePath = scratch().file("tile.tif");
    struct Case {
        const char* name;
        Bytes data;
        int maxSide;
        const char* line;  // nullptr: decodes
        int width, height;
    };
    const Case cases[] = {
        {"progressive jpeg of 2 scans", picture_bombs::progressiveJpegWithScans(64, 2), 0, nullptr,
         64, 64},
        {"progressive jpeg of 300 scans: the limit",
         picture_bombs::progressiveJpegWithScans(64, 300), 0, nullptr, 64, 64},
        {"progressive jpeg of 301 scans", picture_bombs::progressiveJpegWithScans(64, 301), 0,
         "CCImage: JPEG: more than 300 scans (the limit of work)", 0, 0},
        {"progressive jpeg of 3000 scans, 1024 square",
         picture_bombs::progressiveJpegWithScans(1024, 3000), 0,
         "CCImage: JPEG: more than 300 scans (the limit of work)", 0, 0},
        {"tiff of 16x16 in one 8192x8192 tile",
         picture_bombs::tiffWithOneTile(16, 16, 8192, tilePath), 0,
         "CCImage: TIFF: tile of 8192x8192 is larger than its picture of 16x16 allows", 0, 0},
        {"tiff of 16x16 in one 272x272 tile", picture_bombs::tiffWithOneTile(16, 16, 272, tilePath),
         0, "CCImage: TIFF: tile of 272x272 is larger than its picture of 16x16 allows", 0, 0},
        {"tiff of 16x16 in one 256x256 tile: the allowance",
         picture_bombs::tiffWithOneTile(16, 16, 256, tilePath), 0, nullptr, 16, 16},
        {"tiff of 300x300 in one 304x304 tile: rounded up to 16",
         picture_bombs::tiffWithOneTile(300, 300, 304, tilePath), 0, nullptr, 300, 300},
        {"tiff of 300x300 in one 320x320 tile",
         picture_bombs::tiffWithOneTile(300, 300, 320, tilePath), 0,
         "CCImage: TIFF: tile of 320x320 is larger than its picture of 300x300 allows", 0, 0},
        // libtiff decodes the first of two ImageWidth entries; the bound holds on that.
        {"tiff stating 16000 then 100 wide, no side bound",
         bytesOf(engine_test::TiffWithRepeatedWidth(16000, 100, 100)), 0, nullptr, 16000, 100},
        {"tiff stating 16000 then 100 wide, side bound 4096",
         bytesOf(engine_test::TiffWithRepeatedWidth(16000, 100, 100)), 4096,
         "CCImage: image size 16000x100 exceeds the limit of 4096", 0, 0},
        {"tiff stating 100 then 16000 wide, side bound 4096",
         bytesOf(engine_test::TiffWithRepeatedWidth(100, 16000, 100)), 4096, nullptr, 100, 100},
        {"png of 4097x1, side bound 4096", picture_bombs::pngOfSize(4097, 1), 4096,
         "CCImage: image size 4097x1 exceeds the limit of 4096", 0, 0},
        // Nothing past the last row is inflated (the bench shows the time): the rest of the
        // stream may go on for long, or never end.
        {"png inflating 64 MB past its row", picture_bombs::pngInflatingPastItsRow(64u << 20), 0,
         nullptr, 1, 1},
        {"png whose stream goes on past its row unfinished",
         picture_bombs::pngWithUnfinishedStream(1000), 0, nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        const Outcome outcome = decode(c.data, c.maxSide);
        if (c.line == nullptr) {
            EXPECT_TRUE(outcome.decoded);
            EXPECT_EQ(c.width, outcome.width);
            EXPECT_EQ(c.height, outcome.height);
            EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front();
        } else {
            EXPECT_FALSE(outcome.decoded);
            EXPECT_EQ(std::vector<std::string>{c.line}, outcome.lines);
        }
    }
}

// Ancillary chunks are skipped unread: 60 text chunks of 7.9 MB each (0.5 MB on the wire) leave
// the decode's memory where a 1x1 picture's is. libpng's defaults would keep up to 1000 such
// chunks of 8 MB each.
TEST(ImageBudgetTest, TextChunksCostNoMemory) {
    const Bytes bomb = picture_bombs::pngWithTextChunks(60, 7900u * 1000u);
    ASSERT_LT(bomb.size(), 1u << 20);
    const long before = engine_test::peakResidentKilobytes();
    const Outcome outcome = decode(bomb);
    const long grown = engine_test::peakResidentKilobytes() - before;
    EXPECT_TRUE(outcome.decoded);
    EXPECT_EQ(1, outcome.width);
    EXPECT_TRUE(outcome.lines.empty());
    if (before >= 0) {
        EXPECT_LT(grown, 32 * 1024) << "kB more at the peak";
    }
}

// A 16x16 picture in one 8192x8192 tile is refused before libtiff makes the tile's buffer.
TEST(ImageBudgetTest, AHugeTileCostsNoMemory) {
    const Bytes bomb = picture_bombs::tiffWithOneTile(16, 16, 8192, scratch().file("big.tif"));
    ASSERT_FALSE(bomb.empty());
    const long before = engine_test::peakResidentKilobytes();
    const Outcome outcome = decode(bomb);
    const long grown = engine_test::peakResidentKilobytes() - before;
    EXPECT_FALSE(outcome.decoded);
    if (before >= 0) {
        EXPECT_LT(grown, 16 * 1024) << "kB more at the peak";
    }
}

// A cancel flag that is set stops every decoder, which fails saying so; a clear one changes
// nothing. (The HTTP client's tests cancel a long decode midway.)
TEST(ImageBudgetTest, ACancelledDecodeFailsSayingSo) {
    const std::string tilePath = scratch().file("cancel.tif");
    struct Case {
        const char* name;
        Bytes data;
        const char* line;  // when cancelled
    };
    const Case cases[] = {
        {"png", picture_bombs::pngOfSize(64, 64), "CCImage: PNG: decode cancelled"},
        {"progressive jpeg", picture_bombs::progressiveJpegWithScans(64, 20),
         "CCImage: JPEG: decode cancelled"},
        {"tiff", picture_bombs::tiffWithOneTile(64, 64, 64, tilePath),
         "CCImage: TIFF: decode cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
            const std::atomic<bool> cancel{cancelled};
            engine_test::LogCapture log;
            CCImage image;
            image.setCancelFlag(&cancel);
            const bool decoded =
                image.initWithImageData(c.data.data(), static_cast<int>(c.data.size()));
            EXPECT_EQ(!cancelled, decoded);
            if (cancelled) {
                EXPECT_EQ(std::vector<std::string>{c.line}, log.lines);
                EXPECT_EQ(0, image.getWidth());
            } else {
                EXPECT_TRUE(log.lines.empty()) << log.lines.front();
                EXPECT_EQ(64, image.getWidth());
            }
        }
    }
}
