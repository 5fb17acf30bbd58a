// Reads the sample table the build wrote back, and runs the tool's derived tables, checking the
// maps against the layer table the tool states and the manifests with the JSON library.
#include "sample_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_io.h"
#include "light_maps.h"
#include "tool_test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace assettool;

namespace {

using asset_tool_test::assetDir;
using asset_tool_test::runTool;
using asset_tool_test::ScratchDir;

// Checks the sample table in SAMPLE_TABLE_DIR, and tables the tool derives on request, against the
// layer lists from sampleTableManifest and derivedTableManifest. Manifest text goes through
// expectManifestStates, while the maps are read as float pixels and judged by measures such as
// relativeDifference, inSpots and mixAt. Position ties the data together: layer i of a manifest,
// map i of sampleMaps and entry i of a level list belong to one another, so all three must keep
// the manifest's order. The sample maps are loaded once and shared read-only, which lets the tests
// run in any order.
fs::path sampleDir() {
    return fs::path(SAMPLE_TABLE_DIR);
}

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison needs. A
// file that cannot be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// An absent or empty table.json makes the parser throw, so the calling test fails there instead of
// going on with an empty document.
json readManifest(const fs::path& folder) {
    return json::parse(fileText(folder / "table.json"));
}

struct TempDir : ScratchDir {
    TempDir() : ScratchDir("/tmp/sample_table_test_XXXXXX") {}
};

// Expects three floats in a row, in the order R, G, B. The weights add up to 1, so a grey pixel
// keeps its value: (0.5, 0.5, 0.5) gives 0.5.
float luminance(const float* pixel) {
    return 0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2];
}

// The sample table's maps in the manifest's order.
const std::vector<FloatRgb>& sampleMaps() {
    // Filled on the first call and kept for the whole process, because reading every map again in
    // each test would be slow. If a read throws, the static stays uninitialised and the next
    // caller tries again.
    static const std::vector<FloatRgb> maps = [] {
        std::vector<FloatRgb> read;
        for (const TableLayer& layer : sampleTableManifest().layers) {
            read.push_back(readExr((sampleDir() / layer.file).string()).pixels);
        }
        return read;
    }();
    return maps;
}

// Σ gain × level × map, clamped and raised to the gamma, written out here from the manifest's
// values rather than taken from the tool.
FloatRgb mixAt(const TableManifest& manifest, const std::vector<FloatRgb>& maps,
               const std::vector<double>& levels) {
    // The first map sets the size of the result, so maps must not be empty, all maps must share
    // that size, and levels needs an entry for each of them.
    FloatRgb out;
    out.width = maps[0].width;
    out.height = maps[0].height;
    out.values.assign(maps[0].values.size(), 0.0f);
    for (size_t i = 0; i < out.values.size(); ++i) {
        double sum = 0;
        for (size_t layer = 0; layer < maps.size(); ++layer) {
            sum += manifest.layers[layer].gain * levels[layer] * maps[layer].values[i];
        }
        // The clamp has to come before the power: a negative base with a fractional exponent gives
        // NaN. With one map, gain 2, level 0.5 and value 0.25 sum to 0.25, which a gamma of 0.5
        // raises to 0.5.
        out.values[i] = std::pow(static_cast<float>(std::min(1.0, std::max(0.0, sum))),
                                 static_cast<float>(manifest.gamma));
    }
    return out;
}

std::vector<double> levelsAtStart(const TableManifest& manifest) {
    std::vector<double> levels;
    for (const TableLayer& layer : manifest.layers) {
        if (layer.kind == TableLayerKind::Slider) {
            // A squared slider feeds the mix the square of its position, so a start of 0.5 gives a
            // level of 0.25, while a plain slider would give 0.5.
            levels.push_back(layer.squared ? layer.start * layer.start : layer.start);
        } else if (layer.kind == TableLayerKind::Constant) {
            levels.push_back(layer.level);
        } else {
            levels.push_back(0.0);  // flashers rest dark
        }
    }
    return levels;
}

