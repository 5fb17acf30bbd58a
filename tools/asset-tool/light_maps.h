// The playfield light maps: one procedurally drawn table, lit by each of its four lights alone.
#pragma once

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

}  // namespace assettool
