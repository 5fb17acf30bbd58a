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
#include <sys/wait.h>
#include <unistd.h>

#include "image_io.h"
#include "light_maps.h"

namespace fs = std::filesystem;
using namespace assettool;

namespace {

fs::path assetDir() {
    const char* dir = std::getenv("VELORIN_ASSET_DIR");
    return dir ? fs::path(dir) : fs::path();
}

std::vector<uint8_t> fileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

const char* const kMapNames[4] = {"env", "gi", "flasher_1", "flasher_2"};

struct FixedPicture {
    const char* name;
    int width, height, channels;
};
// Pictures that keep one pixel size in every folder (the program scales them itself).
const FixedPicture kFixedPictures[] = {
    {"sliderTrack-hd.png", 600, 48, 4},     {"sliderProgress-hd.png", 600, 48, 4},
    {"sliderThumb-hd.png", 72, 72, 4},      {"activity-indicator.png", 128, 128, 4},
    {"btn_logo_zarim.png", 300, 210, 4},    {"btn_facebook_zarim.png", 112, 112, 4},
    {"btn_twitter_zarim.png", 112, 112, 4}, {"btn_info_zarim.png", 112, 112, 4},
    {"bg_news_zarim.png", 1400, 1360, 4},
};

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs the tool with arguments that contain no shell metacharacters (temporary paths only).
RunResult runTool(const std::vector<std::string>& args) {
    std::string command = ASSET_TOOL_PATH;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/asset_tool_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

LightMaps readMaps(const fs::path& dir) {
    LightMaps maps;
    FloatRgb* slots[4] = {&maps.env, &maps.gi, &maps.flasher1, &maps.flasher2};
    for (int i = 0; i < 4; ++i)
        *slots[i] = readExr((dir / (std::string(kMapNames[i]) + ".exr")).string()).pixels;
    return maps;
}

}  // namespace

class AssetFolderTest : public ::testing::TestWithParam<int> {
protected:
    fs::path folder() const { return assetDir() / std::to_string(GetParam()); }
};

TEST_P(AssetFolderTest, LightMapsAreRgbHalfZipWithTheFolderHeight) {
    const int height = GetParam();
    for (const char* name : kMapNames) {
        SCOPED_TRACE(name);
        ExrContents exr = readExr((folder() / (std::string(name) + ".exr")).string());
        EXPECT_EQ(exr.minX, 0);
        EXPECT_EQ(exr.minY, 0);
        EXPECT_EQ(exr.height, height);
        EXPECT_EQ(exr.width, height / 2);
        EXPECT_TRUE(exr.zipCompressed);
        ASSERT_EQ(exr.channels.size(), 3u);
        // The library lists channels in name order.
        const char* expected[3] = {"B", "G", "R"};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(exr.channels[c].name, expected[c]);
            EXPECT_TRUE(exr.channels[c].isHalf) << exr.channels[c].name;
        }
        size_t bad = 0;
        for (float v : exr.pixels.values)
            if (!std::isfinite(v) || v < 0.0f)
                ++bad;
        EXPECT_EQ(bad, 0u) << "non-finite or negative values";
    }
}

TEST_P(AssetFolderTest, FlashersReachFarAboveOneAndTheEnvironmentStaysDim) {
    struct Case {
        const char* name;
        float minPeak, maxPeak;
    };
    const Case cases[] = {
        {"env", 0.05f, 1.0f},
        {"gi", 0.5f, 8.0f},
        {"flasher_1", 3.0f, 12.0f},
        {"flasher_2", 3.0f, 12.0f},
    };
    for (const Case& c : cases) {
        ExrContents exr = readExr((folder() / (std::string(c.name) + ".exr")).string());
        float peak = 0;
        for (float v : exr.pixels.values)
            peak = std::max(peak, v);
        EXPECT_GT(peak, c.minPeak) << c.name;
        EXPECT_LT(peak, c.maxPeak) << c.name;
    }
}

TEST_P(AssetFolderTest, PngTwinsMatchTheirMapsAfterClamping) {
    for (const char* name : kMapNames) {
        ExrContents exr = readExr((folder() / (std::string(name) + ".exr")).string());
        Png8 png = readPng((folder() / (std::string(name) + ".png")).string());
        ASSERT_EQ(png.width, exr.width) << name;
        ASSERT_EQ(png.height, exr.height) << name;
        ASSERT_EQ(png.channels, 3) << name;
        size_t mismatches = 0;
        int worst = 0;
        for (size_t i = 0; i < exr.pixels.values.size(); ++i) {
            float v = std::min(1.0f, std::max(0.0f, exr.pixels.values[i]));
            int expected = static_cast<int>(std::lround(v * 255.0f));
            int diff = std::abs(expected - png.bytes[i]);
            worst = std::max(worst, diff);
            if (diff > 1)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u) << name << ": worst difference " << worst;
    }
}

