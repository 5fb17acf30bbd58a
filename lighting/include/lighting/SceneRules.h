// The scene layer's rules as plain functions of plain values: where the two sliders stand, how
// the playfield fits the window, the light levels and mixer intensities a frame gives, the
// splash countdown and which flashers a press fires. HelloWorld reads the engine and the display
// and hands the values over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/platform/CCApplication.h"
#include "lighting/SliderGeometry.h"  // the slider layout, in the units SliderLayout describes

// Summed frame time the splash covers everything for.
constexpr float SPLASH_SECONDS = 2.0f;

// Intensity per unit of light level in the mixing node.
constexpr float ENV_GAIN = 2.5f;
constexpr float GI_GAIN = 5.0f;
constexpr float FLASHER_GAIN = 5.0f;

// Below this ratio of target height to playfield height the playfield is scaled down with
// smooth filtering; at or above it, it is drawn at scale 1 with nearest filtering.
constexpr float SMOOTH_SCALING_THRESHOLD = 0.925f;

// Where both sliders start.
constexpr float INITIAL_SLIDER_VALUE = 0.5f;
// A light's ramps, per 1/60 s: a flasher's rise to full and its fall back to zero.
constexpr float RISE_PER_FRAME = 0.5f;
constexpr float FALL_PER_FRAME = 0.25f;

struct SLIDER_LAYOUT {
    float scale = 0.0f;  // of both sliders
    // Where each upright slider's anchor, its minimum (lower) end, stands in the layer.
    cc::CCPoint envPosition;
    cc::CCPoint giPosition;
};

// The slider scale s is content scale x visible width / SLIDER_REFERENCE_WIDTH, times
// DESKTOP_SLIDER_FACTOR on the desktop platforms. The environment slider stands at
// x = s x ENV_SLIDER_X / content scale with its lower end ENV_SLIDER_DROP scaled track lengths
// below the top of the visible area; the general-illumination slider beside it (landscape or
// square, aspect ratio 1 or more) or below it at the same x (portrait).
SLIDER_LAYOUT SliderLayout(float contentScale, std::uint32_t visibleWidth,
                           cc::TargetPlatform platform, float aspectRatio, float visibleHeight,
                           float trackLength);

// Where the layer and the lit playfield go for a target of width x height whole points in a
// visible area of visibleSize: the layer moves by the difference between the two, the
// playfield's anchor goes to the target's centre, and the scale is target height / playfield
// height when that is below SMOOTH_SCALING_THRESHOLD (smooth), else 1. At scale 1 the
// playfield's edges are moved onto whole pixels (both axes floored in window terms, y down), so
// a playfield of odd size sits half a pixel left of or above centre.
struct PLAYFIELD_FIT {
    cc::CCPoint layerPosition;
    cc::CCPoint playfieldPosition;  // in the layer
    float scale = 1.0f;
    bool smooth = false;
};
PLAYFIELD_FIT PlayfieldFit(const cc::CCSize& visibleSize, int width, int height,
                           const cc::CCSize& playfieldSize, const cc::CCPoint& playfieldAnchor);

// The level a manual light takes from its slider: the value squared, so the brightness follows
// the slider quadratically.
float SliderLevel(float sliderValue);

// The mixing node's intensity for each light layer: its level times its gain (ENV_GAIN for the
// environment, GI_GAIN and FLASHER_GAIN for the others).
struct MIXER_INTENSITIES {
    float env = 0.0f;
    float gi = 0.0f;
    float flasher1 = 0.0f;
    float flasher2 = 0.0f;
};
MIXER_INTENSITIES MixerIntensities(float envLevel, float giLevel, float flasher1Level,
                                   float flasher2Level);

// One frame of the splash countdown. Only while time is left is dt taken off; the frame that
// leaves 0 or less ends the splash, and from then on nothing changes.
struct SPLASH_STEP {
    float timeLeft = 0.0f;
    bool ends = false;
};
SPLASH_STEP SplashStep(float timeLeft, float dt);

// A press at view x in a window `width` points wide: the left third fires the first flasher, the
// right third the second, the middle third (both of its bounds included) both.
struct FLASHER_CHOICE {
    bool first = false;
    bool second = false;
};
FLASHER_CHOICE FlashersForPress(float x, float width);

// Where the upright sliders of a table's slider layers stand, in the layer, in layer order: the
// first two where the demo's two sliders stand (`demo`); each next one a slider pitch to the right
// of the one before (the demo's distance between its two sliders, GI_SLIDER_X_BESIDE -
// ENV_SLIDER_X slider points: one slider's width plus the demo's spacing), and when it would
// reach the playfield (its right edge, half the slider's thickness right of its x, past
// playfieldLeft) a new row at the first slider's x, one row drop (GI_SLIDER_DROP_BELOW -
// ENV_SLIDER_DROP scaled track lengths) below the row before.
std::vector<cc::CCPoint> TableSliderPositions(const SLIDER_LAYOUT& demo, std::size_t count,
                                              float contentScale, float trackLength,
                                              float sliderThickness, float playfieldLeft);

// One step of a flasher's ramp over dt seconds, `rise` up and `fall` down per 1/60 s, clamped
// to [0, 1]; the step that takes it past full switches it off. LIGHT_LAYER's flasher ramp with
// the rates a table gives.
struct FLASHER_RAMP {
    float level = 0.0f;
    bool on = false;
};
FLASHER_RAMP FlasherRampStep(FLASHER_RAMP ramp, float rise, float fall, float dt);
