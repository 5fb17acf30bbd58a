// A table's rules from its manifest: the contract's keys and defaults, every problem named with
// the file and the reason, hostile manifests refused small, and the demo's folder without one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lighting/SceneRules.h"
#include "lighting/TableManifest.h"

namespace fs = std::filesystem;
using Kind = TABLE_LAYER_RULE::Kind;

namespace {

// Checks how a table's manifest becomes layer rules, or a list of problems when it can't. One
// group of tests hands JSON text straight to ParseTableManifest with a made-up path, which serves
// as the prefix expected on each message. The other group builds a real temporary folder per test
// and calls ReadTableManifest, which looks for table.json there and otherwise recognises the
// demo's four maps by name. Both calls return success and fill a manifest and a problem list, and
// the failure tests compare that list as a whole. The wording and order of messages are therefore
// part of what is held fixed.
const char PATH[] = "/tables/mine/table.json";

// The layers come in pairs of one kind: the first sets its optional keys, the second leaves them
// out, so explicit values and defaults are both checked. The explicit values differ from the
// defaults where that matters, such as squared false against a default of true.
TEST(TableManifestTest, TheContractsExampleReadsWithItsValuesAndDefaults) {
    const std::string text = R"({
      "name": "My table",
      "gamma": 0.5,
      "layers": [
        {"name": "env", "file": "env.exr", "kind": "slider", "gain": 2.5, "start": 0.25, "squared": false},
        {"name": "gi", "file": "maps/gi.exr", "kind": "slider"},
        {"name": "bumper 1", "file": "bumper_1.exr", "kind": "constant", "gain": 1.0, "level": 0.75},
        {"name": "bumper 2", "file": "bumper_2.exr", "kind": "constant"},
        {"name": "left flasher", "file": "flasher_1.exr", "kind": "flasher", "gain": 5.0,
         "regions": ["left", "middle"], "key": "A", "rise": 0.125, "fall": 0.0625},
        {"name": "key flasher", "file": "flasher_2.exr", "kind": "flasher", "key": "7"}
      ]
    })";
    // ASSERT is used for the result and the layer count because the checks below index the layers;
    // going on after a failed parse would read past the end of the vector.
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    ASSERT_TRUE(ParseTableManifest(text, PATH, &manifest, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(manifest.name, "My table");
    EXPECT_FLOAT_EQ(manifest.gamma, 0.5f);
    ASSERT_EQ(manifest.layers.size(), 6u);

    const TABLE_LAYER_RULE& env = manifest.layers[0];
    EXPECT_EQ(env.kind, Kind::Slider);
    EXPECT_EQ(env.file, "env.exr");
    EXPECT_FLOAT_EQ(env.gain, 2.5f);
    EXPECT_FLOAT_EQ(env.start, 0.25f);
    EXPECT_FALSE(env.squared);

    // This layer gives just name, file and kind, so gain, start and squared show their defaults.
    // Its file also shows that a subfolder is accepted as long as the path stays inside the
    // table's folder.
    const TABLE_LAYER_RULE& gi = manifest.layers[1];
    EXPECT_EQ(gi.file, "maps/gi.exr");
    EXPECT_FLOAT_EQ(gi.gain, 1.0f);
    // The default is compared with the shared constant and not a number, so tuning that constant
    // needs no change here; the default gain of 1.0 above is fixed by value.
    EXPECT_FLOAT_EQ(gi.start, INITIAL_SLIDER_VALUE);
    EXPECT_TRUE(gi.squared);

    EXPECT_EQ(manifest.layers[2].kind, Kind::Constant);
    EXPECT_FLOAT_EQ(manifest.layers[2].level, 0.75f);
    EXPECT_FLOAT_EQ(manifest.layers[3].level, 1.0f);

    // The regions list turns into three separate flags, and a region that is not listed stays
    // false: "left" and "middle" set two and leave regionRight off.
    const TABLE_LAYER_RULE& left = manifest.layers[4];
    EXPECT_EQ(left.kind, Kind::Flasher);
    EXPECT_TRUE(left.regionLeft);
    EXPECT_TRUE(left.regionMiddle);
    EXPECT_FALSE(left.regionRight);
    // The manifest says "A" and the rule holds 'a', so letters are stored in lower case and
    // whoever compares a pressed key must use the lower-case form.
    EXPECT_EQ(left.key, 'a');
    EXPECT_FLOAT_EQ(left.rise, 0.125f);
    EXPECT_FLOAT_EQ(left.fall, 0.0625f);

    const TABLE_LAYER_RULE& keyOnly = manifest.layers[5];
    EXPECT_EQ(keyOnly.key, '7');
    // A key alone is enough to fire a flasher, so no region may be switched on by default. The
    // broken cases below hold the other side: a flasher with neither regions nor key is refused.
    EXPECT_FALSE(keyOnly.regionLeft || keyOnly.regionMiddle || keyOnly.regionRight);
    EXPECT_FLOAT_EQ(keyOnly.rise, RISE_PER_FRAME);
    EXPECT_FLOAT_EQ(keyOnly.fall, FALL_PER_FRAME);
}

// The smallest manifest that is accepted: one layer with name, file and kind. A missing table name
// gives an empty string and no problem, while a missing layer name is a problem.
TEST(TableManifestTest, GammaDefaultsAndNameIsOptional) {
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    ASSERT_TRUE(
        ParseTableManifest(R"({"layers": [{"name": "a", "file": "a.exr", "kind": "constant"}]})",
                           PATH, &manifest, &problems));
    EXPECT_FLOAT_EQ(manifest.gamma, 0.45f);
    EXPECT_EQ(manifest.name, "");
}

// One refused manifest: a label for the failure output, the text to parse and the messages it must
// give. The text is a std::string because some inputs are built at run time and reach a megabyte.
struct Broken {
    const char* name;
    std::string text;
    std::vector<std::string> problems;  // each whole line, in order
};

// Wraps extra fields in a manifest with one layer named 'a', so a case spells out just the part
// that is wrong. The fixed part ends in a comma, so fields must hold at least one key, or the text
// becomes a syntax error. For example "kind": "strobe" gives {"layers": [{"name": "a", "file":
// "a.exr", "kind": "strobe"}]}.
std::string layerWith(const std::string& fields) {
    return R"({"layers": [{"name": "a", "file": "a.exr", )" + fields + "}]}";
}

// Layers are numbered from 1 in the messages, and the name follows in brackets once it is known:
// "layer 1 ('a')". Problems in separate layers or keys add up in one list, while a text that can't
// be parsed, or a limit that is passed, gives a single message.
TEST(TableManifestTest, EveryProblemIsNamedWithTheFileAndTheReason) {
    const std::string P = std::string(PATH) + ": ";
    // 200,000 bytes in all, which is below the 1024 KiB limit, so it is the depth check that must
    // answer and not the size check. The nesting has to be refused without recursing 100,000
    // levels, which could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 257 empty layers, one more than the 256 allowed. Each would lack a name, a file and a kind,
    // yet one message is expected, so the count has to be checked before the layers are looked at.
    std::string manyLayers = R"({"layers": [)";
    for (int i = 0; i < 257; ++i) {
        // The comma goes before each element but the first, because JSON allows none after the
        // last.
        manyLayers += std::string(i ? "," : "") + "{}";
    }
    manyLayers += "]}";
    // Positions count from 1: in the syntax case the third line is four spaces, then {"name":
    // "a",} with its closing brace at column 18. The two huge numbers fail at different stages:
    // 1e999 does not fit a double, so reading itself fails, while 1e308 does fit and is caught by
    // the range of 'gain', though it would be too large for a float. The 1000-character name must
    // not show up as a problem or inside another message.
    const Broken cases[] = {
        {"syntax",
         "{\n  \"layers\": [\n    {\"name\": \"a\",}\n  ]\n}",
         {P +
          "syntax error at line 3, column 18: syntax error while parsing object key - unexpected "
          "'}'; expected string literal"}},
        {"NaN as a number",
         "{\"gamma\": NaN}",
         {P + "syntax error at line 1, column 11: syntax error while parsing value - invalid "
              "literal; last read: '\"gamma\": N'"}},
        {"empty",
         "",
         {P + "syntax error at line 1, column 1: syntax error while parsing value - "
              "unexpected end of input; expected '[', '{', or a literal"}},
        {"deep nesting", deep, {P + "nested deeper than 6 levels"}},
        {"too large",
         std::string(TABLE_MANIFEST_MAX_BYTES + 1, ' '),
         {P + "larger than 1024 KiB; a manifest is a few lines of text"}},
        {"not an object", "[1, 2]", {P + "must be an object with a 'layers' list"}},
        {"no layers", "{}", {P + "needs a 'layers' list with at least one layer"}},
        {"no layer in the list",
         R"({"layers": []})",
         {P + "needs a 'layers' list with at least one layer"}},
        {"too many layers", manyLayers, {P + "has 257 layers; at most 256 are shown"}},
        {"unknown top key",
         R"({"layers": [{"name": "a", "file": "a.exr", "kind": "constant"}], "colour": 1})",
         {P + "unknown key 'colour'"}},
        {"huge gamma",
         R"({"gamma": 1e999, "layers": [{"name": "a", "file": "a.exr", "kind": "constant"}]})",
         {P + "cannot be read: number overflow parsing '1e999'"}},
        {"gamma too large",
         R"({"gamma": 11, "layers": [{"name": "a", "file": "a.exr", "kind": "constant"}]})",
         {P + "'gamma' must be from 0.01 to 10"}},
        {"layer not an object", R"({"layers": [3]})", {P + "layer 1: must be an object"}},
        {"no name, file, kind",
         R"({"layers": [{}]})",
         {P + "layer 1: needs a 'name'", P + "layer 1: needs a 'file'",
          P + "layer 1: needs a 'kind' (slider, constant or flasher)"}},
        {"unknown kind",
         layerWith(R"("kind": "strobe")"),
         {P + "layer 1 ('a'): unknown kind 'strobe' (slider, constant or flasher)"}},
        {"unknown layer key",
         layerWith(R"("kind": "slider", "colour": "red")"),
         {P + "layer 1 ('a'): unknown key 'colour'"}},
        {"key of another kind",
         layerWith(R"("kind": "constant", "start": 0.5)"),
         {P + "layer 1 ('a'): unknown key 'start'"}},
        {"start above 1",
         layerWith(R"("kind": "slider", "start": 1.5)"),
         {P + "layer 1 ('a'): 'start' must be from 0 to 1"}},
        {"start below 0",
         layerWith(R"("kind": "slider", "start": -0.1)"),
         {P + "layer 1 ('a'): 'start' must be from 0 to 1"}},
        {"start as text",
         layerWith(R"("kind": "slider", "start": "half")"),
         {P + "layer 1 ('a'): 'start' must be a number"}},
        {"squared as text",
         layerWith(R"("kind": "slider", "squared": "yes")"),
         {P + "layer 1 ('a'): 'squared' must be true or false"}},
        {"negative gain",
         layerWith(R"("kind": "constant", "gain": -1)"),
         {P + "layer 1 ('a'): 'gain' must be from 0 to 1000"}},
        {"huge gain",
         layerWith(R"("kind": "constant", "gain": 1e308)"),
         {P + "layer 1 ('a'): 'gain' must be from 0 to 1000"}},
        {"level above 1",
         layerWith(R"("kind": "constant", "level": 2)"),
         {P + "layer 1 ('a'): 'level' must be from 0 to 1"}},
        {"flasher without a way to fire",
         layerWith(R"("kind": "flasher")"),
         {P + "layer 1 ('a'): a flasher needs 'regions' or a 'key' to fire it"}},
        {"unknown region",
         layerWith(R"("kind": "flasher", "regions": ["top"])"),
         {P + "layer 1 ('a'): 'regions' holds 'top'; only \"left\", \"middle\" and \"right\" are "
              "regions"}},
        {"region twice",
         layerWith(R"("kind": "flasher", "regions": ["left", "left"])"),
         {P + "layer 1 ('a'): 'regions' names 'left' twice"}},
        {"regions not a list",
         layerWith(R"("kind": "flasher", "regions": "left")"),
         {P + "layer 1 ('a'): 'regions' must be a list of \"left\", \"middle\", \"right\""}},
        {"long key",
         layerWith(R"("kind": "flasher", "key": "ab")"),
         {P + "layer 1 ('a'): 'key' must be a single letter or digit, not 'ab'"}},
        {"punctuation key",
         layerWith(R"("kind": "flasher", "key": " ")"),
         {P + "layer 1 ('a'): 'key' must be a single letter or digit, not ' '"}},
        {"rise zero",
         layerWith(R"("kind": "flasher", "key": "a", "rise": 0)"),
         {P + "layer 1 ('a'): 'rise' must be from 0.001 to 1"}},
        {"file outside",
         R"({"layers": [{"name": "a", "file": "../a.exr", "kind": "constant"}]})",
         {P + "layer 1 ('a'): 'file' must be a path inside the table's folder (no empty, '.' or "
              "'..' parts)"}},
        {"absolute file",
         R"({"layers": [{"name": "a", "file": "/etc/a.exr", "kind": "constant"}]})",
         {P + "layer 1 ('a'): 'file' must be a path inside the table's folder, with '/' between "
              "folders"}},
        {"duplicate names",
         R"({"layers": [{"name": "a", "file": "a.exr", "kind": "constant"},
                        {"name": "a", "file": "b.exr", "kind": "constant"}]})",
         {P + "layer 2: the name 'a' is used by an earlier layer"}},
        {"every problem, not the first",
         R"({"layers": [{"name": "a", "file": "a.exr", "kind": "slider", "start": 2},
                        {"name": "b", "file": "b.exr", "kind": "lamp"}]})",
         {P + "layer 1 ('a'): 'start' must be from 0 to 1",
          P + "layer 2 ('b'): unknown kind 'lamp' (slider, constant or flasher)"}},
        {"long string",
         "{\"name\": \"" + std::string(1000, 'x') + "\", \"bogus\": 1, \"layers\": []}",
         {P + "unknown key 'bogus'", P + "needs a 'layers' list with at least one layer"}},
    };
    // Each case gets a fresh manifest and list, so nothing carries over from the one before.
    // Comparing whole vectors makes a missing, extra or reordered message fail, and the trace
    // names the case in the output.
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        TABLE_MANIFEST manifest;
        std::vector<std::string> problems;
        EXPECT_FALSE(ParseTableManifest(c.text, PATH, &manifest, &problems));
        EXPECT_EQ(problems, c.problems);
    }
}

