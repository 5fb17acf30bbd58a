// Reads the generated asset folders back and runs the asset tool as a user would.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "image_io.h"
#include "light_maps.h"
#include "lighting/SliderGeometry.h"
#include "news/LinkButtonGeometry.h"
#include "news/NewsPanelGeometry.h"
#include "shell/AssetHeights.h"
#include "tool_test_support.h"

namespace fs = std::filesystem;
using namespace assettool;

namespace {

using asset_tool_test::assetDir;
using asset_tool_test::ScratchDir;

// Reads through stream buffer iterators, which skip no whitespace, so binary files arrive byte for
// byte. A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// readMaps relies on this order: its slots are filled by the same index.
const char* const MAP_NAMES[4] = {"env", "gi", "flasher_1", "flasher_2"};

struct FixedPicture {
    const char* name;
    int width, height, channels;
};
// Pictures that keep one pixel size in every folder (the program scales them itself); where the
// program lays them out by their size, the size is the program's.
const FixedPicture FIXED_PICTURES[] = {
    {"sliderTrack-hd.png", SLIDER_TRACK_WIDTH, SLIDER_TRACK_HEIGHT, 4},
    {"sliderProgress-hd.png", SLIDER_TRACK_WIDTH, SLIDER_TRACK_HEIGHT, 4},
    {"sliderThumb-hd.png", 72, 72, 4},
    {"activity-indicator.png", 128, 128, 4},
    {"btn_logo_zarim.png", LOGO_BUTTON_PICTURE_WIDTH, LOGO_BUTTON_PICTURE_HEIGHT, 4},
    {"btn_facebook_zarim.png", LINK_BUTTON_PICTURE_SIZE, LINK_BUTTON_PICTURE_SIZE, 4},
    {"btn_twitter_zarim.png", LINK_BUTTON_PICTURE_SIZE, LINK_BUTTON_PICTURE_SIZE, 4},
    {"btn_info_zarim.png", LINK_BUTTON_PICTURE_SIZE, LINK_BUTTON_PICTURE_SIZE, 4},
    {"bg_news_zarim.png", static_cast<int>(NEWS_BACKGROUND_WIDTH),
     static_cast<int>(NEWS_BACKGROUND_HEIGHT), 4},
};

// The exit code starts at -1, which differs from the codes 0, 1 and 2 that the tests below expect.
struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Wraps the shared helper, which fills the output through a reference, so that a test gets exit
// code and output together and can quote the output when an expectation fails.
RunResult runTool(const std::vector<std::string>& args) {
    RunResult result;
    result.exitCode = asset_tool_test::runTool(args, result.output);
    return result;
}

// Tests assert that path is not empty before they use it: joined to an empty path, "out" would be
// a folder relative to the working directory.
struct TempDir : ScratchDir {
    TempDir() : ScratchDir("/tmp/asset_tool_test_XXXXXX") {}
};

// The pointers let one loop fill four separate members; slot i takes the file named MAP_NAMES[i],
// so both lists must change together.
LightMaps readMaps(const fs::path& dir) {
    LightMaps maps;
    FloatRgb* slots[4] = {&maps.env, &maps.gi, &maps.flasher1, &maps.flasher2};
    for (int i = 0; i < 4; ++i) {
        *slots[i] = readExr((dir / (std::string(MAP_NAMES[i]) + ".exr")).string()).pixels;
    }
    return maps;
}

}  // namespace

// The parameter is a folder's height in pixels, which is also the folder's name below the asset
// directory.
class AssetFolderTest : public ::testing::TestWithParam<int> {
protected:
    fs::path folder() const { return assetDir() / std::to_string(GetParam()); }
};

