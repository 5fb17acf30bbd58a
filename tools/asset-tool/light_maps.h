// The playfield light maps: one procedurally drawn table, lit by each of its four lights alone,
// and the same table with sixteen lights for the sample table.
#pragma once

#include <vector>

#include "image_io.h"
#include "text.h"

namespace assettool {

struct LightMaps {
    FloatRgb env, gi, flasher1, flasher2;
};

// Width of the light maps of a folder: the table is portrait, about 1 : 2.
int lightMapWidth(int height);

// Renders the four maps at the given height. Every map is albedo × that light's irradiance (plus
// the light's own glowing parts), so maps add like the lights they show.
LightMaps renderLightMaps(int height, const Font& font);

// The program's mix: clamp(sum of map × intensity, 0, 1) ^ 0.45, as an 8-bit-ready picture.
FloatRgb mixLightMaps(const LightMaps& maps, float env, float gi, float flasher1, float flasher2);

// Intensities at the program's start: environment slider 0.5² × 2.5, illumination 0.5² × 5.0.
constexpr float START_ENV_INTENSITY = 0.625f;
constexpr float START_GI_INTENSITY = 1.25f;
constexpr float FLASHER_PEAK_INTENSITY = 5.0f;

// The sample table's light sources, each baked alone: the demo's environment, its general
// illumination split into strings, a bulb under every insert group and bumper, and its two flasher
// domes.
enum class TableLight : int {
    Environment,
    GiLeft,
    GiRight,
    GiPlayfield,
    Slingshots,
    Bumper1,
    Bumper2,
    Bumper3,
    TopLaneInserts,
    ArcInserts,
    CentreArrows,
    LeftOrbitArrows,
    RightOrbitArrows,
    InlaneInserts,
    Flasher1,
    Flasher2,
};
constexpr int TABLE_LIGHT_COUNT = 16;
constexpr int NO_TABLE_LIGHT = -1;

// The table's albedo at the given map height, drawn once and shared by the lights of a table.
Image renderTableAlbedo(int height, const Font& font);
// One light's map: albedo × that light's irradiance plus the parts it makes glow, at the albedo's
// size. Maps of different lights add like the lights.
FloatRgb renderTableLight(TableLight light, const Image& albedo, const Font& font);

// A place a light shines from, in table units (u across 0 … 1, v down 0 … 2; one unit is the map
// width), with the reach within which it lights the table most.
struct TableLightSpot {
    float u, v, radius;
};
// Empty for the environment, which lights the whole table.
std::vector<TableLightSpot> tableLightSpots(TableLight light);

}  // namespace assettool