float meanLuminance(const FloatRgb& image) {
    // Summed in double because a float total over a large map would lose the small values added
    // late. The loop steps over whole pixels, hence the division by a third of the value count.
    double sum = 0;
    for (size_t i = 0; i < image.values.size(); i += 3) {
        sum += luminance(&image.values[i]);
    }
    return static_cast<float>(sum / (image.values.size() / 3));
}

// Whether a map pixel lies within any of the spots (table units: one unit is the map width).
bool inSpots(const std::vector<TableLightSpot>& spots, int x, int y, int width) {
    // Both axes are divided by the width, so a circle in table units stays round on the map, and v
    // on a map half as tall as wide ends near 0.5. The added half takes the pixel's centre: x = 31
    // at width 64 gives 0.492.
    const float u = (x + 0.5f) / width, v = (y + 0.5f) / width;
    for (const TableLightSpot& spot : spots) {
        const float du = u - spot.u, dv = v - spot.v;
        // Comparing squares saves the root. A pixel centre exactly on the rim counts as inside.
        if (du * du + dv * dv <= spot.radius * spot.radius) {
            return true;
        }
    }
    return false;
}

// How much two maps differ: the summed absolute difference over the larger map's sum.
double relativeDifference(const FloatRgb& a, const FloatRgb& b) {
    // The maps must be of equal size, as b is read at a's indices. For {1, 1} against {1, 0} the
    // difference is 1 and the larger sum 2, giving 0.5; equal maps give 0.
    double difference = 0, sumA = 0, sumB = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        difference += std::fabs(a.values[i] - b.values[i]);
        sumA += a.values[i];
        sumB += b.values[i];
    }
    // The small floor keeps two black maps from dividing zero by zero; they come out as 0, which
    // the tests treat as not different.
    return difference / std::max(std::max(sumA, sumB), 1e-9);
}

// These words are compared with the manifest's "kind" values, so they have to change together with
// the writer's spelling.
const char* kindName(TableLayerKind kind) {
    return kind == TableLayerKind::Slider     ? "slider"
           : kind == TableLayerKind::Constant ? "constant"
                                              : "flasher";
}

// The manifest text states every value of the layer table, with the contract's keys only.
void expectManifestStates(const json& document, const TableManifest& manifest) {
    // A failed ASSERT leaves only this helper, and the calling test carries on. A key missing from
    // at() throws instead, which ends the test as a failure.
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document.at("name").get<std::string>(), manifest.name);
    // Numbers are compared exactly, here and below, so the writer has to print enough digits for a
    // double to survive the round trip.
    EXPECT_EQ(document.at("gamma").get<double>(), manifest.gamma);
    std::set<std::string> topKeys;
    for (const auto& item : document.items()) {
        topKeys.insert(item.key());
    }
    // Comparing whole sets catches a surplus top-level key as well as a missing one.
    EXPECT_EQ(topKeys, (std::set<std::string>{"name", "gamma", "layers"}));
    const json& layers = document.at("layers");
    ASSERT_EQ(layers.size(), manifest.layers.size());
    for (size_t i = 0; i < manifest.layers.size(); ++i) {
        const TableLayer& layer = manifest.layers[i];
        const json& entry = layers[i];
        SCOPED_TRACE(layer.name);
        EXPECT_EQ(entry.at("name").get<std::string>(), layer.name);
        EXPECT_EQ(entry.at("file").get<std::string>(), layer.file);
        EXPECT_EQ(entry.at("kind").get<std::string>(), kindName(layer.kind));
        EXPECT_EQ(entry.at("gain").get<double>(), layer.gain);
        std::set<std::string> keys;
        for (const auto& item : entry.items()) {
            keys.insert(item.key());
        }
        // Starts with the keys common to all kinds; each branch below adds those of its own kind,
        // so a slider that carried "level" would fail.
        std::set<std::string> allowed = {"name", "file", "kind", "gain"};
        if (layer.kind == TableLayerKind::Slider) {
            EXPECT_EQ(entry.at("start").get<double>(), layer.start);
            EXPECT_EQ(entry.at("squared").get<bool>(), layer.squared);
            allowed.insert({"start", "squared"});
        } else if (layer.kind == TableLayerKind::Constant) {
            EXPECT_EQ(entry.at("level").get<double>(), layer.level);
            allowed.insert("level");
        } else {
            // The regions and key entries may be left out: value() then supplies an empty default,
            // which must equal what the layer holds. Rise and fall are read with at() and are
            // therefore required.
            EXPECT_EQ(entry.value("regions", std::vector<std::string>{}), layer.regions);
            EXPECT_EQ(entry.value("key", std::string()), layer.key);
            EXPECT_EQ(entry.at("rise").get<double>(), layer.rise);
            EXPECT_EQ(entry.at("fall").get<double>(), layer.fall);
            allowed.insert({"regions", "key", "rise", "fall"});
        }
        // Only surplus keys are looked for here, since the required ones were already demanded by
        // at() above.
        for (const std::string& key : keys) {
            EXPECT_TRUE(allowed.count(key)) << "key '" << key << "' is not the kind's";
        }
    }
}

}  // namespace

