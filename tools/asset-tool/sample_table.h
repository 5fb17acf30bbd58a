// The sample table: the demo table with its sixteen lights baked one by one, the manifest that
// tells the program how to mix them, and larger tables derived from it for benches and tests.
#pragma once

#include <string>
#include <vector>

#include "image_io.h"
#include "light_maps.h"
#include "lighting/TableManifest.h"
#include "text.h"

namespace assettool {

enum class TableLayerKind { Slider, Constant, Flasher };

// One layer of a table as its manifest states it, with what the tool bakes into its map.
struct TableLayer {
    std::string name;
    std::string file;  // in the table's folder
    TableLayerKind kind = TableLayerKind::Constant;
    double gain = 1.0;
    // Slider: the level is the value, squared when `squared`; the value starts at `start`.
    double start = 0.5;
    bool squared = true;
    // Constant: the level.
    double level = 1.0;
    // Flasher: the window thirds ("left", "middle", "right") and the key (a letter or digit, or
    // empty) that fire it, and its ramps per 1/60 s.
    std::vector<std::string> regions;
    std::string key;
    double rise = 0.5, fall = 0.25;

    // The map: this light, tinted for variants above 0 (the same light with a bulb of another
    // colour).
    TableLight light = TableLight::Environment;
    int variant = 0;
};

struct TableManifest {
    std::string name;
    double gamma = 0.45;
    std::vector<TableLayer> layers;
};

// The sample table's maps have the 1080 folder's map size.
constexpr int SAMPLE_TABLE_HEIGHT = 1080;
// Bounds of the derived tables: as many layers as the program reads.
constexpr int MAX_TABLE_LAYERS = static_cast<int>(TABLE_MAX_LAYERS);
constexpr int MIN_TABLE_HEIGHT = 16;
constexpr int MAX_TABLE_HEIGHT = 4320;

// The sixteen lights, one layer each, with gains that expose the start mix like the demo's.
TableManifest sampleTableManifest();
// A table of `layers` layers (1 … MAX_TABLE_LAYERS): the first sixteen are the sample table's;
// every further sixteen repeat its lights with another bulb colour, and the gains shrink so that
// the start mix stays about as bright. Every layer's map differs from every other's.
TableManifest derivedTableManifest(int layers);

// The manifest as JSON text: keys as the program's reader expects them, strings escaped.
std::string tableManifestJson(const TableManifest& manifest);

// The multiplier of a variant's map, per channel (white for variant 0).
Color variantTint(int variant);
// The layer's map at the albedo's size.
FloatRgb renderTableLayer(const TableLayer& layer, const Image& albedo, const Font& font);

// The program's mix at the given layer levels: gamma(clamp(sum of gain × level × map)).
FloatRgb mixTable(const TableManifest& manifest, const std::vector<FloatRgb>& maps,
                  const std::vector<double>& levels);
// Every layer's level when the program starts: sliders at their start (squared when asked),
// constants at their level, flashers at rest.
std::vector<double> startLevels(const TableManifest& manifest);

}  // namespace assettool
