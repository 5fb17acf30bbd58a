// A running table's live reload in the engine's window under Xvfb: a map renamed into the folder
// becomes the new mix on the screen (read back against the formula), a broken or deleted map
// keeps the old picture and names the file and reason in the notice until a good file replaces
// it, and a changed manifest gives the layers new gains and keys while the sliders stay put.
// Every wait is for the table's own report (a reload counted, a notice shown), bounded.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "LightingTestSupport.h"
#include "MixerScreenCheck.h"
#include "TableGLSteps.h"
#include "TableMapReload.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/render/CCTexture2D.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/TableRun.h"
#include "lighting/testing/TableFixtures.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

constexpr int WINDOW_SIZE = 80;
constexpr int MAP_WIDTH = 12;
constexpr int MAP_HEIGHT = 10;
constexpr int LAYERS = 3;
// The pattern a replacement of layer 1 is painted with (the fixtures' pattern of another layer).
constexpr int REPLACEMENT_PATTERN = 9;
// Far beyond the watch's quiet period and a decode of a map this small.
constexpr std::chrono::seconds WAIT_BOUND{20};
const char DASH[] = " \u2014 ";

class TableReloadGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = lighting_test::OpenTestWindow(WINDOW_SIZE, WINDOW_SIZE);
        ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
        folder =
            (fs::temp_directory_path() / ("velorin-table-reload-" + std::to_string(::getpid())))
                .string();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (table != nullptr) {
            table->release();
        }
        fs::remove_all(folder);
    }

    void Load(const std::string& manifest, int layers = LAYERS) {
        lighting_test::WriteText(folder + "/table.json", manifest);
        for (int i = 0; i < layers; ++i) {
            lighting_test::WriteTableMap(MapPath(i), i, MAP_WIDTH, MAP_HEIGHT);
        }
        RUN_TABLE run;
        std::vector<std::string> problems;
        ASSERT_TRUE(CheckTable(folder, &run, &problems)) << ::testing::PrintToString(problems);
        table = TABLE_LIGHTING::Load(run, &problems);
        ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
        table->Update(0.0f);
    }

    std::string MapPath(int layer) const {
        return folder + "/map_" + std::to_string(layer) + ".exr";
    }

    // Writes a file beside the table under a name of no layer, then renames it onto `name`, as
    // a renderer that replaces its output atomically does.
    void RenameInto(const std::string& name, const std::function<void(const std::string&)>& write) {
        const std::string temporary = folder + "/.incoming-" + name;
        write(temporary);
        fs::rename(temporary, folder + "/" + name);
    }

    // Frames of the table (its per-frame update, no other time passing) until `done`, bounded.
    bool RunUntil(const std::function<bool()>& done) {
        return lighting_test::RunTableUntil(table, WAIT_BOUND, done);
    }

    // The screen against gamma(clamp(sum of intensity x map)), every texel, within 1/255; layer
    // i's map painted with patterns[i].
    void ExpectScreen(const std::vector<int>& patterns) {
        lighting_test::ExpectMixedPatterns(table->GetMixer(), MAP_WIDTH, MAP_HEIGHT, patterns);
    }

    CCEGLView* view = nullptr;
    std::string folder;
    TABLE_LIGHTING* table = nullptr;
};

const std::vector<int> ORIGINAL = {0, 1, 2};
const std::vector<int> REPLACED = {0, REPLACEMENT_PATTERN, 2};

}  // namespace

TEST_F(TableReloadGLTest, AMapRenamedIntoTheFolderBecomesTheNewMix) {
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(LAYERS)));
    ExpectScreen(ORIGINAL);
    TABLE_MIXER* mixer = table->GetMixer();
    CCTexture2D* const before[LAYERS] = {mixer->GetLayerTexture(0), mixer->GetLayerTexture(1),
                                         mixer->GetLayerTexture(2)};
    RenameInto("map_1.exr", [](const std::string& path) {
        lighting_test::WriteTableMap(path, REPLACEMENT_PATTERN, MAP_WIDTH, MAP_HEIGHT);
    });
    ASSERT_TRUE(RunUntil([&] { return table->GetReloadCount() == 1; }))
        << "no reload; notice: " << table->GetNotice();
    EXPECT_FALSE(table->IsReloading());
    EXPECT_EQ(table->GetNotice(), "");
    // That map alone was loaded again.
    EXPECT_EQ(mixer->GetLayerTexture(0), before[0]);
    EXPECT_NE(mixer->GetLayerTexture(1), before[1]);
    EXPECT_EQ(mixer->GetLayerTexture(2), before[2]);
    ExpectScreen(REPLACED);
}