TEST_P(AssetFolderTest, PicturesDecodeWithTheirSizes) {
    const int height = GetParam();
    Png8 splash = readPng((folder() / "splash.png").string());
    EXPECT_EQ(splash.height, height);
    EXPECT_GT(splash.width, splash.height) << "the splash is landscape";
    for (const FixedPicture& p : kFixedPictures) {
        Png8 png = readPng((folder() / p.name).string());
        EXPECT_EQ(png.width, p.width) << p.name;
        EXPECT_EQ(png.height, p.height) << p.name;
        EXPECT_EQ(png.channels, p.channels) << p.name;
        // Identical bytes in every folder: the layout must not change between screens.
        EXPECT_EQ(fileBytes(folder() / p.name), fileBytes(assetDir() / "600" / p.name)) << p.name;
    }
}

TEST_P(AssetFolderTest, StartMixIsWellExposedAndEachFlasherFloodsItsSide) {
    LightMaps maps = readMaps(folder());
    auto halfMeans = [](const FloatRgb& img, float& left, float& right, float& clipped) {
        double sum[2] = {0, 0};
        size_t count[2] = {0, 0}, clip = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const float* p = &img.values[(static_cast<size_t>(y) * img.width + x) * 3];
                float lum = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
                int side = x < img.width / 2 ? 0 : 1;
                sum[side] += lum;
                ++count[side];
                if (p[0] >= 1.0f && p[1] >= 1.0f && p[2] >= 1.0f)
                    ++clip;
            }
        left = static_cast<float>(sum[0] / count[0]);
        right = static_cast<float>(sum[1] / count[1]);
        clipped = static_cast<float>(clip) / (img.width * img.height);
    };
    float l0, r0, c0, l1, r1, c1, l2, r2, c2;
    halfMeans(mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, 0, 0), l0, r0, c0);
    halfMeans(mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, kFlasherPeakIntensity, 0),
              l1, r1, c1);
    halfMeans(mixLightMaps(maps, kStartEnvIntensity, kStartGiIntensity, 0, kFlasherPeakIntensity),
              l2, r2, c2);
    float mean0 = (l0 + r0) / 2;
    EXPECT_GT(mean0, 0.35f) << "start mix too murky";
    EXPECT_LT(mean0, 0.70f) << "start mix too bright";
    EXPECT_LT(c0, 0.03f) << "too much of the start mix is clipped to white";
    EXPECT_GT(l1 - l0, 0.08f) << "first flasher hardly visible";
    EXPECT_GT(l1 - l0, 1.5f * (r1 - r0)) << "first flasher does not favour the left side";
    EXPECT_GT(r2 - r0, 0.08f) << "second flasher hardly visible";
    EXPECT_GT(r2 - r0, 1.5f * (l2 - l0)) << "second flasher does not favour the right side";
}

INSTANTIATE_TEST_SUITE_P(Folders, AssetFolderTest, ::testing::Values(2560, 1080, 600),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "H" + std::to_string(info.param);
                         });

TEST(AssetToolTest, EveryFolderOfTheHeightTableExists) {
    for (int h : {2560, 1920, 1800, 1600, 1440, 1200, 1080, 1050, 900, 800, 768, 720, 600}) {
        for (const char* f : {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr", "env.png",
                              "gi.png", "flasher_1.png", "flasher_2.png", "splash.png"})
            EXPECT_TRUE(fs::is_regular_file(assetDir() / std::to_string(h) / f)) << h << "/" << f;
        for (const FixedPicture& p : kFixedPictures)
            EXPECT_TRUE(fs::is_regular_file(assetDir() / std::to_string(h) / p.name))
                << h << "/" << p.name;
    }
}

TEST(AssetToolTest, CloseMarkLiesInsideTheCloseHotSpot) {
    Png8 bg = readPng((assetDir() / "1080" / "bg_news_zarim.png").string());
    ASSERT_EQ(bg.channels, 4);
    // Hot spot: 92 × 92 centred at (1284, 1267), origin bottom-left; in rows from the top the
    // centre lies at height - 1267.
    const double cx = 1284.0, cy = bg.height - 1267.0, half = 46.0;
    size_t marked = 0, outside = 0;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < bg.height; ++y)
        for (int x = 0; x < bg.width; ++x) {
            const uint8_t* p = &bg.bytes[(static_cast<size_t>(y) * bg.width + x) * 4];
            bool red = p[3] > 200 && p[0] > 150 && p[1] < 60 && p[2] < 60;
            if (!red)
                continue;
            ++marked;
            sumX += x + 0.5;
            sumY += y + 0.5;
            if (std::fabs(x + 0.5 - cx) > half || std::fabs(y + 0.5 - cy) > half)
                ++outside;
        }
    ASSERT_GT(marked, 2000u) << "no visible close mark";
    EXPECT_EQ(outside, 0u);
    EXPECT_NEAR(sumX / marked, cx, 1.0);
    EXPECT_NEAR(sumY / marked, cy, 1.0);
}

