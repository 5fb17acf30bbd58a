// A table's checks before anything is shown: the folder, the manifest and each map's header,
// every problem named with the file's full path; good tables of 1 to 64 layers; the manifest-less
// folder of the demo's four maps; the slider rule and the flasher ramp of a table.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lighting/SceneRules.h"
#include "lighting/SliderGeometry.h"
#include "lighting/TableRun.h"
#include "lighting/testing/TableFixtures.h"

namespace fs = std::filesystem;
using lighting_test::TableFolder;
using lighting_test::WriteMap;
using lighting_test::WriteTableMap;
using lighting_test::WriteText;

namespace {

// Builds a table that passes every check: the manifest plus maps map_0.exr to map_(layers-1).exr,
// all of one size. The broken cases start from this and then spoil one piece, so the expected
// problems come from the spoiling alone. The file names here must stay those the manifest lists.
void WriteConstantTable(const TableFolder& folder, int layers, int width = 8, int height = 8) {
    WriteText(folder / "table.json", lighting_test::ConstantTableManifest(layers));
    for (int i = 0; i < layers; ++i) {
        WriteTableMap(folder / ("map_" + std::to_string(i) + ".exr"), i, width, height);
    }
}

}  // namespace

TEST(TableRunTest, NamesEveryProblemOfABrokenTable) {
    struct Case {
        const char* name;
        // Runs on a fresh, empty folder in each case, so it must write all that the case needs.
        std::function<void(const TableFolder&)> make;
        // Each problem with "DIR" standing for the table's full path.
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"missing map",
         [](const TableFolder& f) {
             WriteConstantTable(f, 2);
             fs::remove(f / "map_1.exr");
         },
         {"DIR/map_1.exr: no such file"}},
        {"not an OpenEXR file",
         [](const TableFolder& f) {
             WriteConstantTable(f, 2);
             // The file keeps its place and its .exr name, so only its contents can give it away.
             WriteText(f / "map_0.exr", "\x89PNG\r\n\x1a\n not a light map");
         },
         {"DIR/map_0.exr: not an OpenEXR file"}},
        {"empty file",
         [](const TableFolder& f) {
             WriteConstantTable(f, 1);
             WriteText(f / "map_0.exr", "");
         },
         {"DIR/map_0.exr: not an OpenEXR file"}},
        {"damaged header",
         [](const TableFolder& f) {
             WriteConstantTable(f, 1);
             // The length is passed because the text holds zero bytes: built from the pointer
             // alone, the string would end at the first of them and keep 5 bytes instead of 15.
             WriteText(f / "map_0.exr", std::string("\x76\x2f\x31\x01\x02\x00\x00\x00garbage", 15));
         },
         {"DIR/map_0.exr: is damaged (its OpenEXR header cannot be read)"}},
        {"a folder in place of a map",
         [](const TableFolder& f) {
             WriteConstantTable(f, 1);
             // The good map has to go first, since a directory cannot be created under a name a
             // file still holds.
             fs::remove(f / "map_0.exr");
             fs::create_directory(f / "map_0.exr");
         },
         {"DIR/map_0.exr: is not a regular file"}},
        {"none of R, G and B",
         [](const TableFolder& f) {
             WriteConstantTable(f, 2);
             // Written as Y, A but expected in the message as A, Y: the channels found are listed
             // in alphabetical order, not in the order given here.
             WriteMap(f / "map_1.exr", 8, 8, {"Y", "A"}, [](int, int, int) { return 0.5f; });
         },
         {"DIR/map_1.exr: has none of the R, G and B channels (channels found: A, Y)"}},
        {"size differs from the first map",
         [](const TableFolder& f) {
             WriteConstantTable(f, 3);
             // Only the height differs (8x6 against 8x8), so one unequal side is enough to be
             // refused.
             WriteTableMap(f / "map_2.exr", 2, 8, 6);
         },
         {"DIR/map_2.exr: is 8x6, but the table's first map DIR/map_0.exr is 8x8"}},
        {"beyond the size limits",
         [](const TableFolder& f) {
             WriteConstantTable(f, 1);
             // One pixel over the limit on one side; the height of 1 keeps the file small, and
             // with a single layer there is no other map whose size could disagree.
             WriteTableMap(f / "map_0.exr", 0, 16385, 1);
         },
         {"DIR/map_0.exr: is 16385x1, beyond the limit of 16384 pixels a side"}},
        {"every problem listed, in layer order",
         [](const TableFolder& f) {
             // Map 0 stays good because the size check measures the others against it. Maps 1 to 4
             // each get a different fault, which shows that checking goes on past a missing or
             // unreadable map: map 4 is still compared with map 0.
             WriteConstantTable(f, 5);
             fs::remove(f / "map_1.exr");
             WriteText(f / "map_2.exr", "text");
             WriteMap(f / "map_3.exr", 8, 8, {"Z"}, [](int, int, int) { return 0.0f; });
             WriteTableMap(f / "map_4.exr", 4, 4, 8);
         },
         {"DIR/map_1.exr: no such file", "DIR/map_2.exr: not an OpenEXR file",
          "DIR/map_3.exr: has none of the R, G and B channels (channels found: Z)",
          "DIR/map_4.exr: is 4x8, but the table's first map DIR/map_0.exr is 8x8"}},
        {"manifest problems",
         [](const TableFolder& f) {
             // a.exr is never written, yet only the manifest's problem is expected: a bad manifest
             // ends the check before any map is looked for. The message counts layers from 1.
             WriteText(
                 f / "table.json",
                 "{\"layers\": [{\"name\": \"a\", \"file\": \"a.exr\", \"kind\": \"lamp\"}]}");
         },
         {"DIR/table.json: layer 1 ('a'): unknown kind 'lamp' (slider, constant or flasher)"}},
        {"no manifest and not the demo's maps",
         [](const TableFolder& f) { WriteTableMap(f / "env.exr", 0, 8, 8); },
         {"DIR: no table.json, and not the demo's four maps (missing gi.exr, flasher_1.exr, "
          "flasher_2.exr)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFolder folder;
        c.make(folder);
        RUN_TABLE table;
        std::vector<std::string> problems;
        EXPECT_FALSE(CheckTable(folder.path, &table, &problems));
        std::vector<std::string> expected;
        for (std::string line : c.problems) {
            // Loops because a line can hold the folder twice, as the size message does when it
            // names both the map and the first map.
            for (std::size_t at; (at = line.find("DIR")) != std::string::npos;) {
                line.replace(at, 3, folder.path);
            }
            expected.push_back(line);
        }
        // Compares the whole list, so a missing, extra, reworded or reordered problem fails the
        // case.
        EXPECT_EQ(problems, expected);
        // A refused table hands out no map paths, even when some of its maps were good.
        EXPECT_TRUE(table.mapPaths.empty());
    }
}

TEST(TableRunTest, AcceptsGoodTablesOfOneToSixtyFourLayers) {
    for (int layers : {1, 4, 16, 64}) {
        SCOPED_TRACE(std::to_string(layers) + " layers");
        TableFolder folder;
        // Width and height differ so that a swap of the two would show below.
        WriteConstantTable(folder, layers, 6, 4);
        RUN_TABLE table;
        std::vector<std::string> problems;
        // A relative path with a trailing separator names the same folder in full (where one
        // exists: across the drives of Windows there is none, and the full path is given).
        const fs::path relativePath = fs::relative(folder.path);
        const std::string relative =
            (relativePath.empty() ? fs::path(folder.path) : relativePath).generic_string() + "/";
        ASSERT_TRUE(CheckTable(relative, &table, &problems)) << ::testing::PrintToString(problems);
        EXPECT_EQ(table.folder, folder.path);
        // Must stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(table.mapPaths.size(), static_cast<std::size_t>(layers));
        EXPECT_EQ(table.mapPaths.back(), folder / ("map_" + std::to_string(layers - 1) + ".exr"));
        EXPECT_EQ(table.width, 6);
        EXPECT_EQ(table.height, 4);
        EXPECT_EQ(table.manifest.layers.size(), static_cast<std::size_t>(layers));
    }
}

TEST(TableRunTest, AFolderOfTheDemosFourMapsIsTheDemoTable) {
    TableFolder folder;
    // In layer order: the index here is the layer's index in the manifest and in mapPaths, as the
    // checks below rely on.
    const char* const names[4] = {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"};
    for (int i = 0; i < 4; ++i) {
        WriteTableMap(folder / names[i], i, 5, 3);
    }
    RUN_TABLE table;
    std::vector<std::string> problems;
    ASSERT_TRUE(CheckTable(folder.path, &table, &problems)) << ::testing::PrintToString(problems);
    ASSERT_EQ(table.manifest.layers.size(), 4u);
    EXPECT_EQ(table.mapPaths[2], folder / "flasher_1.exr");
    EXPECT_EQ(table.manifest.layers[0].gain, ENV_GAIN);
    EXPECT_EQ(table.manifest.layers[1].gain, GI_GAIN);
    EXPECT_EQ(table.manifest.layers[3].gain, FLASHER_GAIN);
    EXPECT_EQ(table.manifest.gamma, 0.45f);
}

TEST(TableRunTest, SlidersStandInRowsBesideThePlayfield) {
    // The demo's layout at 1920x1080: scale 2/3, the two sliders 50 points apart.
    SLIDER_LAYOUT demo;
    demo.scale = 2.0f / 3.0f;
    demo.envPosition = cc::CCPoint(100.0f / 3.0f, 480.0f);
    demo.giPosition = cc::CCPoint(250.0f / 3.0f, 480.0f);
    const float pitch = (GI_SLIDER_X_BESIDE - ENV_SLIDER_X) * demo.scale;                  // 50
    const float rowDrop = (GI_SLIDER_DROP_BELOW - ENV_SLIDER_DROP) * 600.0f * demo.scale;  // 540
    // Sliders 48 thick (16 each side at this scale); the playfield starts at x = 200: the slider
    // at 183.3 reaches 199.3 and fits, the next at 233.3 would not.
    const std::vector<cc::CCPoint> at = TableSliderPositions(demo, 7, 1.0f, 600.0f, 48.0f, 200.0f);
    // Stops the test unless there are seven, since the loop below indexes the expected list by
    // this count. Seven fills one row of four, at x = 33.3, 83.3, 133.3 and 183.3, and leaves
    // three for a second row at y = 480 - 540 = -60.
    ASSERT_EQ(at.size(), 7u);
    const float x0 = demo.envPosition.x;
    const std::vector<cc::CCPoint> expected = {{x0, 480.0f},
                                               {x0 + pitch, 480.0f},
                                               {x0 + 2 * pitch, 480.0f},
                                               {x0 + 3 * pitch, 480.0f},
                                               {x0, 480.0f - rowDrop},
                                               {x0 + pitch, 480.0f - rowDrop},
                                               {x0 + 2 * pitch, 480.0f - rowDrop}};
    for (std::size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        // The positions come from thirds, which floats cannot hold exactly, hence the tolerance.
        EXPECT_NEAR(at[i].x, expected[i].x, 1e-3);
        EXPECT_NEAR(at[i].y, expected[i].y, 1e-3);
    }
    // Portrait: the second below the first, as in the demo; the rule goes on from there.
    demo.giPosition = cc::CCPoint(x0, 480.0f - rowDrop);
    // With the playfield at x = 0 not even the first slider fits beside it (33.3 + 16 = 49.3), yet
    // each row still takes one. The third therefore lands in the same column, two drops down at
    // 480 - 1080 = -600.
    const std::vector<cc::CCPoint> portrait =
        TableSliderPositions(demo, 3, 1.0f, 600.0f, 48.0f, 0.0f);
    EXPECT_NEAR(portrait[1].y, 480.0f - rowDrop, 1e-3);
    EXPECT_NEAR(portrait[2].x, x0, 1e-3);
    EXPECT_NEAR(portrait[2].y, 480.0f - 2 * rowDrop, 1e-3);
}

TEST(TableRunTest, FlasherRampsAtTheTablesRates) {
    const float frame = 0.016666668f;
    struct Case {
        const char* name;
        // The rates are level change per 1/60 s frame and scale with dt: a rise of 0.5 over a step
        // of two frames gives 0.5 x 2 = 1.0, full level at once.
        float rise, fall, dt;
        // Each list shows full level twice before the fall begins, and ends at 0.
        std::vector<float> levels;  // after each step from a press at rest
    };
    const std::vector<Case> cases = {
        {"the demo's ramp", 0.5f, 0.25f, frame, {0.5f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}},
        {"a slow rise, a fast fall",
         0.25f,
         0.5f,
         frame,
         {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.0f}},
        {"frames of 1/30 s", 0.5f, 0.25f, 2 * frame, {1.0f, 1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FLASHER_RAMP ramp;
        ramp.on = true;
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            // Each step starts from the ramp the last one returned, so an error in one level
            // carries into those after it.
            ramp = FlasherRampStep(ramp, c.rise, c.fall, c.dt);
            EXPECT_NEAR(ramp.level, c.levels[i], 1e-5) << "step " << i;
        }
        // Nothing here releases the press: the ramp itself must have switched off by the time its
        // level is back at 0.
        EXPECT_FALSE(ramp.on);
    }
}