TEST(SampleTableTest, ManifestStatesTheLayerTableWithTheContractsKeys) {
    const TableManifest manifest = sampleTableManifest();
    ASSERT_EQ(manifest.layers.size(), static_cast<size_t>(TABLE_LIGHT_COUNT));
    expectManifestStates(readManifest(sampleDir()), manifest);

    // A demo of each rule: a few sliders, constants, and flashers fired by thirds and by keys.
    std::set<std::string> names, files, keys;
    std::set<int> lights;
    int sliders = 0, constants = 0, flashersWithRegions = 0;
    for (const TableLayer& layer : manifest.layers) {
        names.insert(layer.name);
        files.insert(layer.file);
        lights.insert(static_cast<int>(layer.light));
        // Each comparison adds 1 when true and 0 when false.
        sliders += layer.kind == TableLayerKind::Slider;
        constants += layer.kind == TableLayerKind::Constant;
        if (layer.kind == TableLayerKind::Flasher) {
            EXPECT_TRUE(!layer.regions.empty() || !layer.key.empty()) << layer.name;
            // Counts only flashers that have both regions and a key; having one of the two is
            // enough for the check above.
            flashersWithRegions += !layer.regions.empty() && !layer.key.empty();
            for (const std::string& region : layer.regions) {
                EXPECT_TRUE(region == "left" || region == "middle" || region == "right") << region;
            }
            if (!layer.key.empty()) {
                EXPECT_EQ(layer.key.size(), 1u) << layer.name;
                // The cast matters because isalnum is undefined for negative values, which a plain
                // char can hold for non-ASCII bytes.
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(layer.key[0]))) << layer.name;
                // insert() reports false when the key is already in the set, so two flashers fired
                // by the same key fail at the second one.
                EXPECT_TRUE(keys.insert(layer.key).second) << "key " << layer.key << " twice";
            }
        }
    }
    EXPECT_EQ(names.size(), manifest.layers.size()) << "layer names repeat";
    EXPECT_EQ(files.size(), manifest.layers.size()) << "files repeat";
    EXPECT_EQ(lights.size(), manifest.layers.size()) << "a light is baked twice";
    EXPECT_GE(sliders, 3);
    EXPECT_LE(sliders, 4);
    EXPECT_GE(constants, 1);
    EXPECT_GE(flashersWithRegions, 2);
}