TEST_P(AssetFolderTest, LightMapsAreRgbHalfZipWithTheFolderHeight) {
    const int height = GetParam();
    for (const char* name : MAP_NAMES) {
        SCOPED_TRACE(name);
        ExrContents exr = readExr((folder() / (std::string(name) + ".exr")).string());
        EXPECT_EQ(exr.minX, 0);
        EXPECT_EQ(exr.minY, 0);
        EXPECT_EQ(exr.height, height);
        // Maps are half as wide as high: 1280 × 2560, 540 × 1080 and 300 × 600 for the three
        // folders tested.
        EXPECT_EQ(exr.width, height / 2);
        EXPECT_TRUE(exr.zipCompressed);
        // An ASSERT, since the loop below indexes three channels and must not run with fewer.
        ASSERT_EQ(exr.channels.size(), 3u);
        // The library lists channels in name order.
        const char* expected[3] = {"B", "G", "R"};
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(exr.channels[channel].name, expected[channel]);
            EXPECT_TRUE(exr.channels[channel].isHalf) << exr.channels[channel].name;
        }
        // Bad values are counted and reported once per map; an expectation per value could print
        // millions of failures. isfinite is needed beside the sign test because NaN < 0 is false.
        size_t bad = 0;
        for (float value : exr.pixels.values) {
            if (!std::isfinite(value) || value < 0.0f) {
                ++bad;
            }
        }
        EXPECT_EQ(bad, 0u) << "non-finite or negative values";
    }
}

TEST_P(AssetFolderTest, FlashersReachFarAboveOneAndTheEnvironmentStaysDim) {
    struct Case {
        const char* name;
        float minPeak, maxPeak;
    };
    // Peaks are bounded on both sides. The environment stays below 1, so clamping takes nothing
    // from its PNG twin, while the flashers must exceed 3, a range that the eight-bit twin cannot
    // hold.
    const Case cases[] = {
        {"env", 0.05f, 1.0f},
        {"gi", 0.5f, 8.0f},
        {"flasher_1", 3.0f, 12.0f},
        {"flasher_2", 3.0f, 12.0f},
    };
    for (const Case& map : cases) {
        ExrContents exr = readExr((folder() / (std::string(map.name) + ".exr")).string());
        float peak = 0;
        for (float value : exr.pixels.values) {
            // With the arguments in this order a NaN leaves the peak unchanged, so this test does
            // not notice one; the count of bad values in the test above does.
            peak = std::max(peak, value);
        }
        EXPECT_GT(peak, map.minPeak) << map.name;
        EXPECT_LT(peak, map.maxPeak) << map.name;
    }
}