// A renderer writing many maps again and again, faster than they load: each newer change of a
// map cancels its load in flight and replaces it, so each map is swapped in once, as it was last
// written, and the screen is the final mix. The burst's frames have no time for uploads, so every
// change lands while the loads of the earlier ones are still in flight.
TEST_F(TableReloadGLTest, ABurstOfChangesToManyMapsSwapsEachInOnceAsItWasLastWritten) {
#ifdef _WIN32
    // Windows refuses a rename onto a file that any handle holds open, even one shared for
    // deletion, as a load in flight does, and tells no writer's close: the changes of a burst
    // cannot all land while the loads of the earlier ones are in flight.
    GTEST_SKIP() << "Windows refuses a rename onto a map whose load has it open";
#endif
    constexpr int MAPS = 6;
    constexpr int ROUNDS = 3;
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(MAPS), MAPS));
    const auto pattern = [](int round, int map) { return 6 + round * 6 + map; };
    for (int round = 0; round < ROUNDS; ++round) {
        for (int map = 0; map < MAPS; ++map) {
            const std::string name = "map_" + std::to_string(map) + ".exr";
            const int painted = pattern(round, map);
            if (round + 1 < ROUNDS && map % 2 == 1) {
                // Rewritten in place: reported once its writer has closed it.
                lighting_test::WriteTableMap(MapPath(map), painted, MAP_WIDTH, MAP_HEIGHT);
            } else {
                RenameInto(name, [painted](const std::string& path) {
                    lighting_test::WriteTableMap(path, painted, MAP_WIDTH, MAP_HEIGHT);
                });
            }
        }
        // Frames too busy for any upload: what was started keeps decoding beside them.
        for (int frame = 0; frame < 3; ++frame) {
            table->PollFolder(std::chrono::steady_clock::now(), std::chrono::seconds(0));
        }
        EXPECT_TRUE(table->IsReloading()) << "round " << round;
        EXPECT_EQ(table->GetReloadCount(), 0) << "round " << round;
    }
    ASSERT_TRUE(RunUntil([&] { return !table->IsReloading(); }))
        << "notice: " << table->GetNotice();
    EXPECT_EQ(table->GetReloadCount(), MAPS);
    EXPECT_EQ(table->GetNotice(), "");
    std::vector<int> last;
    for (int map = 0; map < MAPS; ++map) {
        last.push_back(pattern(ROUNDS - 1, map));
    }
    ExpectScreen(last);
    // Nothing more is owed: later frames reload nothing.
    for (int frame = 0; frame < 5; ++frame) {
        table->Update(0.0f);
    }
    EXPECT_EQ(table->GetReloadCount(), MAPS);
}

TEST_F(TableReloadGLTest, ABrokenReplacementKeepsTheOldMapAndIsNamedUntilAGoodOneLands) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> breakIt;  // acts on map_1.exr
        std::string notice;
    };
    auto renamed = [](const std::function<void(const std::string&)>& write) {
        return [write](const std::string& folder) {
            write(folder + "/.broken");
            fs::rename(folder + "/.broken", folder + "/map_1.exr");
        };
    };
    const std::string kept = std::string(DASH) + "the old map is kept";
    const std::vector<Case> cases = {
        {"not an OpenEXR file",
         renamed([](const std::string& p) { lighting_test::WriteText(p, "plain text, no map"); }),
         "map_1.exr: not an OpenEXR file" + kept},
        {"another size", renamed([](const std::string& p) {
             lighting_test::WriteTableMap(p, 1, MAP_WIDTH / 2, MAP_HEIGHT);
         }),
         "map_1.exr: is 6x10, but the table's maps are 12x10" + kept},
        {"no colour channel", renamed([](const std::string& p) {
             lighting_test::WriteMap(p, MAP_WIDTH, MAP_HEIGHT, {"Y"},
                                     [](int, int, int) { return 0.5f; });
         }),
         "map_1.exr: has none of the R, G and B channels (channels found: Y)" + kept},
        {"deleted", [](const std::string& folder) { fs::remove(folder + "/map_1.exr"); },
         "map_1.exr: no such file" + kept},
    };
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(LAYERS)));
    int reloads = 0;
    std::vector<int> shown = ORIGINAL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt(folder);
        ASSERT_TRUE(RunUntil([&] { return !table->GetNotice().empty(); }));
        EXPECT_EQ(table->GetNotice(), c.notice);
        EXPECT_EQ(table->GetReloadCount(), reloads);
        ExpectScreen(shown);  // the map last loaded, whole
        // A good file takes the notice away and shows.
        const int pattern = shown[1] == REPLACEMENT_PATTERN ? 1 : REPLACEMENT_PATTERN;
        RenameInto("map_1.exr", [pattern](const std::string& path) {
            lighting_test::WriteTableMap(path, pattern, MAP_WIDTH, MAP_HEIGHT);
        });
        ASSERT_TRUE(RunUntil([&] { return table->GetReloadCount() == reloads + 1; }));
        ++reloads;
        EXPECT_EQ(table->GetNotice(), "");
        shown[1] = pattern;
        ExpectScreen(shown);
    }
}

