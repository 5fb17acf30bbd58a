// The two lighting sliders' geometry, shared by the scene (which scales and places them), the
// asset tool (which draws the track at this size) and the layout file the tests read. No
// includes: the tool uses it without the engine.
#pragma once

// The track picture (and the progress picture over it), in pixels; its width is the slider's
// length.
constexpr int SLIDER_TRACK_WIDTH = 600;
constexpr int SLIDER_TRACK_HEIGHT = 48;
// Slider scale = platform factor x visible width / SLIDER_REFERENCE_WIDTH x content scale, with
// the factor DESKTOP_SLIDER_FACTOR on the desktop platforms and 1 elsewhere.
constexpr float SLIDER_REFERENCE_WIDTH = 1440.0f;
constexpr float DESKTOP_SLIDER_FACTOR = 0.5f;
// Distances from the visible area's left edge, in unscaled slider points: the environment
// slider, and the general-illumination slider when it stands beside the first (landscape).
constexpr float ENV_SLIDER_X = 50.0f;
constexpr float GI_SLIDER_X_BESIDE = 125.0f;
// In scaled slider lengths below the top of the visible area: the environment slider's lower
// end, and the general-illumination slider's lower end when it stands below the first
// (portrait). Each slider's upper end is one length above its lower end.
constexpr float ENV_SLIDER_DROP = 1.5f;
constexpr float GI_SLIDER_DROP_BELOW = 1.5f + 1.35f;