TEST_P(AssetFolderTest, PngTwinsMatchTheirMapsAfterClamping) {
    for (const char* name : MAP_NAMES) {
        ExrContents exr = readExr((folder() / (std::string(name) + ".exr")).string());
        Png8 png = readPng((folder() / (std::string(name) + ".png")).string());
        // Sizes and channel count are asserted first because the loop below uses one index for
        // both pictures, value i of the map against byte i of the PNG.
        ASSERT_EQ(png.width, exr.width) << name;
        ASSERT_EQ(png.height, exr.height) << name;
        ASSERT_EQ(png.channels, 3) << name;
        size_t mismatches = 0;
        int worst = 0;
        for (size_t i = 0; i < exr.pixels.values.size(); ++i) {
            float clamped = std::min(1.0f, std::max(0.0f, exr.pixels.values[i]));
            // Clamps, scales and rounds to the nearest level: 3.2 clamps to 1 and gives 255, and
            // 0.5 gives 127.5, which lround takes to 128.
            int expected = static_cast<int>(std::lround(clamped * 255.0f));
            int difference = std::abs(expected - png.bytes[i]);
            worst = std::max(worst, difference);
            // One level of difference is accepted, so a value near a rounding boundary such as
            // 127.5 may fall on either side. Larger ones are counted, and the worst is kept for
            // the message.
            if (difference > 1) {
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0u) << name << ": worst difference " << worst;
    }
}

TEST_P(AssetFolderTest, PicturesDecodeWithTheirSizes) {
    const int height = GetParam();
    Png8 splash = readPng((folder() / "splash.png").string());
    EXPECT_EQ(splash.height, height);
    EXPECT_GT(splash.width, splash.height) << "the splash is landscape";
    // Besides size and channels, the bytes are compared with the copy in folder 600. For parameter
    // 600 that compares a file with itself, so the other two heights carry this check.
    for (const FixedPicture& picture : FIXED_PICTURES) {
        Png8 png = readPng((folder() / picture.name).string());
        EXPECT_EQ(png.width, picture.width) << picture.name;
        EXPECT_EQ(png.height, picture.height) << picture.name;
        EXPECT_EQ(png.channels, picture.channels) << picture.name;
        // Identical bytes in every folder: the layout must not change between screens.
        EXPECT_EQ(fileBytes(folder() / picture.name), fileBytes(assetDir() / "600" / picture.name))
            << picture.name;
    }
}

// Mixes the maps three times with the same environment and GI intensities: flashers off, the first
// at its peak, the second at its peak. Any change from the start mix is therefore the flasher's
// own light, and its gain can be compared between the left and right halves.
TEST_P(AssetFolderTest, StartMixIsWellExposedAndEachFlasherFloodsItsSide) {
    LightMaps maps = readMaps(folder());
    // Returns the mean luminance of each half and the share of clipped pixels through its
    // reference parameters. The sums are doubles because a half of the largest map has over 1.6
    // million pixels, where a running float sum would lose small additions.
    auto halfMeans = [](const FloatRgb& mix, float& left, float& right, float& clipped) {
        double sum[2] = {0, 0};
        size_t count[2] = {0, 0}, clip = 0;
        for (int y = 0; y < mix.height; ++y) {
            for (int x = 0; x < mix.width; ++x) {
                const float* pixel = &mix.values[(static_cast<size_t>(y) * mix.width + x) * 3];
                float luminance = 0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2];
                // Columns below width / 2 are the left half; at width 300 these are 0 to 149.
                int side = x < mix.width / 2 ? 0 : 1;
                sum[side] += luminance;
                ++count[side];
                // A pixel counts as clipped when its three channels have all reached 1, that is,
                // pure white. A strongly coloured pixel with one full channel does not count.
                if (pixel[0] >= 1.0f && pixel[1] >= 1.0f && pixel[2] >= 1.0f) {
                    ++clip;
                }
            }
        }
        left = static_cast<float>(sum[0] / count[0]);
        right = static_cast<float>(sum[1] / count[1]);
        clipped = static_cast<float>(clip) / (mix.width * mix.height);
    };
    float startLeft, startRight, startClipped;
    float flasher1Left, flasher1Right, flasher1Clipped;
    float flasher2Left, flasher2Right, flasher2Clipped;
    halfMeans(mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, 0, 0), startLeft,
              startRight, startClipped);
    halfMeans(
        mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, FLASHER_PEAK_INTENSITY, 0),
        flasher1Left, flasher1Right, flasher1Clipped);
    halfMeans(
        mixLightMaps(maps, START_ENV_INTENSITY, START_GI_INTENSITY, 0, FLASHER_PEAK_INTENSITY),
        flasher2Left, flasher2Right, flasher2Clipped);
    // The mean of the two halves is the mean of the whole picture because the three map widths are
    // even, which makes the halves equal in size.
    float startMean = (startLeft + startRight) / 2;
    EXPECT_GT(startMean, 0.35f) << "start mix too murky";
    EXPECT_LT(startMean, 0.70f) << "start mix too bright";
    EXPECT_LT(startClipped, 0.03f) << "too much of the start mix is clipped to white";
    EXPECT_GT(flasher1Left - startLeft, 0.08f) << "first flasher hardly visible";
    // Compares gains over the start mix, not absolute brightness, so an uneven start mix does not
    // distort the result. If the left half gains 0.12, the right half must gain less than 0.08.
    EXPECT_GT(flasher1Left - startLeft, 1.5f * (flasher1Right - startRight))
        << "first flasher does not favour the left side";
    EXPECT_GT(flasher2Right - startRight, 0.08f) << "second flasher hardly visible";
    EXPECT_GT(flasher2Right - startRight, 1.5f * (flasher2Left - startLeft))
        << "second flasher does not favour the right side";
}

