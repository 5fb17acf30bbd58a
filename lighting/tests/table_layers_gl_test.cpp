// A running table's manifest that adds, removes or renames layers or changes their kind, in the
// engine's window under Xvfb: the change shows only once every map it adds is up (the screen read
// back against the formula over the new layers), removed layers let go of their maps, a kind
// change rebuilds that layer's control, the scene's sliders of the layers that remain keep their
// values and are laid out again, and a broken new map keeps the old table with the notice until
// a good file or manifest mends it. Every wait is for the table's own report, bounded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "LightMapLoad.h"
#include "LightingTestSupport.h"
#include "MixerScreenCheck.h"
#include "TableGLSteps.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/extensions/CCHttpClient.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/test_support.h"
#include "lighting/HelloWorld.h"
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
// Far beyond the watch's quiet period and a decode of a map this small.
constexpr std::chrono::seconds WAIT_BOUND{20};
const char DASH[] = " \u2014 ";

// One layer of a manifest: name, map "map_<pattern>.exr" and the rest of its keys.
struct LAYER_TEXT {
    std::string name;
    int map;
    std::string keys;  // e.g. R"("kind": "constant", "gain": 1.0)"
};

std::string Manifest(const std::vector<LAYER_TEXT>& layers, float gamma = 0.45f) {
    std::string text =
        "{\"name\": \"test table\", \"gamma\": " + std::to_string(gamma) + ", \"layers\": [";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        text += (i == 0 ? "{" : ", {") + std::string("\"name\": \"") + layers[i].name +
                "\", \"file\": \"map_" + std::to_string(layers[i].map) + ".exr\", " +
                layers[i].keys + "}";
    }
    return text + "]}";
}

const char CONSTANT[] = R"("kind": "constant", "gain": 1.0, "level": 1.0)";

std::vector<LAYER_TEXT> Constants(const std::vector<int>& maps) {
    std::vector<LAYER_TEXT> layers;
    for (int map : maps) {
        layers.push_back({"layer " + std::to_string(map), map, CONSTANT});
    }
    return layers;
}

// Holds every light-map decode before its first band while `held`, and says when one waits.
struct BAND_GATE {
    static void Hook(std::int64_t) {
        std::unique_lock<std::mutex> lock(mutex);
        waiting = true;
        released.wait(lock, [] { return !held; });
    }
    static void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
        waiting = false;
    }
    static void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        released.notify_all();
    }
    static bool Waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
    static inline std::mutex mutex;
    static inline std::condition_variable released;
    static inline bool held = false;
    static inline bool waiting = false;
};

class TableLayersGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = lighting_test::OpenTestWindow(WINDOW_SIZE, WINDOW_SIZE);
        ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
    }
    void TearDown() override {
        BAND_GATE::Release();
        LIGHT_MAP_LOAD::SetBandHookForTests(nullptr);
        if (table != nullptr) {
            table->release();
        }
    }

    // The maps 0 .. maps - 1 written with their own patterns, then the table of `manifest`.
    void Load(const std::string& manifest, int maps) {
        lighting_test::WriteText(folder / "table.json", manifest);
        for (int i = 0; i < maps; ++i) {
            WriteMap(i);
        }
        RUN_TABLE run;
        std::vector<std::string> problems;
        ASSERT_TRUE(CheckTable(folder.path, &run, &problems)) << ::testing::PrintToString(problems);
        table = TABLE_LIGHTING::Load(run, &problems);
        ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
        table->Update(0.0f);
    }

    void WriteMap(int pattern) {
        lighting_test::WriteTableMap(MapPath(pattern), pattern, MAP_WIDTH, MAP_HEIGHT);
    }
    std::string MapPath(int pattern) const {
        return folder / ("map_" + std::to_string(pattern) + ".exr");
    }

    // Written beside the table under a name of no layer, then renamed onto `name`, as a renderer
    // that replaces its output atomically does.
    void RenameInto(const std::string& name, const std::function<void(const std::string&)>& write) {
        const std::string temporary = folder / (".incoming-" + name);
        write(temporary);
        fs::rename(temporary, folder / name);
    }
    void NewManifest(const std::string& text) {
        RenameInto("table.json",
                   [&text](const std::string& path) { lighting_test::WriteText(path, text); });
    }

    // Frames of the table (its per-frame update, no other time passing) until `done`, bounded.
    bool RunUntil(const std::function<bool()>& done) {
        return lighting_test::RunTableUntil(table, WAIT_BOUND, done);
    }
    bool RunUntilReloads(int count) {
        return RunUntil([&] { return table->GetReloadCount() == count; });
    }

    // The screen against gamma(clamp(sum of intensity x map)), every texel, within 1/255; the
    // mixer's layer i holds the map painted with patterns[i].
    void ExpectScreen(const std::vector<int>& patterns) {
        ASSERT_EQ(table->GetMixer()->GetLayerCount(), patterns.size());
        lighting_test::ExpectMixedPatterns(table->GetMixer(), MAP_WIDTH, MAP_HEIGHT, patterns);
    }

    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < table->GetLayerCount(); ++i) {
            names.push_back(table->GetRule(i).name);
        }
        return names;
    }

    CCEGLView* view = nullptr;
    lighting_test::TableFolder folder;
    TABLE_LIGHTING* table = nullptr;
};