// Gives each test an empty folder of its own and removes it afterwards, so tests running at the
// same time do not see each other's files.
class TableFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own under the system's temporary folder, on every system.
        std::random_device random;
        // create_directory returns false when the name is already taken, and the loop then draws
        // another number; it never adopts an existing folder, which TearDown would delete with its
        // contents.
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("table-manifest-" + std::to_string(random()));
            if (fs::create_directory(candidate)) {
                // The generic form has forward slashes on every system, so the paths built here
                // with "/" can match those in the messages.
                folder = candidate.generic_string();
            }
        }
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }
    // Replaces a file of the same name. Binary mode keeps the byte count exact on every system,
    // and the temporary stream closes at the end of the statement, so the text is on disk before
    // the next call reads it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string folder;
};

// The maps are written as empty files, so the folder must be recognised by file names alone,
// without decoding an image.
TEST_F(TableFolderTest, TheDemosFourMapsWithoutAManifestAreTheDemoTable) {
    for (const char* name : {"env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr"}) {
        write(name, "");
    }
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    ASSERT_TRUE(ReadTableManifest(folder, &manifest, &problems));
    ASSERT_EQ(manifest.layers.size(), 4u);
    EXPECT_FLOAT_EQ(manifest.gamma, 0.45f);
    const float gains[4] = {ENV_GAIN, GI_GAIN, FLASHER_GAIN, FLASHER_GAIN};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(manifest.layers[i].gain, gains[i]) << i;
    }
    EXPECT_EQ(manifest.layers[0].file, "env.exr");
    EXPECT_EQ(manifest.layers[0].kind, Kind::Slider);
    EXPECT_FLOAT_EQ(manifest.layers[0].start, INITIAL_SLIDER_VALUE);
    EXPECT_TRUE(manifest.layers[0].squared);
    EXPECT_EQ(manifest.layers[1].kind, Kind::Slider);
    EXPECT_EQ(manifest.layers[2].kind, Kind::Flasher);
    // The two flashers share the middle region: the first covers left and middle, the second
    // middle and right.
    EXPECT_TRUE(manifest.layers[2].regionLeft && manifest.layers[2].regionMiddle &&
                !manifest.layers[2].regionRight);
    EXPECT_TRUE(!manifest.layers[3].regionLeft && manifest.layers[3].regionMiddle &&
                manifest.layers[3].regionRight);
    EXPECT_EQ(manifest.layers[3].file, "flasher_2.exr");
}