INSTANTIATE_TEST_SUITE_P(Folders, AssetFolderTest, ::testing::Values(2560, 1080, 600),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives test names such as H1080 in place of a running index, so a
                             // failure shows its folder.
                             return "H" + std::to_string(info.param);
                         });

// Every height the program may pick has its folder.
TEST(AssetToolTest, EveryFolderOfTheHeightTableExists) {
    // Takes the heights from the program's own table, so a height added there fails here until its
    // folder is made. It checks that the files are there; their contents are left to the
    // parameterised tests.
    for (unsigned height : ASSET_HEIGHTS) {
        const fs::path folder = assetDir() / std::to_string(height);
        for (const char* file : {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr", "env.png",
                                 "gi.png", "flasher_1.png", "flasher_2.png", "splash.png"}) {
            EXPECT_TRUE(fs::is_regular_file(folder / file)) << height << "/" << file;
        }
        for (const FixedPicture& picture : FIXED_PICTURES) {
            EXPECT_TRUE(fs::is_regular_file(folder / picture.name))
                << height << "/" << picture.name;
        }
    }
}

TEST(AssetToolTest, CloseMarkLiesInsideTheCloseHotSpot) {
    Png8 bg = readPng((assetDir() / "1080" / "bg_news_zarim.png").string());
    // The pixel loop steps four bytes at a time and reads the alpha byte, so the picture must have
    // four channels.
    ASSERT_EQ(bg.channels, 4);
    // The program's hot spot (a square centred at a point given from the bottom-left corner); in
    // rows from the top its centre lies at height - NEWS_CLOSE_SPOT_Y.
    const double centreX = NEWS_CLOSE_SPOT_X, centreY = bg.height - NEWS_CLOSE_SPOT_Y,
                 halfSize = NEWS_CLOSE_SPOT_SIZE / 2;
    size_t marked = 0, outside = 0;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < bg.height; ++y) {
        for (int x = 0; x < bg.width; ++x) {
            const uint8_t* pixel = &bg.bytes[(static_cast<size_t>(y) * bg.width + x) * 4];
            // Counts a pixel as part of the mark when it is nearly opaque and clearly red: (200,
            // 30, 30) with alpha 255 does, while a faint antialiased edge with alpha 100 does not.
            bool red = pixel[3] > 200 && pixel[0] > 150 && pixel[1] < 60 && pixel[2] < 60;
            if (!red) {
                continue;
            }
            ++marked;
            // Adding 0.5 gives the pixel's centre: column 10 spans 10 to 11, so its centre is
            // 10.5. Without it the averages below would lie half a pixel too far left and up.
            sumX += x + 0.5;
            sumY += y + 0.5;
            if (std::fabs(x + 0.5 - centreX) > halfSize ||
                std::fabs(y + 0.5 - centreY) > halfSize) {
                ++outside;
            }
        }
    }
    // Must be an ASSERT: the averages below divide by this count, which is zero when no red is
    // found.
    ASSERT_GT(marked, 2000u) << "no visible close mark";
    EXPECT_EQ(outside, 0u);
    // Lying inside the spot is not enough; the mark's centre of mass must also be within one pixel
    // of the spot's centre, so a small mark pushed into a corner fails.
    EXPECT_NEAR(sumX / marked, centreX, 1.0);
    EXPECT_NEAR(sumY / marked, centreY, 1.0);
}

