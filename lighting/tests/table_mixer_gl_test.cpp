// A table's maps loaded and mixed by the table mixer in the engine's window under Xvfb: the
// screen against gamma(clamp(sum of intensity x map)) per pixel for tables within one pass and
// beyond the driver's texture units (the additive passes), maps failing their decode, and the
// table's levels, sliders and flashers turned into intensities.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "LightingTestSupport.h"
#include "MixerScreenCheck.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/TableRun.h"
#include "lighting/testing/TableFixtures.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

constexpr int WINDOW_SIZE = 64;
constexpr int MAP_WIDTH = 12;
constexpr int MAP_HEIGHT = 10;

class TableMixerGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = lighting_test::OpenTestWindow(WINDOW_SIZE, WINDOW_SIZE);
        ASSERT_NE(view, nullptr) << CCEGLView::lastCreationError();
        folder = (fs::temp_directory_path() / ("velorin-table-gl-" + std::to_string(::getpid())))
                     .string();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A table of `layers` layers (the first `sliders` sliders, the last `flashers` flashers),
    // checked as the program checks it.
    RUN_TABLE MakeTable(int layers, int sliders = 0, int flashers = 0) {
        lighting_test::WriteText(folder + "/table.json",
                                 lighting_test::ConstantTableManifest(layers, sliders, flashers));
        for (int i = 0; i < layers; ++i) {
            lighting_test::WriteTableMap(folder + "/map_" + std::to_string(i) + ".exr", i,
                                         MAP_WIDTH, MAP_HEIGHT);
        }
        RUN_TABLE table;
        std::vector<std::string> problems;
        EXPECT_TRUE(CheckTable(folder, &table, &problems)) << ::testing::PrintToString(problems);
        return table;
    }

    // Draws the mixer at one texel per pixel with its bottom-left corner at (0, 0) and compares
    // every texel with the formula, within 1/255.
    void ExpectFormula(TABLE_MIXER* mixer, const std::vector<float>& intensities) {
        for (std::size_t i = 0; i < intensities.size(); ++i) {
            mixer->SetIntensity(i, intensities[i]);
        }
        lighting_test::ExpectMixerScreen(mixer, MAP_WIDTH, MAP_HEIGHT, [&](int x, int y, int c) {
            return lighting_test::ExpectedByte(intensities, x, y, c);
        });
    }

    CCEGLView* view = nullptr;
    std::string folder;
};

std::vector<float> Levels(int layers, float value) {
    return std::vector<float>(static_cast<std::size_t>(layers), value);
}

}  // namespace

TEST_F(TableMixerGLTest, SixteenLayersMixByTheFormulaInOnePass) {
    ASSERT_GE(TABLE_MIXER::LayersPerPass(), 16) << "the driver mixes fewer than 16 in one pass";
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = TABLE_LIGHTING::Load(MakeTable(16), &problems);
    ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
    TABLE_MIXER* mixer = table->GetMixer();
    ASSERT_EQ(mixer->GetLayerCount(), 16u);
    std::vector<float> mixed = Levels(16, 0.0f);
    mixed[0] = 1.0f;
    mixed[5] = 2.5f;
    mixed[15] = 0.75f;
    std::vector<float> ramp;
    for (int i = 0; i < 16; ++i) {
        ramp.push_back(0.125f * static_cast<float>(i % 5));
    }
    const std::vector<std::vector<float>> settings = {
        Levels(16, 1.0f),   // every layer at full
        Levels(16, 0.25f),  // dim
        Levels(16, 0.0f),   // all dark: black
        mixed,              // three layers, the others dropped out
        ramp,               // every weight different
        Levels(16, 20.0f),  // over range: saturates
    };
    for (std::size_t s = 0; s < settings.size(); ++s) {
        SCOPED_TRACE("setting " + std::to_string(s));
        ExpectFormula(mixer, settings[s]);
        EXPECT_EQ(mixer->GetLastPassCount(), 1);
    }
    table->release();
}

