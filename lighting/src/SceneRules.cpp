// The scene layer's rules: slider layout, playfield fitting, light levels and intensities, splash
// countdown and the flashers a press fires.
#include "lighting/SceneRules.h"

#include <cmath>

#include "display/target_platform.h"

// Computes positions, scales and light values from plain arguments and keeps no state between
// calls. What lasts over frames, such as the splash's time left or a flasher's ramp, is passed in
// by value and returned advanced, so the caller must store the result and hand it back on the next
// step. The slider rules run in order: the layout of the first two sliders is an input for placing
// a table's further ones.
SLIDER_LAYOUT SliderLayout(float contentScale, std::uint32_t visibleWidth,
                           cc::TargetPlatform platform, float aspectRatio, float visibleHeight,
                           float trackLength) {
    SLIDER_LAYOUT layout;
    const float platformFactor = IsDesktopPlatform(platform) ? DESKTOP_SLIDER_FACTOR : 1.0f;
    layout.scale =
        contentScale * static_cast<float>(visibleWidth) / SLIDER_REFERENCE_WIDTH * platformFactor;
    const float scaledLength = trackLength * layout.scale;
    // Dividing by contentScale cancels the one inside layout.scale, so x follows only the visible
    // width and the platform; the drops keep it through scaledLength.
    const float envX = layout.scale * ENV_SLIDER_X / contentScale;
    const float envY = visibleHeight - ENV_SLIDER_DROP * scaledLength;
    layout.envPosition = cc::CCPoint(envX, envY);
    if (aspectRatio >= 1.0f) {
        layout.giPosition = cc::CCPoint(layout.scale * GI_SLIDER_X_BESIDE / contentScale, envY);
    } else {
        layout.giPosition = cc::CCPoint(envX, visibleHeight - GI_SLIDER_DROP_BELOW * scaledLength);
    }
    return layout;
}

PLAYFIELD_FIT PlayfieldFit(const cc::CCSize& visibleSize, int width, int height,
                           const cc::CCSize& playfieldSize, const cc::CCPoint& playfieldAnchor) {
    PLAYFIELD_FIT fit;
    const float dx = visibleSize.width - static_cast<float>(width);
    const float dy = visibleSize.height - static_cast<float>(height);
    fit.layerPosition = cc::CCPoint(-dx, -dy);
    // Adding dx and dy cancels the layer's own offset, so the playfield's anchor lands at half of
    // width and height once the layer is applied.
    fit.playfieldPosition =
        cc::CCPoint(static_cast<float>(width) * 0.5f + dx, static_cast<float>(height) * 0.5f + dy);
    const float scale = static_cast<float>(height) / playfieldSize.height;
    fit.smooth = scale < SMOOTH_SCALING_THRESHOLD;
    fit.scale = fit.smooth ? scale : 1.0f;
    if (!fit.smooth) {
        // Nearest filtering gives each pixel its own texel only when the playfield's edges lie on
        // pixel edges.
        const cc::CCPoint& layer = fit.layerPosition;
        const cc::CCPoint& centre = fit.playfieldPosition;
        // Snapping happens in the layer's parent space, then the offset is taken out again. With
        // width 801, a playfield 600 wide and anchor 0.5, the left edge 100.5 becomes 100.
        const float left = std::floor(layer.x + centre.x - playfieldAnchor.x * playfieldSize.width);
        const float top =
            std::ceil(layer.y + centre.y + (1.0f - playfieldAnchor.y) * playfieldSize.height);
        fit.playfieldPosition =
            cc::CCPoint(left - layer.x + playfieldAnchor.x * playfieldSize.width,
                        top - layer.y - (1.0f - playfieldAnchor.y) * playfieldSize.height);
    }
    return fit;
}

float SliderLevel(float sliderValue) {
    return sliderValue * sliderValue;
}

MIXER_INTENSITIES MixerIntensities(float envLevel, float giLevel, float flasher1Level,
                                   float flasher2Level) {
    // Nothing is clamped here: a level of 1 gives the gain itself.
    MIXER_INTENSITIES intensities;
    intensities.env = envLevel * ENV_GAIN;
    intensities.gi = giLevel * GI_GAIN;
    intensities.flasher1 = flasher1Level * FLASHER_GAIN;
    intensities.flasher2 = flasher2Level * FLASHER_GAIN;
    return intensities;
}

SPLASH_STEP SplashStep(float timeLeft, float dt) {
    SPLASH_STEP step;
    step.timeLeft = timeLeft;
    if (timeLeft > 0.0f) {
        step.timeLeft = timeLeft - dt;
        // Set only by the step that uses up the time: 0.01 left and dt 0.016 end it, while later
        // calls skip this block.
        step.ends = step.timeLeft <= 0.0f;
    }
    return step;
}

FLASHER_CHOICE FlashersForPress(float x, float width) {
    FLASHER_CHOICE choice;
    // Both borders belong to the middle: at width 900, x of exactly 300 or 600 fires both.
    if (x < width / 3.0f) {
        choice.first = true;
    } else if (x > 2.0f * width / 3.0f) {
        choice.second = true;
    } else {
        choice.first = true;
        choice.second = true;
    }
    return choice;
}

std::vector<cc::CCPoint> TableSliderPositions(const SLIDER_LAYOUT& demo, std::size_t count,
                                              float contentScale, float trackLength,
                                              float sliderThickness, float playfieldLeft) {
    std::vector<cc::CCPoint> positions;
    positions.reserve(count);
    // The same distances SliderLayout puts between its two sliders, side by side and stacked, so
    // further ones continue its grid.
    const float pitch = (GI_SLIDER_X_BESIDE - ENV_SLIDER_X) * demo.scale / contentScale;
    const float rowDrop = (GI_SLIDER_DROP_BELOW - ENV_SLIDER_DROP) * trackLength * demo.scale;
    const float halfThickness = sliderThickness * demo.scale * 0.5f;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0) {
            positions.push_back(demo.envPosition);
            continue;
        }
        if (i == 1) {
            positions.push_back(demo.giPosition);
            continue;
        }
        const cc::CCPoint previous = positions.back();
        cc::CCPoint next(previous.x + pitch, previous.y);
        // With the first slider at x 50, pitch 100, half thickness 10 and playfieldLeft 300,
        // sliders stand at 50, 150 and 250; the next would reach 360 and starts a new row at 50.
        if (next.x + halfThickness > playfieldLeft) {
            next = cc::CCPoint(demo.envPosition.x, previous.y - rowDrop);
        }
        positions.push_back(next);
    }
    return positions;
}

FLASHER_RAMP FlasherRampStep(FLASHER_RAMP ramp, float rise, float fall, float dt) {
    // Rise and fall are amounts per frame of a sixtieth: dt 0.0333 counts as about two, so a rise
    // of 0.2 adds 0.4.
    const float frames = dt / 0.016666668f;
    if (ramp.on) {
        ramp.level += rise * frames;
        // Only passing 1 turns the ramp round; a level of exactly 1 stays on for another step. The
        // excess is dropped, and falling starts with the next call.
        if (ramp.level > 1.0f) {
            ramp.level = 1.0f;
            ramp.on = false;
        }
    } else {
        ramp.level -= fall * frames;
        if (ramp.level < 0.0f) {
            ramp.level = 0.0f;
        }
    }
    return ramp;
}
