// A running table's live reload on the real program, read off the X server's screen: a map
// renamed into the folder shows, a broken replacement keeps the picture and is named in the
// notice at the bottom of the window, and a good file after it takes the notice away. Every wait
// is for the program's own log line or the screen's change, bounded.
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/testing/ChildProcess.h"
#include "engine/testing/PrivateXServer.h"
#include "engine/testing/test_support.h"
#include "lighting/testing/TableFixtures.h"

// Xlib last: its macros (None, Bool, Status) trip over other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using engine_test::ChildProcess;

namespace {

// The screen of an X server, read with XGetImage (what is presented, not a GL buffer).
class RootScreen {
public:
    explicit RootScreen(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
    ~RootScreen() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    RootScreen(const RootScreen&) = delete;
    RootScreen& operator=(const RootScreen&) = delete;
    bool open() const { return m_display != nullptr; }
    // The RGB of each pixel of the rectangle, rows top first; empty when it cannot be read.
    std::vector<std::array<int, 3>> Read(int x, int y, int width, int height) {
        std::vector<std::array<int, 3>> pixels;
        XImage* image =
            XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                pixels.push_back({static_cast<int>((p & image->red_mask) >> 16),
                                  static_cast<int>((p & image->green_mask) >> 8),
                                  static_cast<int>(p & image->blue_mask)});
            }
        }
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* m_display;
};

// gamma(clamp(sum)) in bytes for a sum of uniform maps at gain and level 1, as the mixer
// computes it from the maps' half floats.
int MixedByte(const std::vector<float>& values) {
    float sum = 0.0f;
    for (float value : values) {
        sum += static_cast<float>(half(value));
    }
    return static_cast<int>(std::lround(255.0 * std::pow(std::min(1.0f, sum), 0.45f)));
}

class TableReloadE2ETest : public ::testing::Test {
public:
    // Uniform maps as large as the screen: the playfield fills it at scale 1, so a probe away
    // from the controls, the news panel and the notice reads the mix.
    static constexpr int WIDTH = 800,
                         HEIGHT = 480;  // a screen the layout file has click points for

    void SetUp() override {
        work =
            (fs::temp_directory_path() / ("velorin-table-reload-e2e-" + std::to_string(::getpid())))
                .string();
        fs::remove_all(work);
        fs::create_directories(work + "/table");
        // The run has seen the first-run notice already.
        lighting_test::WriteSeenStore(work + "/seen");
        table = work + "/table";
    }
    void TearDown() override {
        // The program ends before its server, both before their folder goes.
        screen.reset();
        program.reset();
        server.reset();
        fs::remove_all(work);
    }

    // The program on a table of two constant layers of uniform light (0.05 and 0.10) on a
    // private X server, its news panel closed, once `original` shows.
    void StartOnTwoLayers(int original) {
        lighting_test::WriteText(table + "/table.json", lighting_test::ConstantTableManifest(2));
        WriteUniform(table + "/map_0.exr", 0.05f);
        WriteUniform(table + "/map_1.exr", 0.10f);
        server = std::make_unique<engine_test::PrivateXServer>(WIDTH, HEIGHT);
        ASSERT_TRUE(server->started()) << server->error();
        log = work + "/run.txt";
        program = std::make_unique<ChildProcess>(
            std::vector<std::string>{VELORIN_PROGRAM_PATH, "--table", table},
            std::vector<std::string>{"XDG_DATA_HOME=" + work + "/seen",
                                     "DISPLAY=" + server->display()},
            log);
        screen = std::make_unique<RootScreen>(server->display());
        ASSERT_TRUE(screen->open());
        ASSERT_TRUE(WaitForTheMix(*server, *screen, original))
            << ProbeText(*screen) << ", expected " << original << "\n"
            << lighting_test::ReadText(log);
    }