TEST_F(TableMixerGLTest, LayersBeyondTheTextureUnitsAddUpInHalfFloatPasses) {
    const int perPass = TABLE_MIXER::LayersPerPass();
    const int layers = perPass * 2 + 3;  // two full passes and a short one
    std::string problem;
    ASSERT_TRUE(TABLE_MIXER::DriverCanMix(static_cast<std::size_t>(layers), &problem)) << problem;
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = TABLE_LIGHTING::Load(MakeTable(layers), &problems);
    ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
    TABLE_MIXER* mixer = table->GetMixer();
    std::vector<float> spread;
    for (int i = 0; i < layers; ++i) {
        spread.push_back(i % 3 == 0 ? 0.0f : 0.02f * static_cast<float>(i % 7));
    }
    const std::vector<std::vector<float>> settings = {Levels(layers, 0.1f), spread,
                                                      Levels(layers, 1.0f)};
    for (std::size_t s = 0; s < settings.size(); ++s) {
        SCOPED_TRACE("setting " + std::to_string(s));
        ExpectFormula(mixer, settings[s]);
    }
    // The spread drops a third of the layers: still more than one pass.
    EXPECT_EQ(mixer->GetLastPassCount(), 4);  // three additive passes and the last one
    // Few enough lit layers fit one pass again.
    std::vector<float> few = Levels(layers, 0.0f);
    few[1] = 1.0f;
    few[static_cast<std::size_t>(layers) - 1] = 2.0f;
    ExpectFormula(mixer, few);
    EXPECT_EQ(mixer->GetLastPassCount(), 1);
    // The window's viewport is the window's again.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], WINDOW_SIZE);
    table->release();
}

TEST_F(TableMixerGLTest, AMapFailingItsDecodeRefusesTheWholeTable) {
    RUN_TABLE table = MakeTable(3);
    // Cut after the header check: the header is sound, the pixels are not there.
    const std::string path = folder + "/map_1.exr";
    const auto size = fs::file_size(path);
    fs::resize_file(path, size - size / 3);
    std::vector<std::string> problems;
    EXPECT_EQ(TABLE_LIGHTING::Load(table, &problems), nullptr);
    // Named by its full path as the system writes it (backslashes on Windows).
    EXPECT_EQ(problems, std::vector<std::string>{TableFullPath(path) +
                                                 ": is damaged (its pixels cannot be read)"});
}

TEST_F(TableMixerGLTest, LevelsSlidersAndFlashersBecomeIntensities) {
    // Layers 0 and 1 sliders, 2 a constant, 3 and 4 flashers (keys 'b' and 'a', left region).
    std::vector<std::string> problems;
    TABLE_LIGHTING* table = TABLE_LIGHTING::Load(MakeTable(5, 2, 2), &problems);
    ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
    TABLE_MIXER* mixer = table->GetMixer();
    EXPECT_EQ(table->SliderLayers(), (std::vector<std::size_t>{0, 1}));
    table->Update(0.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(0), 0.25f);  // start 0.5, squared
    EXPECT_FLOAT_EQ(mixer->GetIntensity(2), 1.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 0.0f);
    const float frame = 0.016666668f;
    table->PressKey('A');  // fires the flasher with key 'a', layer 4
    table->Update(frame);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 0.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(4), 0.5f);
    table->Press(10.0f, 300.0f);  // the left third fires both
    table->Update(frame);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 0.5f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(4), 1.0f);
    table->Press(250.0f, 300.0f);  // the right third: neither
    table->Update(frame);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 1.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(4), 1.0f);  // past full: switched off
    table->Update(frame);
    table->Update(frame);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 0.75f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(4), 0.5f);
    PressTableKey('b');  // through the window hook's path: layer 3 rises again
    table->Update(frame);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(3), 1.0f);
    EXPECT_FLOAT_EQ(mixer->GetIntensity(4), 0.25f);
    EXPECT_EQ(table->FiringLines(),
              (std::vector<std::string>{"Flasher \"layer 3\": key b, regions left",
                                        "Flasher \"layer 4\": key a, regions left"}));
    table->release();
    PressTableKey('a');  // no table: nothing happens
}