std::vector<int> Range(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i);
    }
    return values;
}

}  // namespace

TEST_F(TableLayersGLTest, AddedLayersShowOnlyOnceTheirMapsAreUp) {
    struct Case {
        const char* name;
        int layersAfter;  // from 3
    };
    const int perPass = TABLE_MIXER::LayersPerPass();
    ASSERT_GE(perPass, 4);
    const std::vector<Case> cases = {
        {"one more layer, one pass", 4},
        {"beyond the texture units, additive passes", perPass + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        table = nullptr;
        ASSERT_NO_FATAL_FAILURE(Load(Manifest(Constants({0, 1, 2})), 3));
        TABLE_MIXER* mixer = table->GetMixer();
        CCTexture2D* const kept[3] = {mixer->GetLayerTexture(0), mixer->GetLayerTexture(1),
                                      mixer->GetLayerTexture(2)};
        for (int i = 3; i < c.layersAfter; ++i) {
            WriteMap(i);  // not a map of the table yet: nothing loads
        }
        // The new manifest also halves layer 0's gain: nothing of it may show before the new
        // maps are up. Their decodes are held before their first band meanwhile.
        // The added layers at a quarter, so that the many of them do not clamp the sum.
        std::vector<LAYER_TEXT> after = Constants(Range(c.layersAfter));
        after[0].keys = R"("kind": "constant", "gain": 0.5, "level": 1.0)";
        for (std::size_t i = 3; i < after.size(); ++i) {
            after[i].keys = R"("kind": "constant", "gain": 0.25, "level": 1.0)";
        }
        BAND_GATE::Hold();
        LIGHT_MAP_LOAD::SetBandHookForTests(&BAND_GATE::Hook);
        NewManifest(Manifest(after));
        ASSERT_TRUE(RunUntil([] { return BAND_GATE::Waiting(); })) << table->GetNotice();
        for (int frame = 0; frame < 5; ++frame) {
            table->Update(0.0f);
        }
        EXPECT_TRUE(table->IsReloading());
        EXPECT_EQ(table->GetReloadCount(), 0);
        EXPECT_EQ(table->GetLayerCount(), 3u);
        EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 1.0f);
        EXPECT_EQ(table->GetNotice(), "");
        ExpectScreen({0, 1, 2});

        BAND_GATE::Release();
        ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
        EXPECT_FALSE(table->IsReloading());
        EXPECT_EQ(table->GetNotice(), "");
        ASSERT_EQ(table->GetLayerCount(), static_cast<std::size_t>(c.layersAfter));
        EXPECT_EQ(table->GetRule(c.layersAfter - 1).name,
                  "layer " + std::to_string(c.layersAfter - 1));
        EXPECT_EQ(mixer, table->GetMixer()) << "the playfield node stays";
        EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.5f);
        EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 0.25f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(mixer->GetLayerTexture(static_cast<std::size_t>(i)), kept[i])
                << "layer " << i << " loaded again";
        }
        ExpectScreen(Range(c.layersAfter));
        EXPECT_EQ(mixer->GetLastPassCount(), c.layersAfter > perPass ? 3 : 1);
        LIGHT_MAP_LOAD::SetBandHookForTests(nullptr);
    }
}