TEST_F(TableReloadGLTest, AMapRewrittenInPlaceIsLoadedOnceItsWriterClosesIt) {
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(LAYERS)));
    lighting_test::WriteTableMap(MapPath(2), REPLACEMENT_PATTERN, MAP_WIDTH, MAP_HEIGHT);
    ASSERT_TRUE(RunUntil([&] { return table->GetReloadCount() == 1; }))
        << "notice: " << table->GetNotice();
    EXPECT_EQ(table->GetNotice(), "");
    ExpectScreen({0, 1, REPLACEMENT_PATTERN});
}

TEST_F(TableReloadGLTest, AChangedManifestKeepsSliderPositionsAndTakesNewGainsAndKeys) {
    // Layer 0 a slider, 1 a constant, 2 a flasher with key 'a'.
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(LAYERS, 1, 1)));
    CCControlSlider* slider = lighting_test::AttachDemoSlider(table, 0);
    ASSERT_NE(slider, nullptr);
    slider->setValue(0.8f);  // moved away from its start, 0.5
    table->Update(0.0f);
    EXPECT_FLOAT_EQ(table->GetMixer()->GetIntensity(0), 0.64f);

    // New gains, a new start for the slider (not applied: the slider stays), a new key, gamma.
    const std::string changed =
        R"({"name": "test table", "gamma": 0.5, "layers": [)"
        R"({"name": "layer 0", "file": "map_0.exr", "kind": "slider", "gain": 2.0, "start": 0.1},)"
        R"({"name": "layer 1", "file": "map_1.exr", "kind": "constant", "gain": 0.5},)"
        R"({"name": "layer 2", "file": "map_2.exr", "kind": "flasher", "gain": 3.0,)"
        R"( "regions": ["right"], "key": "z"}]})";
    RenameInto("table.json",
               [&](const std::string& path) { lighting_test::WriteText(path, changed); });
    ASSERT_TRUE(RunUntil([&] { return table->GetReloadCount() == 1; }))
        << "notice: " << table->GetNotice();
    EXPECT_EQ(table->GetNotice(), "");
    EXPECT_FLOAT_EQ(slider->getValue(), 0.8f);
    EXPECT_FLOAT_EQ(table->GetSliderValue(0), 0.8f);
    TABLE_MIXER* mixer = table->GetMixer();
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 2.0f * 0.64f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(1), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.0f);
    EXPECT_FLOAT_EQ(mixer->GetGamma(), 0.5f);
    table->PressKey('a');  // the old key fires nothing any more
    table->Update(0.016666668f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.0f);
    table->PressKey('z');
    table->Update(0.016666668f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 3.0f * 0.5f);
    EXPECT_EQ(table->FiringLines(),
              (std::vector<std::string>{"Flasher \"layer 2\": key z, regions right"}));
    ExpectScreen(ORIGINAL);

    // A broken manifest keeps the rules and says so; mending it takes the notice away.
    RenameInto("table.json",
               [](const std::string& path) { lighting_test::WriteText(path, R"({"layers": [})"); });
    ASSERT_TRUE(RunUntil([&] { return !table->GetNotice().empty(); }));
    EXPECT_EQ(table->GetNotice().rfind("table.json: ", 0), 0u) << table->GetNotice();
    EXPECT_NE(table->GetNotice().find("the old rules are kept"), std::string::npos);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 2.0f * 0.64f);
    RenameInto("table.json",
               [&](const std::string& path) { lighting_test::WriteText(path, changed); });
    ASSERT_TRUE(RunUntil([&] { return table->GetReloadCount() == 2; }));
    EXPECT_EQ(table->GetNotice(), "");
    EXPECT_FLOAT_EQ(slider->getValue(), 0.8f);
    table->AttachSlider(0, nullptr);
    slider->release();
}