    static void WriteUniform(const std::string& path, float value) {
        lighting_test::WriteMap(path, WIDTH, HEIGHT, {"R", "G", "B"},
                                [value](int, int, int) { return value; });
    }
    // Written beside the table, then renamed in: one atomic replacement.
    void RenameInto(const std::string& name, const std::function<void(const std::string&)>& write) {
        write(work + "/incoming");
        fs::rename(work + "/incoming", table + "/" + name);
    }
    void RenameManifestInto(const std::string& text) {
        RenameInto("table.json",
                   [&text](const std::string& path) { lighting_test::WriteText(path, text); });
    }

    // The probe: a patch between the news panel (the middle of the screen) and the right edge,
    // below the link buttons.
    bool ProbeShows(RootScreen& screen, int byte) {
        for (const std::array<int, 3>& pixel : screen.Read(PROBE_X, PROBE_Y, 4, 4)) {
            for (int channel : pixel) {
                if (std::abs(channel - byte) > 1) {
                    return false;
                }
            }
        }
        return true;
    }
    // The notice's strip: the bottom rows, below the news panel.
    bool StripIsPlain(RootScreen& screen, int byte) {
        for (const std::array<int, 3>& pixel :
             screen.Read(WIDTH / 4, HEIGHT - STRIP, WIDTH / 2, STRIP)) {
            for (int channel : pixel) {
                if (std::abs(channel - byte) > 1) {
                    return false;
                }
            }
        }
        return true;
    }
    std::string ProbeText(RootScreen& screen) {
        const std::vector<std::array<int, 3>> pixels = screen.Read(PROBE_X, PROBE_Y, 1, 1);
        return pixels.empty()
                   ? std::string("unreadable")
                   : "probe " + std::to_string(pixels[0][0]) + ", " + std::to_string(pixels[0][1]) +
                         ", " + std::to_string(pixels[0][2]);
    }
    // The news panel opens over the table and veils it: its close spot is pressed until the
    // table's own mix shows (a press there before the panel opens lands on the playfield, which
    // has no flashers).
    bool WaitForTheMix(engine_test::PrivateXServer& server, RootScreen& screen, int byte) {
        const nlohmann::json layout = nlohmann::json::parse(lighting_test::ReadText(
            fs::path(VELORIN_PROGRAM_PATH).parent_path().string() + "/assets/layout.json"));
        const nlohmann::json& points = layout.at("click_points").at("800x480");
        const std::string closeX = std::to_string(points.at("news_close_x").get<int>());
        const std::string closeY = std::to_string(points.at("news_close_y").get<int>());
        return engine_test::waitFor(
            "the table's mix on the screen, the news panel closed", 60,
            [&] {
                if (ProbeShows(screen, byte)) {
                    return true;
                }
                server.run({"xdotool", "mousemove", closeX, closeY, "click", "1"});
                return false;
            },
            std::chrono::milliseconds(500));
    }

    static constexpr int PROBE_X = WIDTH * 7 / 8, PROBE_Y = HEIGHT * 5 / 8, STRIP = 20;
    std::string work;
    std::string table;
    // Made by StartOnTwoLayers, in this order; ended the other way round by TearDown.
    std::unique_ptr<engine_test::PrivateXServer> server;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<RootScreen> screen;
    std::string log;  // the program's output
};

}  // namespace