TEST_F(TableLayersGLTest, RemovedLayersLetGoOfTheirMaps) {
    struct Case {
        const char* name;
        std::vector<int> remaining;  // of layers 0, 1, 2, 3
    };
    const std::vector<Case> cases = {
        {"one in the middle", {0, 2, 3}},
        {"the first (the quad's own map)", {1, 2, 3}},
        {"all but the last", {3}},
        {"reordered and one removed", {3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        table = nullptr;
        ASSERT_NO_FATAL_FAILURE(Load(Manifest(Constants({0, 1, 2, 3})), 4));
        TABLE_MIXER* mixer = table->GetMixer();
        std::vector<CCTexture2D*> textures;
        for (std::size_t i = 0; i < 4; ++i) {
            textures.push_back(mixer->GetLayerTexture(i));
            textures.back()->retain();  // to see who else holds it afterwards
        }
        NewManifest(Manifest(Constants(c.remaining)));
        ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
        EXPECT_EQ(table->GetNotice(), "");
        EXPECT_FALSE(table->IsReloading()) << "nothing to load: every map was shown";
        ASSERT_EQ(table->GetLayerCount(), c.remaining.size());
        for (std::size_t i = 0; i < c.remaining.size(); ++i) {
            EXPECT_EQ(table->GetRule(i).name, "layer " + std::to_string(c.remaining[i]));
            EXPECT_EQ(mixer->GetLayerTexture(i),
                      textures[static_cast<std::size_t>(c.remaining[i])]);
        }
        ExpectScreen(c.remaining);
        for (int i = 0; i < 4; ++i) {
            const bool remains =
                std::find(c.remaining.begin(), c.remaining.end(), i) != c.remaining.end();
            // Held by the mixer, and by its quad too while it is the first layer's.
            CCTexture2D* texture = textures[static_cast<std::size_t>(i)];
            const unsigned held = remains ? (texture == mixer->GetLayerTexture(0) ? 3u : 2u) : 1u;
            EXPECT_EQ(texture->retainCount(), held) << "map " << i;
            textures[static_cast<std::size_t>(i)]->release();
        }
    }
}

TEST_F(TableLayersGLTest, AKindChangeRebuildsThatLayersControl) {
    const std::vector<LAYER_TEXT> start = {
        {"a", 0, R"("kind": "slider", "gain": 1.0, "start": 0.5)"},
        {"b", 1, R"("kind": "constant", "gain": 1.0, "level": 0.6)"},
        {"c", 2, R"("kind": "flasher", "gain": 1.0, "regions": ["left"], "key": "x")"},
    };
    ASSERT_NO_FATAL_FAILURE(Load(Manifest(start), 3));
    CCControlSlider* slider = lighting_test::AttachDemoSlider(table, 0);
    ASSERT_NE(slider, nullptr);
    slider->setValue(0.8f);
    table->PressKey('x');
    table->Update(0.016666668f);
    TABLE_MIXER* mixer = table->GetMixer();
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.64f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.5f);
    std::vector<CCControlSlider*> dropped;
    EXPECT_FALSE(table->TakeLayoutChange(&dropped));

    // The slider becomes a constant, the constant a slider, the flasher a constant.
    NewManifest(Manifest({
        {"a", 0, R"("kind": "constant", "gain": 1.0, "level": 0.3)"},
        {"b", 1, R"("kind": "slider", "gain": 1.0, "start": 0.2)"},
        {"c", 2, R"("kind": "constant", "gain": 1.0, "level": 0.1)"},
    }));
    ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
    EXPECT_EQ(table->GetNotice(), "");
    ASSERT_TRUE(table->TakeLayoutChange(&dropped));
    EXPECT_EQ(dropped, std::vector<CCControlSlider*>{slider}) << "the constant's slider goes";
    EXPECT_FALSE(table->TakeLayoutChange(&dropped)) << "reported once";
    EXPECT_EQ(table->GetSlider(0), nullptr);
    EXPECT_EQ(table->SliderLayers(), std::vector<std::size_t>{1});
    EXPECT_FLOAT_EQ(table->GetSliderValue(1), 0.2f) << "a new slider starts at its start";
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.3f) << "the constant takes its level";
    EXPECT_FLOAT_EQ(mixer->GetIntensity(1), 0.2f * 0.2f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.1f);
    ExpectScreen({0, 1, 2});
    slider->setValue(0.9f);  // no longer the table's: changes nothing
    table->Update(0.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.3f);

    // Back again: the slider of "a" starts at its start, not where it stood before; the flasher
    // starts dark.
    NewManifest(Manifest(start));
    ASSERT_TRUE(RunUntilReloads(2)) << table->GetNotice();
    ASSERT_TRUE(table->TakeLayoutChange(&dropped));
    EXPECT_TRUE(dropped.empty()) << "no slider was attached to \"b\"";
    EXPECT_EQ(table->SliderLayers(), std::vector<std::size_t>{0});
    EXPECT_FLOAT_EQ(table->GetSliderValue(0), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.25f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(1), 0.6f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.0f);
    ExpectScreen({0, 1, 2});
    slider->release();
}