TEST_F(TableReloadGLTest, AReloadedMapIsHandedOutOnlyWhenEveryBandIsUp) {
    // 70 rows: more than one band of the loader's.
    constexpr int TALL = 70;
    const std::string path = folder + "/tall.exr";
    lighting_test::WriteTableMap(path, REPLACEMENT_PATTERN, MAP_WIDTH, TALL);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    TABLE_MAP_RELOAD load(path, MAP_WIDTH, TALL, HDR_SIZE_LIMITS{1u << 20, maxSide});
    const auto end = std::chrono::steady_clock::now() + WAIT_BOUND;
    TABLE_MAP_RELOAD::State state = TABLE_MAP_RELOAD::State::Decoding;
    while ((state == TABLE_MAP_RELOAD::State::Decoding ||
            state == TABLE_MAP_RELOAD::State::Uploading) &&
           std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(load.TakeTexture(), nullptr) << "handed out before every row was up";
        // The shortest budget that lets a piece of work start.
        state = load.Step(std::chrono::steady_clock::now() + std::chrono::microseconds(1));
    }
    ASSERT_EQ(state, TABLE_MAP_RELOAD::State::Done) << load.Problem();
    CCTexture2D* texture = load.TakeTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsHigh(), static_cast<unsigned>(TALL));
    EXPECT_EQ(load.TakeTexture(), nullptr);  // one reference, handed out once
    // Every row, the last band's too, holds the map: the texture drawn alone at intensity 1.
    TABLE_MIXER* mixer = new TABLE_MIXER({texture}, 1.0f);
    texture->release();
    mixer->DisableSmoothScaling();
    mixer->setAnchorPoint(ccp(0.0f, 0.0f));
    mixer->setPosition(ccp(0.0f, 0.0f));
    lighting_test::ClearWindow(0.2f, 0.6f, 1.0f, 1.0f);
    lighting_test::DrawNode(mixer);
    const std::vector<unsigned char> pixels = lighting_test::ReadPixels(0, 0, MAP_WIDTH, TALL);
    int wrong = 0;
    for (int y = 0; y < TALL && wrong < 5; ++y) {
        for (int x = 0; x < MAP_WIDTH && wrong < 5; ++x) {
            const int texelY = TALL - 1 - y;
            for (int c = 0; c < 3; ++c) {
                const float value = std::min(
                    1.0f, static_cast<float>(
                              half(lighting_test::TableTexel(REPLACEMENT_PATTERN, x, texelY, c))));
                const int want = static_cast<int>(std::lround(255.0 * value));
                const int got = pixels[(static_cast<std::size_t>(y) * MAP_WIDTH + x) * 4 + c];
                if (std::abs(got - want) > 1) {
                    ADD_FAILURE() << "texel (" << x << ", " << texelY << ") channel " << c << ": "
                                  << got << ", expected " << want;
                    ++wrong;
                }
            }
        }
    }
    mixer->release();
}

TEST_F(TableReloadGLTest, AFolderThatBreaksIsNamedAndItsReturnReloadsWhatChanged) {
    ASSERT_NO_FATAL_FAILURE(Load(lighting_test::ConstantTableManifest(LAYERS)));
    const std::string away = folder + "-away";
    fs::remove_all(away);
    fs::rename(folder, away);
    ASSERT_TRUE(RunUntil([&] { return !table->GetNotice().empty(); }));
    const std::string& notice = table->GetNotice();
    // The folder as the table names it: its full path with '/' between folders.
    EXPECT_EQ(notice.rfind(TableFullPath(folder) + ": ", 0), 0u) << notice;
    EXPECT_NE(notice.find(std::string(DASH) + "the table keeps what it has"), std::string::npos)
        << notice;
    ExpectScreen(ORIGINAL);  // the program keeps running on what it has
    // Changed while away; back, every map and the manifest are read again.
    lighting_test::WriteTableMap(away + "/map_0.exr", REPLACEMENT_PATTERN, MAP_WIDTH, MAP_HEIGHT);
    fs::rename(away, folder);
    ASSERT_TRUE(RunUntil([&] {
        return table->GetNotice().empty() && !table->IsReloading() &&
               table->GetReloadCount() == LAYERS + 1;
    })) << "notice: "
        << table->GetNotice() << ", reloads " << table->GetReloadCount();
    ExpectScreen({REPLACEMENT_PATTERN, 1, 2});
}