TEST(AssetToolTest, NewsPanelLeavesAClearAreaForTheBanner) {
    Png8 bg = readPng((assetDir() / "1080" / "bg_news_zarim.png").string());
    // The banner (1000 × 560) covers the middle; inside it nothing but the plain dark ground.
    int x0 = bg.width / 2 - 490, x1 = bg.width / 2 + 490, y0 = bg.height / 2 - 270,
        y1 = bg.height / 2 + 270;
    size_t busy = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &bg.bytes[(static_cast<size_t>(y) * bg.width + x) * 4];
            if (p[3] != 255 || p[0] > 20 || p[1] > 20 || p[2] > 30)
                ++busy;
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
    EXPECT_EQ(banner.width, 1000);
    EXPECT_EQ(banner.height, 560);
    for (const char* page :
         {"velorin_news_link.html", "home.html", "facebook.html", "twitter.html"}) {
        std::vector<uint8_t> bytes = fileBytes(assetDir() / "site" / page);
        std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("<html"), std::string::npos) << page;
        EXPECT_NE(text.find("</html>"), std::string::npos) << page;
    }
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
    const Case cases[] = {
        {"no arguments", {}, 2, "--out DIR is required"},
        {"unknown argument", {"--out", out, "--bogus"}, 2, "unknown argument '--bogus'"},
        {"unknown height", {"--out", out, "--only", "1234"}, 2, "unknown folder height '1234'"},
        {"height not a number", {"--out", out, "--only", "10x0"}, 2, "unknown folder height"},
        {"negative height", {"--out", out, "--only", "-600"}, 2, "unknown folder height"},
        {"missing out value", {"--out"}, 2, "missing value after --out"},
        {"missing only value", {"--out", out, "--only"}, 2, "missing value after --only"},
        {"bad thread count", {"--out", out, "--threads", "0"}, 2, "bad thread count"},
    };
    for (const Case& c : cases) {
        RunResult r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(fs::exists(out)) << "nothing is written after a bad argument";
}

TEST(AssetToolTest, ReportsAnUnwritableFolder) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // A plain file where a folder should be: no one, not even root, can create folders in it.
    fs::path blocker = tmp.path / "file";
    std::ofstream(blocker) << "x";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"output below a file", {"--out", (blocker / "assets").string(), "--only", "600"}},
        {"output is a file", {"--out", blocker.string(), "--only", "600"}},
        {"preview below a file",
         {"--out", (tmp.path / "ok").string(), "--only", "600", "--preview",
          (blocker / "p").string()}},
    };
    for (const Case& c : cases) {
        RunResult r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("cannot create folder"), std::string::npos)
            << c.name << ": " << r.output;
    }
}

TEST(AssetToolTest, SameBuildMakesByteIdenticalFilesAndPreviews) {
    TempDir a, b;
    ASSERT_FALSE(a.path.empty());
    ASSERT_FALSE(b.path.empty());
    RunResult ra = runTool({"--out", (a.path / "out").string(), "--only", "600", "--preview",
                            (a.path / "preview").string(), "--threads", "1"});
    RunResult rb = runTool({"--out", (b.path / "out").string(), "--only", "600", "--preview",
                            (b.path / "preview").string(), "--threads", "3"});
    ASSERT_EQ(ra.exitCode, 0) << ra.output;
    ASSERT_EQ(rb.exitCode, 0) << rb.output;
    size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a.path)) {
        if (!entry.is_regular_file())
            continue;
        fs::path rel = fs::relative(entry.path(), a.path);
        EXPECT_EQ(fileBytes(entry.path()), fileBytes(b.path / rel)) << rel;
        ++compared;
    }
    EXPECT_GT(compared, 30u);
    // The build's own folder came from the same tool.
    for (const char* f : {"env.exr", "flasher_2.exr", "splash.png", "bg_news_zarim.png"})
        EXPECT_EQ(fileBytes(a.path / "out" / "600" / f), fileBytes(assetDir() / "600" / f)) << f;
    for (const char* p : {"mix_600_start.png", "mix_600_flasher1.png", "mix_600_flasher2.png"}) {
        Png8 preview = readPng((a.path / "preview" / p).string());
        EXPECT_EQ(preview.height, 600) << p;
        EXPECT_EQ(preview.width, 300) << p;
    }
    EXPECT_FALSE(fs::exists(a.path / "out" / "1080")) << "--only makes only that folder";
}