TEST_F(TableLayersGLTest, ABrokenNewMapKeepsTheOldTableUntilAGoodFileOrManifestMendsIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> breakIt;  // acts on the new map
        std::string notice;
        bool mendByManifest;  // else by a good map
    };
    const std::string kept = std::string(DASH) + "the old table is kept";
    const std::vector<Case> cases = {
        {"not an OpenEXR file",
         [](const std::string& p) { lighting_test::WriteText(p, "plain text, no map"); },
         "map_3.exr: not an OpenEXR file" + kept, false},
        {"another size",
         [](const std::string& p) {
             lighting_test::WriteTableMap(p, 3, MAP_WIDTH / 2, MAP_HEIGHT);
         },
         "map_3.exr: is 6x10, but the table's maps are 12x10" + kept, false},
        {"no colour channel",
         [](const std::string& p) {
             lighting_test::WriteMap(p, MAP_WIDTH, MAP_HEIGHT, {"Y"},
                                     [](int, int, int) { return 0.5f; });
         },
         "map_3.exr: has none of the R, G and B channels (channels found: Y)" + kept, false},
        {"missing, mended by a manifest without it", [](const std::string& p) { fs::remove(p); },
         "map_3.exr: no such file" + kept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        table = nullptr;
        ASSERT_NO_FATAL_FAILURE(Load(Manifest(Constants({0, 1, 2})), 3));
        c.breakIt(MapPath(3));
        NewManifest(Manifest(Constants({0, 1, 2, 3})));
        ASSERT_TRUE(RunUntil([&] { return !table->GetNotice().empty(); }));
        EXPECT_EQ(table->GetNotice(), c.notice);
        EXPECT_EQ(table->GetReloadCount(), 0);
        EXPECT_FALSE(table->IsReloading());
        EXPECT_EQ(table->GetLayerCount(), 3u);
        ExpectScreen({0, 1, 2});
        if (c.mendByManifest) {
            NewManifest(Manifest(Constants({0, 2})));
            ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
            EXPECT_EQ(table->GetNotice(), "");
            ExpectScreen({0, 2});
        } else {
            RenameInto("map_3.exr", [](const std::string& path) {
                lighting_test::WriteTableMap(path, 3, MAP_WIDTH, MAP_HEIGHT);
            });
            ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
            EXPECT_EQ(table->GetNotice(), "");
            ExpectScreen({0, 1, 2, 3});
        }
        fs::remove(MapPath(3));
    }
}