TEST(SampleTableTest, FolderHoldsSixteenRgbHalfZipMapsOfTheDemosSize) {
    // The demo's own 1080 map serves as the size reference, and its height is first checked
    // against the constant so that a wrong reference stops the test.
    ExrContents demo = readExr((assetDir() / "1080" / "env.exr").string());
    ASSERT_EQ(demo.height, SAMPLE_TABLE_HEIGHT);
    size_t exrFiles = 0;
    for (const auto& entry : fs::directory_iterator(sampleDir())) {
        // Counts what lies in the folder rather than what the manifest lists, so a stale extra map
        // fails as surely as a missing one.
        exrFiles += entry.path().extension() == ".exr";
    }
    EXPECT_EQ(exrFiles, static_cast<size_t>(TABLE_LIGHT_COUNT));
    for (const TableLayer& layer : sampleTableManifest().layers) {
        SCOPED_TRACE(layer.file);
        ExrContents exr = readExr((sampleDir() / layer.file).string());
        EXPECT_EQ(exr.minX, 0);
        EXPECT_EQ(exr.minY, 0);
        EXPECT_EQ(exr.width, demo.width);
        EXPECT_EQ(exr.height, demo.height);
        EXPECT_TRUE(exr.zipCompressed);
        ASSERT_EQ(exr.channels.size(), 3u);
        // OpenEXR keeps channels sorted by name, so the file order is B, G, R even though the
        // pixels are used as RGB.
        const char* expected[3] = {"B", "G", "R"};
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(exr.channels[channel].name, expected[channel]);
            EXPECT_TRUE(exr.channels[channel].isHalf);
        }
        size_t bad = 0;
        float peak = 0;
        for (float value : exr.pixels.values) {
            // Bad values are counted and reported once per map; an expectation per value could
            // print millions of failures.
            bad += !std::isfinite(value) || value < 0.0f;
            peak = std::max(peak, value);
        }
        EXPECT_EQ(bad, 0u) << "non-finite or negative values";
        EXPECT_GT(peak, 0.05f) << "a dark map";
    }
}

// The same table lit by the same light: the lights the sample shares with the demo are the demo's
// 1080 maps, byte for byte.
TEST(SampleTableTest, LightsSharedWithTheDemoAreTheDemosMaps) {
    for (const char* file : {"env.exr", "flasher_1.exr", "flasher_2.exr"}) {
        EXPECT_EQ(fileText(sampleDir() / file), fileText(assetDir() / "1080" / file)) << file;
    }
}

TEST(SampleTableTest, EveryMapDiffersFromEveryOther) {
    const TableManifest manifest = sampleTableManifest();
    const std::vector<FloatRgb>& maps = sampleMaps();
    for (size_t a = 0; a < maps.size(); ++a) {
        // Starting at a + 1 compares each pair once and never a map with itself; 16 maps make 120
        // pairs.
        for (size_t b = a + 1; b < maps.size(); ++b) {
            EXPECT_GT(relativeDifference(maps[a], maps[b]), 0.2)
                << manifest.layers[a].file << " and " << manifest.layers[b].file;
        }
    }
}

TEST(SampleTableTest, EachLightIsBrightWhereItShinesAndDarkElsewhere) {
    const TableManifest manifest = sampleTableManifest();
    const std::vector<FloatRgb>& maps = sampleMaps();
    for (size_t index = 0; index < maps.size(); ++index) {
        const FloatRgb& map = maps[index];
        const TableLayer& layer = manifest.layers[index];
        SCOPED_TRACE(layer.name);
        const std::vector<TableLightSpot> spots = tableLightSpots(layer.light);
        if (layer.light == TableLight::Environment) {
            // The environment has no place: every quarter of the table gets its share.
            EXPECT_TRUE(spots.empty());
            double quarter[4] = {0, 0, 0, 0};
            for (int y = 0; y < map.height; ++y) {
                for (int x = 0; x < map.width; ++x) {
                    // Integer division turns each coordinate into 0 or 1. In a map 200 wide and
                    // 100 high, the pixel x = 30, y = 60 gives 1 * 2 + 0 = 2, the lower left
                    // quarter.
                    quarter[(y * 2 / map.height) * 2 + x * 2 / map.width] +=
                        luminance(&map.values[(static_cast<size_t>(y) * map.width + x) * 3]);
                }
            }
            const auto range = std::minmax_element(quarter, quarter + 4);
            // The comparison is strict, so an all-black map fails too: 0 is not less than 2 * 0.
            EXPECT_LT(*range.second, 2.0 * *range.first);
            continue;
        }
        ASSERT_FALSE(spots.empty());
        double inside = 0, outside = 0;
        size_t insideCount = 0, outsideCount = 0;
        // Starting below zero lets the first pixel always take the peak, even on a black map. On a
        // tie the earlier pixel keeps it.
        float peak = -1;
        bool peakInside = false;
        for (int y = 0; y < map.height; ++y) {
            for (int x = 0; x < map.width; ++x) {
                const float value =
                    luminance(&map.values[(static_cast<size_t>(y) * map.width + x) * 3]);
                const bool in = inSpots(spots, x, y, map.width);
                (in ? inside : outside) += value;
                ++(in ? insideCount : outsideCount);
                if (value > peak) {
                    peak = value;
                    peakInside = in;
                }
            }
        }
        // Guards the division by outsideCount in the last check.
        ASSERT_GT(outsideCount, 0u);
        EXPECT_LT(insideCount, outsideCount) << "the spots cover most of the table";
        EXPECT_TRUE(peakInside) << "the brightest pixel lies away from the light";
        EXPECT_GT(inside, outside) << "most of the light falls away from it";
        // Compares averages where the check before compares totals. With 60 units over 10 pixels
        // inside and 40 over 90 outside, the averages are 6 and 0.44, and 6 exceeds 5 * 0.44 =
        // 2.2.
        EXPECT_GT(inside / insideCount, 5.0 * (outside / outsideCount));
    }
}