TEST(AssetToolTest, NewsPanelLeavesAClearAreaForTheBanner) {
    Png8 bg = readPng((assetDir() / "1080" / "bg_news_zarim.png").string());
    // The banner (1000 × 560) covers the middle; inside it nothing but the plain dark ground.
    int x0 = bg.width / 2 - 490, x1 = bg.width / 2 + 490, y0 = bg.height / 2 - 270,
        y1 = bg.height / 2 + 270;
    // The area checked is 980 × 540, ten pixels inside the banner's 1000 × 560 on each side, so
    // decoration may reach slightly under the banner's edge.
    size_t busy = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* pixel = &bg.bytes[(static_cast<size_t>(y) * bg.width + x) * 4];
            // Plain ground means fully opaque, with red and green up to 20 and blue up to 30; the
            // higher blue limit leaves room for a bluish dark.
            if (pixel[3] != 255 || pixel[0] > 20 || pixel[1] > 20 || pixel[2] > 30) {
                ++busy;
            }
        }
    }
    EXPECT_EQ(busy, 0u);
}

TEST(AssetToolTest, IconsAndSiteFilesExist) {
    for (int size : {16, 24, 32, 48, 96, 256}) {
        Png8 icon = readPng(
            (assetDir() / "icons" / "102" / ("icon_" + std::to_string(size) + ".png")).string());
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        EXPECT_EQ(icon.channels, 4);
    }
    Png8 banner = readPng((assetDir() / "site" / "img_news_zarim.png").string());
    // The same 1000 × 560 that the panel test above keeps clear for the banner; change both
    // together.
    EXPECT_EQ(banner.width, 1000);
    EXPECT_EQ(banner.height, 560);
    for (const char* page :
         {"velorin_news_link.html", "home.html", "facebook.html", "twitter.html"}) {
        std::vector<uint8_t> bytes = fileBytes(assetDir() / "site" / page);
        std::string text(bytes.begin(), bytes.end());
        // The search text has no closing bracket, so an opening tag with attributes, such as a
        // language, is found too.
        EXPECT_NE(text.find("<html"), std::string::npos) << page;
        EXPECT_NE(text.find("</html>"), std::string::npos) << page;
    }
}

// The scalable icon, rendered by librsvg as a desktop would, looks like the 256-pixel bitmap:
// the mean difference over all channels stays within a few levels (the two rasterisers
// antialias edges differently; a missing or misplaced shape moves it by tens of levels).
TEST(AssetToolTest, ScalableIconLooksLikeTheBitmapIcon) {
    const fs::path svg = assetDir() / "icons" / "102" / "icon.svg";
    ASSERT_TRUE(fs::is_regular_file(svg));
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place with the name it created.
    char folder[] = "/tmp/asset-tool-svg-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path rendered = fs::path(folder) / "icon.png";
    // The quotes keep a path with spaces together as one argument when system hands the line to
    // the shell.
    const std::string command = "rsvg-convert --width 256 --height 256 '" + svg.string() +
                                "' -o '" + rendered.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (rsvg-convert from librsvg2-bin)";
    Png8 fromSvg = readPng(rendered.string());
    Png8 bitmap = readPng((assetDir() / "icons" / "102" / "icon_256.png").string());
    // The rendered picture is in memory by now, and the folder goes before the assertions below,
    // which could leave the test early and keep it on disk.
    fs::remove_all(folder);
    ASSERT_EQ(fromSvg.width, 256);
    ASSERT_EQ(fromSvg.height, 256);
    ASSERT_EQ(fromSvg.channels, 4);
    ASSERT_EQ(bitmap.bytes.size(), fromSvg.bytes.size());
    double difference = 0;
    for (size_t i = 0; i < bitmap.bytes.size(); ++i) {
        difference += std::abs(int(bitmap.bytes[i]) - int(fromSvg.bytes[i]));
    }
    // The mean runs over 256 × 256 × 4 = 262144 bytes. Alpha is included, so a wrong outline
    // counts even where the colours agree.
    EXPECT_LT(difference / bitmap.bytes.size(), 3.0);
}