TEST_F(TableLayersGLTest, ARenamedLayerIsANewOneAndTheOthersKeepTheirSlidersAndRamps) {
    const std::vector<LAYER_TEXT> start = {
        {"a", 0, R"("kind": "slider", "gain": 1.0, "start": 0.5)"},
        {"b", 1, R"("kind": "slider", "gain": 1.0, "start": 0.5)"},
        {"c", 2, CONSTANT},
        {"e", 2, R"("kind": "flasher", "gain": 1.0, "regions": ["left"], "key": "q")"},
    };
    ASSERT_NO_FATAL_FAILURE(Load(Manifest(start), 3));
    std::vector<CCControlSlider*> sliders;
    for (std::size_t layer = 0; layer < 2; ++layer) {
        CCControlSlider* slider = lighting_test::AttachDemoSlider(table, layer);
        ASSERT_NE(slider, nullptr);
        sliders.push_back(slider);
    }
    sliders[0]->setValue(0.9f);
    sliders[1]->setValue(0.3f);
    table->PressKey('q');
    table->Update(0.016666668f);
    ASSERT_FLOAT_EQ(table->GetMixer()->GetIntensity(3), 0.5f);
    // "a" renamed "a2" (same map), a new slider "d" first, "c" gone, the flasher "e" (which
    // shares the map of "c") brighter.
    WriteMap(3);
    NewManifest(Manifest({
        {"d", 3, R"("kind": "slider", "gain": 1.0, "start": 0.7)"},
        {"b", 1, R"("kind": "slider", "gain": 2.0, "start": 0.1)"},
        {"a2", 0, R"("kind": "slider", "gain": 1.0, "start": 0.4)"},
        {"e", 2, R"("kind": "flasher", "gain": 2.0, "regions": ["left"], "key": "q")"},
    }));
    ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
    EXPECT_EQ(table->GetNotice(), "");
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"d", "b", "a2", "e"}));
    std::vector<CCControlSlider*> dropped;
    ASSERT_TRUE(table->TakeLayoutChange(&dropped));
    EXPECT_EQ(dropped, std::vector<CCControlSlider*>{sliders[0]}) << "the renamed layer's";
    EXPECT_EQ(table->GetSlider(1), sliders[1]);
    EXPECT_FLOAT_EQ(sliders[1]->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(table->GetSliderValue(1), 0.3f) << "kept, not the new start";
    EXPECT_FLOAT_EQ(table->GetSliderValue(0), 0.7f);
    EXPECT_FLOAT_EQ(table->GetSliderValue(2), 0.4f) << "renamed: its state is not carried";
    TABLE_MIXER* mixer = table->GetMixer();
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.49f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(1), 2.0f * 0.09f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 0.16f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 2.0f * 0.5f) << "the flasher's ramp is kept";
    ExpectScreen({3, 1, 0, 2});
    for (CCControlSlider* slider : sliders) {
        slider->release();
    }
}

// On a driver without framebuffer objects (Mesa told to report OpenGL 2.1 without them), a
// changed manifest beyond one pass is refused with the notice naming the limit and the old table
// stays; a manifest within one pass after it shows.
class TableLayersDriverGLTest : public TableLayersGLTest {
protected:
    void SetUp() override {
        if (!engine_test::GL_VERSION_OVERRIDE) {
            GTEST_SKIP() << "the driver's version cannot be overridden from this process";
        }
        // Mesa reads the overrides when the context is made.
        PurgeEngine();
        engine_test::setEnvironment("MESA_GL_VERSION_OVERRIDE", "2.1");
        engine_test::setEnvironment("MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object");
        TableLayersGLTest::SetUp();
        engine_test::setEnvironment("MESA_GL_VERSION_OVERRIDE", std::nullopt);
        engine_test::setEnvironment("MESA_EXTENSION_OVERRIDE", std::nullopt);
    }
    void TearDown() override {
        TableLayersGLTest::TearDown();
        PurgeEngine();  // the next test's context is made without the overrides
    }
};

TEST_F(TableLayersDriverGLTest, AManifestBeyondOnePassIsRefusedWhereThePassesCannotRun) {
    const int perPass = TABLE_MIXER::LayersPerPass();
    std::string limit;
    ASSERT_FALSE(TABLE_MIXER::DriverCanMix(static_cast<std::size_t>(perPass) + 1, &limit))
        << "the driver override did not take effect";
    ASSERT_NO_FATAL_FAILURE(Load(Manifest(Constants({0, 1, 2})), 3));
    for (int i = 3; i <= perPass; ++i) {
        WriteMap(i);
    }
    NewManifest(Manifest(Constants(Range(perPass + 1))));
    ASSERT_TRUE(RunUntil([&] { return !table->GetNotice().empty(); }));
    EXPECT_EQ(table->GetNotice(), "table.json: " + limit + " (the old table is kept)");
    EXPECT_NE(limit.find("framebuffer objects"), std::string::npos) << limit;
    EXPECT_EQ(table->GetReloadCount(), 0);
    EXPECT_FALSE(table->IsReloading()) << "nothing of it is loaded";
    EXPECT_EQ(table->GetLayerCount(), 3u);
    ExpectScreen({0, 1, 2});

    NewManifest(Manifest(Constants({0, 1, 2, 3})));
    ASSERT_TRUE(RunUntilReloads(1)) << table->GetNotice();
    EXPECT_EQ(table->GetNotice(), "");
    ExpectScreen({0, 1, 2, 3});
}