TEST(SampleTableTest, StartMixIsWellExposedLikeTheDemosAndEachFlasherShows) {
    const TableManifest manifest = sampleTableManifest();
    const std::vector<FloatRgb>& maps = sampleMaps();
    const std::vector<double> start = levelsAtStart(manifest);
    const FloatRgb mix = mixAt(manifest, maps, start);
    size_t clipped = 0;
    for (size_t i = 0; i < mix.values.size(); i += 3) {
        // A pixel counts as clipped only when all three channels reach 1, so a strongly coloured
        // pixel with one full channel is not held against the mix.
        clipped += mix.values[i] >= 1.0f && mix.values[i + 1] >= 1.0f && mix.values[i + 2] >= 1.0f;
    }
    const float mean = meanLuminance(mix);
    EXPECT_GT(mean, 0.35f) << "start mix too murky";
    EXPECT_LT(mean, 0.70f) << "start mix too bright";
    EXPECT_LT(static_cast<float>(clipped) / (mix.width * mix.height), 0.03f)
        << "too much of the start mix is clipped to white";

    LightMaps demo;
    demo.env = readExr((assetDir() / "1080" / "env.exr").string()).pixels;
    demo.gi = readExr((assetDir() / "1080" / "gi.exr").string()).pixels;
    demo.flasher1 = readExr((assetDir() / "1080" / "flasher_1.exr").string()).pixels;
    demo.flasher2 = readExr((assetDir() / "1080" / "flasher_2.exr").string()).pixels;
    const float demoMean =
        meanLuminance(mixLightMaps(demo, START_ENV_INTENSITY, START_GI_INTENSITY, 0, 0));
    EXPECT_NEAR(mean, demoMean, 0.06f) << "the sample starts much darker or brighter than the demo";

    // Each flasher at its peak brightens its own spots clearly.
    for (size_t index = 0; index < manifest.layers.size(); ++index) {
        const TableLayer& layer = manifest.layers[index];
        if (layer.kind != TableLayerKind::Flasher) {
            continue;
        }
        std::vector<double> fired = start;
        // Works on a copy of the start levels and raises one entry, so the other flashers stay
        // dark and any difference from the start mix comes from this layer alone.
        fired[index] = 1.0;
        const FloatRgb flash = mixAt(manifest, maps, fired);
        const std::vector<TableLightSpot> spots = tableLightSpots(layer.light);
        double gain = 0;
        size_t count = 0;
        for (int y = 0; y < mix.height; ++y) {
            for (int x = 0; x < mix.width; ++x) {
                if (inSpots(spots, x, y, mix.width)) {
                    const size_t at = (static_cast<size_t>(y) * mix.width + x) * 3;
                    // Both values are taken after clamping and gamma, so the gain is what shows on
                    // the picture; a pixel already white in the start mix adds nothing.
                    gain += luminance(&flash.values[at]) - luminance(&mix.values[at]);
                    ++count;
                }
            }
        }
        ASSERT_GT(count, 0u) << layer.name;
        EXPECT_GT(gain / count, 0.1) << layer.name << " hardly visible when fired";
    }
}