TEST_F(TableReloadE2ETest, AMapRenamedInShowsAndABrokenOneIsNamedOnTheWindow) {
    const int original = MixedByte({0.05f, 0.10f});
    ASSERT_NO_FATAL_FAILURE(StartOnTwoLayers(original));
    const int replaced = MixedByte({0.05f, 0.40f});
    EXPECT_TRUE(StripIsPlain(*screen, original)) << "a notice before anything changed";

    RenameInto("map_1.exr", [](const std::string& path) { WriteUniform(path, 0.40f); });
    EXPECT_TRUE(engine_test::waitFor("the reload's line", 30, [&] {
        return lighting_test::ReadText(log).find("Reloaded " + table + "/map_1.exr\n") !=
               std::string::npos;
    })) << lighting_test::ReadText(log);
    EXPECT_TRUE(engine_test::waitFor("the new mix on the screen", 10, [&] {
        return ProbeShows(*screen, replaced);
    })) << lighting_test::ReadText(log);

    // A broken replacement: the notice names it, the picture stays.
    RenameInto("map_1.exr",
               [&](const std::string& path) { lighting_test::WriteText(path, "no light map"); });
    const std::string notice =
        "Table notice: map_1.exr: not an OpenEXR file \u2014 the old map is kept\n";
    EXPECT_TRUE(engine_test::waitFor("the notice's line", 30, [&] {
        return lighting_test::ReadText(log).find(notice) != std::string::npos;
    })) << lighting_test::ReadText(log);
    EXPECT_TRUE(engine_test::waitFor("the notice on the window", 10,
                                     [&] { return !StripIsPlain(*screen, replaced); }));
    EXPECT_TRUE(ProbeShows(*screen, replaced));

    // A good file takes the notice away and shows.
    RenameInto("map_1.exr", [](const std::string& path) { WriteUniform(path, 0.20f); });
    EXPECT_TRUE(engine_test::waitFor("the notice's end", 30, [&] {
        return lighting_test::ReadText(log).find("Table notice cleared\n") != std::string::npos;
    })) << lighting_test::ReadText(log);
    const int mended = MixedByte({0.05f, 0.20f});
    EXPECT_TRUE(engine_test::waitFor("the mended mix without a notice", 10, [&] {
        return ProbeShows(*screen, mended) && StripIsPlain(*screen, mended);
    })) << lighting_test::ReadText(log);
    EXPECT_TRUE(program->running()) << lighting_test::ReadText(log);
}

TEST_F(TableReloadE2ETest, LayersAddedAndRemovedByTheManifestShowLive) {
    const int original = MixedByte({0.05f, 0.10f});
    ASSERT_NO_FATAL_FAILURE(StartOnTwoLayers(original));

    // A third layer and a flasher: their maps first (no layer's yet, so nothing loads), then
    // the manifest. The flasher is dark until fired; its key and region are named as at start.
    WriteUniform(table + "/map_2.exr", 0.20f);
    WriteUniform(table + "/map_3.exr", 0.30f);
    RenameManifestInto(lighting_test::ConstantTableManifest(4, 0, 1));
    const std::string lines = "Reloaded " + table + "/table.json\nTable \"test table\": 4 layers " +
                              "of 800x480 from " + table + "\nFlasher \"layer 3\": key a, " +
                              "regions left\n";
    EXPECT_TRUE(engine_test::waitFor("the new table's lines", 30, [&] {
        return lighting_test::ReadText(log).find(lines) != std::string::npos;
    })) << lighting_test::ReadText(log);
    const int added = MixedByte({0.05f, 0.10f, 0.20f});
    EXPECT_TRUE(engine_test::waitFor("the mix of three layers", 10,
                                     [&] { return ProbeShows(*screen, added); }))
        << ProbeText(*screen) << ", expected " << added << "\n"
        << lighting_test::ReadText(log);

    // Back to the first layer alone.
    RenameManifestInto(lighting_test::ConstantTableManifest(1));
    const int removed = MixedByte({0.05f});
    EXPECT_TRUE(engine_test::waitFor("the mix of one layer", 30,
                                     [&] { return ProbeShows(*screen, removed); }))
        << ProbeText(*screen) << ", expected " << removed << "\n"
        << lighting_test::ReadText(log);
    EXPECT_TRUE(StripIsPlain(*screen, removed)) << lighting_test::ReadText(log);
    EXPECT_EQ(lighting_test::ReadText(log).find("Table notice:"), std::string::npos)
        << lighting_test::ReadText(log);
    EXPECT_TRUE(program->running()) << lighting_test::ReadText(log);
}