TEST(TableDemoFolderGLTest, TheDemosFourMapsInAFolderMixAsTheDemo) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    ASSERT_NE(assetRoot, nullptr);
    const int width = 1920, height = 1080;
    ASSERT_NE(lighting_test::OpenTestWindow(width, height), nullptr)
        << CCEGLView::lastCreationError();
    // The generated 1080 maps in a folder of their own, without a manifest.
    const std::string folder =
        (fs::temp_directory_path() / ("velorin-table-demo-" + std::to_string(::getpid()))).string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    const char* const names[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
    for (const char* name : names) {
        fs::copy_file(fs::path(assetRoot) / "1080" / name, fs::path(folder) / name);
    }
    RUN_TABLE run;
    std::vector<std::string> problems;
    ASSERT_TRUE(CheckTable(folder, &run, &problems)) << ::testing::PrintToString(problems);
    TABLE_LIGHTING* table = TABLE_LIGHTING::Load(run, &problems);
    ASSERT_NE(table, nullptr) << ::testing::PrintToString(problems);
    TABLE_MIXER* tableMixer = table->GetMixer();
    table->Update(0.0f);
    // The demo's start intensities: 2.5 x 0.5^2 and 5 x 0.5^2, flashers dark.
    const std::vector<float> start = {0.625f, 1.25f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tableMixer->GetIntensity(i), start[i]) << i;
    }
    // Presses by thirds fire the flashers as the demo's do.
    struct Press {
        float x;
        bool first, second;
    };
    for (const Press& press : {Press{0.2f, true, false}, Press{0.5f, true, true},
                               Press{0.9f, false, true}, Press{1.0f / 3.0f, true, true}}) {
        SCOPED_TRACE(press.x);
        TABLE_LIGHTING* fresh = TABLE_LIGHTING::Load(run, &problems);
        ASSERT_NE(fresh, nullptr);
        fresh->Press(press.x * width, static_cast<float>(width));
        fresh->Update(0.016666668f);
        EXPECT_EQ(fresh->GetLevel(2) > 0.0f, press.first);
        EXPECT_EQ(fresh->GetLevel(3) > 0.0f, press.second);
        fresh->release();
    }

    // The demo's mixer over the same maps at the same levels, then the table's: the same picture.
    std::vector<CCTexture2D*> textures;
    for (const char* name : names) {
        textures.push_back(LoadHdrTexture((fs::path(folder) / name).string().c_str(),
                                          kCCTexture2DPixelFormat_RGB16F));
        ASSERT_NE(textures.back(), nullptr) << name;
    }
    MIXER_SPRITE* demo = new MIXER_SPRITE(textures[0]);
    for (std::size_t i = 1; i < 4; ++i) {
        demo->AddTexture(textures[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        demo->SetIntensity(textures[i], start[i]);
    }
    const CCPoint centre(width / 2.0f, height / 2.0f);
    demo->DisableSmoothScaling();
    demo->setPosition(centre);
    tableMixer->DisableSmoothScaling();
    tableMixer->setPosition(centre);
    lighting_test::ClearWindow(0, 0, 0, 1);
    lighting_test::DrawNode(demo);
    const std::vector<unsigned char> demoPixels = lighting_test::ReadPixels(0, 0, width, height);
    lighting_test::ClearWindow(0, 0, 0, 1);
    lighting_test::DrawNode(tableMixer);
    const std::vector<unsigned char> tablePixels = lighting_test::ReadPixels(0, 0, width, height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < demoPixels.size(); ++i) {
        differing += std::abs(int(demoPixels[i]) - int(tablePixels[i])) > 1;
    }
    EXPECT_EQ(differing, 0u) << "of " << demoPixels.size() << " channel values";
    demo->release();
    for (CCTexture2D* texture : textures) {
        texture->release();
    }
    table->release();
    fs::remove_all(folder);
}