TEST(SampleTableTest, ManifestStringsAreEscapedAndNumbersReadBackExactly) {
    TableManifest manifest;
    // Mixes characters that JSON must escape (quote, backslash, control characters) with ones it
    // may leave alone (slash, DEL, non-ASCII), and all must come back unchanged.
    manifest.name = "quote \" backslash \\ slash / newline \n tab \t bell \x07 del \x7f ünïcode";
    manifest.gamma = 1.0 / 2.2;
    TableLayer layer;
    layer.name = "a \"layer\"\r";
    layer.file = "odd name\\x.exr";
    layer.kind = TableLayerKind::Flasher;
    // In double this is 0.30000000000000004, which takes 17 significant digits; a writer that
    // shortened it to 0.3 would fail the exact comparison.
    layer.gain = 0.1 + 0.2;  // not a short decimal
    layer.regions = {"left"};
    layer.key = "7";
    layer.rise = 1e-3;
    layer.fall = 0.25;
    manifest.layers.push_back(layer);
    expectManifestStates(json::parse(tableManifestJson(manifest)), manifest);

    // Changes the manifest's copy of the layer, after the valid version has been checked, so that
    // the gain is the only reason left to throw.
    manifest.layers[0].gain = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(tableManifestJson(manifest), std::runtime_error) << "NaN is no JSON number";
}

TEST(SampleTableTest, DerivedTablesHoldNDistinctMapsAndAManifestOfNLayers) {
    struct Case {
        int layers, height;
    };
    // 64 layers at the sample's own height must work; the smaller cases keep the full pairwise
    // comparison cheap.
    const Case cases[] = {{1, 64}, {16, 64}, {40, 64}, {64, SAMPLE_TABLE_HEIGHT}};
    for (const Case& run : cases) {
        SCOPED_TRACE(std::to_string(run.layers) + " layers, " + std::to_string(run.height) +
                     " high");
        // Declared inside the loop so that each run starts in an empty folder, which is deleted
        // before the next run and also when an ASSERT leaves the test early.
        TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        const fs::path out = tmp.path / "table";
        std::string output;
        // The "table" folder does not exist yet; creating it is left to the tool.
        ASSERT_EQ(runTool({"--table-layers", std::to_string(run.layers), "--table-out",
                           out.string(), "--table-height", std::to_string(run.height)},
                          output),
                  0)
            << output;
        const TableManifest manifest = derivedTableManifest(run.layers);
        ASSERT_EQ(manifest.layers.size(), static_cast<size_t>(run.layers));
        const json document = readManifest(out);
        expectManifestStates(document, manifest);
        EXPECT_FALSE(fs::exists(tmp.path / "assets")) << "no asset folders without --out";

        std::set<std::string> names, files;
        std::vector<FloatRgb> maps;
        for (const TableLayer& layer : manifest.layers) {
            names.insert(layer.name);
            files.insert(layer.file);
            ExrContents exr = readExr((out / layer.file).string());
            EXPECT_EQ(exr.height, run.height) << layer.file;
            EXPECT_EQ(exr.width, lightMapWidth(run.height)) << layer.file;
            EXPECT_TRUE(exr.zipCompressed) << layer.file;
            // The pixels are moved rather than copied, as up to 64 maps are held at once; exr must
            // not be used for them afterwards.
            maps.push_back(std::move(exr.pixels));
        }
        EXPECT_EQ(names.size(), manifest.layers.size()) << "layer names repeat";
        EXPECT_EQ(files.size(), manifest.layers.size()) << "files repeat";
        for (size_t a = 0; a < maps.size(); ++a) {
            for (size_t b = a + 1; b < maps.size(); ++b) {
                // The bar is much lower than the 0.2 asked of the sample's own maps: derived
                // layers need only be distinct.
                EXPECT_GT(relativeDifference(maps[a], maps[b]), 0.01)
                    << manifest.layers[a].file << " and " << manifest.layers[b].file;
            }
        }
        if (run.layers == 16) {
            // Sixteen derived layers are the sample table's.
            const TableManifest sample = sampleTableManifest();
            for (size_t i = 0; i < sample.layers.size(); ++i) {
                EXPECT_EQ(manifest.layers[i].file, sample.layers[i].file);
                EXPECT_EQ(manifest.layers[i].gain, sample.layers[i].gain);
            }
        }
    }
}