TEST(AssetToolTest, RejectsBadArgumentsWithAClearMessage) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const std::string out = (tmp.path / "out").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Some values are nearly right: "10x0" begins with digits and "-600" is a real folder height
    // but for its sign, so a lenient number parser would let them through. Table heights 8 and
    // 9000 lie outside MIN_TABLE_HEIGHT (16) and MAX_TABLE_HEIGHT (4320).
    const Case cases[] = {
        {"no arguments", {}, 2, "--out DIR is required"},
        {"unknown argument", {"--out", out, "--bogus"}, 2, "unknown argument '--bogus'"},
        {"unknown height", {"--out", out, "--only", "1234"}, 2, "unknown folder height '1234'"},
        {"height not a number", {"--out", out, "--only", "10x0"}, 2, "unknown folder height"},
        {"negative height", {"--out", out, "--only", "-600"}, 2, "unknown folder height"},
        {"missing out value", {"--out"}, 2, "missing value after --out"},
        {"missing only value", {"--out", out, "--only"}, 2, "missing value after --only"},
        {"bad thread count", {"--out", out, "--threads", "0"}, 2, "bad thread count"},
        {"no layers", {"--table-layers", "0", "--table-out", out}, 2, "bad layer count '0'"},
        {"too many layers",
         {"--table-layers", "257", "--table-out", out},
         2,
         "bad layer count '257'"},
        {"layers without a folder",
         {"--table-layers", "4"},
         2,
         "--table-layers N and --table-out DIR go together"},
        {"a folder without layers",
         {"--table-out", out},
         2,
         "--table-layers N and --table-out DIR go together"},
        {"table too low",
         {"--table-layers", "4", "--table-out", out, "--table-height", "8"},
         2,
         "bad table height '8'"},
        {"table too high",
         {"--table-layers", "4", "--table-out", out, "--table-height", "9000"},
         2,
         "bad table height '9000'"},
        {"height without a table",
         {"--out", out, "--table-height", "600"},
         2,
         "--table-height goes with --table-layers"},
        {"missing sample folder", {"--sample-table"}, 2, "missing value after --sample-table"},
    };
    for (const Case& run : cases) {
        // Each case must end with exit code 2, name its problem and print the usage text; the
        // tool's output is quoted if the code or the message is wrong.
        RunResult result = runTool(run.args);
        EXPECT_EQ(result.exitCode, run.exitCode) << run.name << ": " << result.output;
        EXPECT_NE(result.output.find(run.message), std::string::npos)
            << run.name << ": " << result.output;
        EXPECT_NE(result.output.find("usage:"), std::string::npos) << run.name;
    }
    // The cases share one output path, so a single check after the loop covers them together.
    EXPECT_FALSE(fs::exists(out)) << "nothing is written after a bad argument";
}

TEST(AssetToolTest, ReportsAnUnwritableFolder) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // A plain file where a folder should be: no one, not even root, can create folders in it.
    fs::path blocker = tmp.path / "file";
    // The temporary stream is flushed and closed at the end of this statement, so the file exists
    // before the tool first runs.
    std::ofstream(blocker) << "x";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // One case per option that names an output folder, plus an output path that is itself a file.
    // The preview case has a usable --out, so the failure can only come from the preview folder.
    const Case cases[] = {
        {"output below a file", {"--out", (blocker / "assets").string(), "--only", "600"}},
        {"output is a file", {"--out", blocker.string(), "--only", "600"}},
        {"preview below a file",
         {"--out", (tmp.path / "ok").string(), "--only", "600", "--preview",
          (blocker / "p").string()}},
        {"sample table below a file", {"--sample-table", (blocker / "sample").string()}},
        {"derived table below a file",
         {"--table-layers", "2", "--table-out", (blocker / "t").string(), "--table-height", "32"}},
    };
    for (const Case& run : cases) {
        RunResult result = runTool(run.args);
        // Exit code 1 stands for a run that failed, as against 2 for the bad arguments of the test
        // above.
        EXPECT_EQ(result.exitCode, 1) << run.name << ": " << result.output;
        EXPECT_NE(result.output.find("cannot create folder"), std::string::npos)
            << run.name << ": " << result.output;
    }
}