// Two of the four maps are present, and the message lists just the two that are not. It begins
// with the folder, since there is no manifest file to name.
TEST_F(TableFolderTest, AFolderWithoutManifestOrDemoMapsNamesWhatIsMissing) {
    write("env.exr", "");
    write("gi.exr", "");
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    EXPECT_FALSE(ReadTableManifest(folder, &manifest, &problems));
    EXPECT_EQ(problems, std::vector<std::string>{folder + ": no table.json, and not the demo's "
                                                          "four maps (missing flasher_1.exr, "
                                                          "flasher_2.exr)"});
}

TEST_F(TableFolderTest, TheManifestIsReadFromTheFolderAndBoundedInSize) {
    write("table.json", R"({"layers": [{"name": "a", "file": "a.exr", "kind": "constant"}]})");
    TABLE_MANIFEST manifest;
    std::vector<std::string> problems;
    EXPECT_TRUE(ReadTableManifest(folder, &manifest, &problems));
    EXPECT_EQ(manifest.layers.size(), 1u);

    // Overwrites the valid manifest with spaces at ten times the limit. The message is the same as
    // the parser's for a text one byte too long, here with the real path in front.
    write("table.json", std::string(TABLE_MANIFEST_MAX_BYTES * 10, ' '));
    // Emptied so that the comparison sees just the messages of the next call; the list is shared
    // by the three reads in this test.
    problems.clear();
    EXPECT_FALSE(ReadTableManifest(folder, &manifest, &problems));
    EXPECT_EQ(problems,
              std::vector<std::string>{folder + "/table.json: larger than 1024 KiB; a manifest "
                                                "is a few lines of text"});

    // The file has to go first, because a directory can't be created under a name that a file
    // holds.
    fs::remove(folder + "/table.json");
    fs::create_directory(folder + "/table.json");
    problems.clear();
    // Something named table.json that is not a file counts as a broken manifest. It must not be
    // taken for a folder without one, which would give the message about the demo's maps.
    EXPECT_FALSE(ReadTableManifest(folder, &manifest, &problems));
    EXPECT_EQ(problems, std::vector<std::string>{folder + "/table.json: not a regular file"});
}

}  // namespace