// The scene's side: the program's layer with a table, its sliders laid out again after a
// changed manifest, the sliders of the layers that remain the same controls at their values.
class TableLayersSceneGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCDirector::purgeSharedDirector();
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
    }
    void TearDown() override {
        ForgetRunTable();
        PurgeEngine();
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
    }
    engine_test::TemporaryFolder dataHome{"velorin_table_layers_scene_test"};
    engine_test::ScopedEnvironment dataHomeVariable{engine_test::USER_DATA_VARIABLE, dataHome.path};
    lighting_test::TableFolder folder;
};

TEST_F(TableLayersSceneGLTest, SlidersOfRemainingLayersKeepTheirValuesAndAreLaidOutAgain) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    ASSERT_NE(assetRoot, nullptr);
    const char SLIDER[] = R"("kind": "slider", "gain": 1.0, "start": 0.5)";
    lighting_test::WriteText(folder / "table.json",
                             Manifest({{"a", 0, SLIDER}, {"b", 1, SLIDER}, {"c", 2, SLIDER}}));
    for (int i = 0; i < 4; ++i) {
        lighting_test::WriteTableMap(folder / ("map_" + std::to_string(i) + ".exr"), i, MAP_WIDTH,
                                     MAP_HEIGHT);
    }
    RUN_TABLE run;
    std::vector<std::string> problems;
    ASSERT_TRUE(CheckTable(folder.path, &run, &problems)) << ::testing::PrintToString(problems);
    UseRunTable(run);

    CCEGLView* view = CCEGLView::sharedOpenGLView();
    ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
    view->setFrameSize(1280, 720);
    view->setDesignResolutionSize(1280, 720, kResolutionShowAll);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(view);
    director->setContentScaleFactor(1.0f);
    CCFileUtils::sharedFileUtils()->setResourceRoot(assetRoot);
    CCFileUtils::sharedFileUtils()->addSearchPath("720");
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    TABLE_LIGHTING* table = layer->getTable();
    ASSERT_NE(table, nullptr);
    std::vector<CCControlSlider*> before;
    std::vector<CCPoint> places;
    for (std::size_t i = 0; i < 3; ++i) {
        CCControlSlider* slider = table->GetSlider(i);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getParent(), layer);
        slider->retain();  // to see it leave the layer
        before.push_back(slider);
        places.push_back(slider->getPosition());
    }
    before[1]->setValue(0.9f);
    before[2]->setValue(0.2f);
    layer->update(0.0f);

    // "a" gone, a new slider "d" at the end: "b" and "c" move to the first two places.
    lighting_test::WriteText(folder / ".incoming",
                             Manifest({{"b", 1, SLIDER}, {"c", 2, SLIDER}, {"d", 3, SLIDER}}));
    fs::rename(folder / ".incoming", folder / "table.json");
    const auto end = std::chrono::steady_clock::now() + WAIT_BOUND;
    while (table->GetReloadCount() == 0 && std::chrono::steady_clock::now() < end) {
        layer->update(0.0f);
        usleep(5000);
    }
    ASSERT_EQ(table->GetReloadCount(), 1) << table->GetNotice();
    EXPECT_EQ(before[0]->getParent(), nullptr) << "the removed layer's slider left the scene";
    EXPECT_EQ(table->GetSlider(0), before[1]);
    EXPECT_EQ(table->GetSlider(1), before[2]);
    EXPECT_FLOAT_EQ(before[1]->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(before[2]->getValue(), 0.2f);
    CCControlSlider* added = table->GetSlider(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getParent(), layer);
    EXPECT_FLOAT_EQ(added->getValue(), 0.5f);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(table->GetSlider(i)->getPosition().x, places[i].x) << "slider " << i;
        EXPECT_FLOAT_EQ(table->GetSlider(i)->getPosition().y, places[i].y) << "slider " << i;
        EXPECT_FLOAT_EQ(table->GetSlider(i)->getScale(), before[0]->getScale());
    }
    EXPECT_FLOAT_EQ(table->GetMixer()->GetIntensity(0), 0.81f);
    EXPECT_FLOAT_EQ(table->GetMixer()->GetIntensity(2), 0.25f);
    // The new slider is the table's: moving it changes its layer.
    added->setValue(1.0f);
    layer->update(0.0f);
    EXPECT_FLOAT_EQ(table->GetMixer()->GetIntensity(2), 1.0f);

    for (CCControlSlider* slider : before) {
        slider->release();
    }
    CCHttpClient::destroyInstance();
    layer->release();
}
