// Steps the GL tests of a running table share: its frames until something happens, the screen
// against the formula over the patterns its maps are painted with, and a slider attached to a
// layer as the scene attaches one.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include "LightingTestSupport.h"
#include "MixerScreenCheck.h"
#include "engine/extensions/CCControlSlider.h"
#include "lighting/TableLighting.h"
#include "lighting/TableMixer.h"
#include "lighting/testing/TableFixtures.h"

namespace lighting_test {

// Frames of the table (its per-frame update, no other time passing) until `done`, for at most
// `bound`; false when it ran out.
inline bool RunTableUntil(TABLE_LIGHTING* table, std::chrono::seconds bound,
                          const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        table->Update(0.0f);
        if (done()) {
            return true;
        }
        DrawNode(table->GetMixer());  // a frame, as the program would draw
        usleep(5000);
    }
    return false;
}

// The screen against gamma(clamp(sum of intensity x map)), every texel of a width x height map,
// within 1/255; the mixer's layer i holds the map painted with patterns[i].
inline void ExpectMixedPatterns(TABLE_MIXER* mixer, int width, int height,
                                const std::vector<int>& patterns) {
    ExpectMixerScreen(mixer, width, height, [&](int x, int y, int c) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            sum +=
                mixer->GetIntensity(i) * static_cast<float>(half(TableTexel(patterns[i], x, y, c)));
        }
        const float clamped = std::min(1.0f, std::max(0.0f, sum));
        return static_cast<int>(std::lround(255.0 * std::pow(clamped, mixer->GetGamma())));
    });
}

// A slider of the demo's pictures over 0 .. 1 attached to `layer` of the table and reporting to
// it, as the scene wires one; retained for the caller, who releases it. Null (with a failure
// added) when the pictures cannot be found or loaded.
inline cc::CCControlSlider* AttachDemoSlider(TABLE_LIGHTING* table, std::size_t layer) {
    const char* assetRoot = std::getenv("VELORIN_ASSET_DIR");
    if (assetRoot == nullptr) {
        ADD_FAILURE() << "VELORIN_ASSET_DIR is not set";
        return nullptr;
    }
    const std::string pictures = std::string(assetRoot) + "/1080/";
    cc::CCControlSlider* slider = cc::CCControlSlider::create(
        (pictures + "sliderTrack-hd.png").c_str(), (pictures + "sliderProgress-hd.png").c_str(),
        (pictures + "sliderThumb-hd.png").c_str());
    if (slider == nullptr) {
        ADD_FAILURE() << "the slider's pictures in " << pictures << " did not load";
        return nullptr;
    }
    slider->retain();
    slider->setMinimumValue(0.0f);
    slider->setMaximumValue(1.0f);
    table->AttachSlider(layer, slider);
    slider->addTargetWithActionForControlEvents(
        table, cccontrol_selector(TABLE_LIGHTING::sliderValueChanged),
        cc::CCControlEventValueChanged);
    return slider;
}

}  // namespace lighting_test