// Runs the tool twice with the same job on one and on three threads and compares the results byte
// by byte, so output that depends on thread timing or on the output path shows up. The first run
// is then compared with the folders the build made.
TEST(AssetToolTest, SameBuildMakesByteIdenticalFilesAndPreviews) {
    TempDir oneThread, threeThreads;
    ASSERT_FALSE(oneThread.path.empty());
    ASSERT_FALSE(threeThreads.path.empty());
    // Puts the outputs below one root with the same inner names, so a file of one run is found in
    // the other by its relative path. Twenty layers are four more than the sample has, which
    // brings tinted variants into the comparison.
    auto arguments = [](const fs::path& root, const char* threads) {
        return std::vector<std::string>{"--out",          (root / "out").string(),
                                        "--only",         "600",
                                        "--preview",      (root / "preview").string(),
                                        "--sample-table", (root / "sample").string(),
                                        "--table-layers", "20",
                                        "--table-out",    (root / "derived").string(),
                                        "--table-height", "200",
                                        "--threads",      threads};
    };
    RunResult first = runTool(arguments(oneThread.path, "1"));
    RunResult second = runTool(arguments(threeThreads.path, "3"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;
    size_t compared = 0, tableFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(oneThread.path)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        fs::path relative = fs::relative(entry.path(), oneThread.path);
        // A file missing from the second run reads as empty and so differs from any file with
        // content.
        EXPECT_EQ(fileBytes(entry.path()), fileBytes(threeThreads.path / relative)) << relative;
        ++compared;
        // The first part of the relative path tells which output a file belongs to: sample/env.exr
        // gives sample.
        const std::string top = relative.begin()->string();
        tableFiles += top == "sample" || top == "derived";
    }
    EXPECT_GT(compared, 30u);
    // Sixteen maps and a manifest for the sample, twenty maps and a manifest for the derived
    // table: 38 files.
    EXPECT_EQ(tableFiles, 16u + 1u + 20u + 1u) << "the maps and manifests of both tables";
    // The build's own folder and sample table came from the same tool.
    for (const char* file : {"env.exr", "flasher_2.exr", "splash.png", "bg_news_zarim.png"}) {
        EXPECT_EQ(fileBytes(oneThread.path / "out" / "600" / file),
                  fileBytes(assetDir() / "600" / file))
            << file;
    }
    size_t sampleFiles = 0;
    for (const auto& entry : fs::directory_iterator(SAMPLE_TABLE_DIR)) {
        EXPECT_EQ(fileBytes(entry.path()),
                  fileBytes(oneThread.path / "sample" / entry.path().filename()))
            << entry.path();
        ++sampleFiles;
    }
    // The loop walks the build's folder, so this count is what catches a map missing there.
    EXPECT_EQ(sampleFiles, 16u + 1u);
    for (const char* name : {"mix_600_start.png", "mix_600_flasher1.png", "mix_600_flasher2.png"}) {
        Png8 preview = readPng((oneThread.path / "preview" / name).string());
        EXPECT_EQ(preview.height, 600) << name;
        EXPECT_EQ(preview.width, 300) << name;
    }
    // These stay at 1080 although the run asked for --table-height 200: that option sizes the
    // derived table, while the sample keeps its own height.
    for (const char* name : {"sample_table_start.png", "sample_table_flashers.png"}) {
        Png8 preview = readPng((oneThread.path / "preview" / name).string());
        EXPECT_EQ(preview.height, 1080) << name;
        EXPECT_EQ(preview.width, 540) << name;
    }
    EXPECT_FALSE(fs::exists(oneThread.path / "out" / "1080")) << "--only makes only that folder";
}
