// The light layers' ramps (no display needed: the layers are made from a file that does not
// exist, so they hold no texture), and a layer without a texture staying harmless.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/CCLog.h"
#include "engine/testing/test_support.h"
#include "lighting/LightLayer.h"

using namespace cc;

namespace {

// With the ramps the table expects, about 30 units per second up and 15 down, one such frame moves
// a level by 0.5 up or 0.25 down; a FRAME_30 step moves it twice as far.
constexpr float FRAME_60 = 1.0f / 60.0f;
constexpr float FRAME_30 = 1.0f / 30.0f;

// One step of a ramp: an action before the update, the update's dt, and what must hold after.
enum class Action { None, SwitchOn, SwitchOff, SetLevel };
struct RampStep {
    Action action;
    float value;  // for SetLevel
    float dt;
    float level;
    bool isOn;
};
// The steps run in order on one layer, so each expected level builds on the state the earlier
// steps left; inserting or removing a step shifts every expectation after it.
struct RampCase {
    const char* name;
    bool flasher;
    std::vector<RampStep> steps;
};

const char* MissingMap() {
    return HDR_LIGHT_MAPS ? "no-such-light-map.exr" : "no-such-light-map.png";
}

// Counts from one, so index 0 reads as step 1 and the number matches the row's place in the table.
std::string Describe(const char* name, std::size_t step) {
    return std::string(name) + ", step " + std::to_string(step + 1);
}

}  // namespace

TEST(LightLayerTest, RampsFollowTheirTable) {
    using A = Action;
    // A flasher goes off in the update whose rise would pass 1.0, not in the one that just lands
    // on it. At 60 Hz the levels go 0.5, 1.0, then 1.0 with isOn false, and the fall starts one
    // update later. A 0.05 s frame would rise by 1.5, so it is capped at 1.0 and goes off at once;
    // the next falls by 0.75 to 0.25. In manual mode switching changes isOn alone, and levels such
    // as 2.0 and -0.5 stay unclamped.
    const std::vector<RampCase> cases = {
        {"flasher at 60 Hz",
         true,
         {{A::SwitchOn, 0, FRAME_60, 0.5f, true},
          {A::None, 0, FRAME_60, 1.0f, true},
          {A::None, 0, FRAME_60, 1.0f, false},
          {A::None, 0, FRAME_60, 0.75f, false},
          {A::None, 0, FRAME_60, 0.5f, false},
          {A::None, 0, FRAME_60, 0.25f, false},
          {A::None, 0, FRAME_60, 0.0f, false},
          {A::None, 0, FRAME_60, 0.0f, false}}},
        {"flasher at 30 Hz",
         true,
         {{A::SwitchOn, 0, FRAME_30, 1.0f, true},
          {A::None, 0, FRAME_30, 1.0f, false},
          {A::None, 0, FRAME_30, 0.5f, false},
          {A::None, 0, FRAME_30, 0.0f, false},
          {A::None, 0, FRAME_30, 0.0f, false}}},
        {"flasher switched on while falling rises from its level",
         true,
         {{A::SwitchOn, 0, FRAME_60, 0.5f, true},
          {A::None, 0, FRAME_60, 1.0f, true},
          {A::None, 0, FRAME_60, 1.0f, false},
          {A::None, 0, FRAME_60, 0.75f, false},
          {A::None, 0, FRAME_60, 0.5f, false},
          {A::SwitchOn, 0, FRAME_60, 1.0f, true},
          {A::None, 0, FRAME_60, 1.0f, false},
          {A::None, 0, FRAME_60, 0.75f, false}}},
        {"flasher with a long frame moves proportionally",
         true,
         {{A::SwitchOn, 0, 0.05f, 1.0f, false},
          {A::None, 0, 0.05f, 0.25f, false},
          {A::None, 0, 0.05f, 0.0f, false}}},
        {"non-flasher holds full until switched off",
         false,
         {{A::SwitchOn, 0, FRAME_60, 0.5f, true},
          {A::None, 0, FRAME_60, 1.0f, true},
          {A::None, 0, FRAME_60, 1.0f, true},
          {A::None, 0, FRAME_60, 1.0f, true},
          {A::SwitchOff, 0, FRAME_60, 0.75f, false},
          {A::None, 0, FRAME_60, 0.5f, false}}},
        {"resting layer stays at zero", false, {{A::None, 0, FRAME_60, 0.0f, false}}},
        {"zero dt moves nothing",
         true,
         {{A::SwitchOn, 0, FRAME_60, 0.5f, true}, {A::None, 0, 0.0f, 0.5f, true}}},
        {"manual mode stands still",
         false,
         {{A::SetLevel, 0.3f, FRAME_60, 0.3f, false},
          {A::SwitchOn, 0, FRAME_60, 0.3f, true},
          {A::SwitchOff, 0, 1.0f, 0.3f, false},
          {A::SetLevel, 2.0f, FRAME_60, 2.0f, false},
          {A::SetLevel, -0.5f, FRAME_60, -0.5f, false}}},
        {"flasher in manual mode stands still",
         true,
         {{A::SwitchOn, 0, FRAME_60, 0.5f, true},
          {A::SetLevel, 0.9f, FRAME_60, 0.9f, true},
          {A::None, 0, FRAME_60, 0.9f, true}}},
    };

    // Each case gets a fresh layer, so no level, flasher or manual state carries over from the
    // case before.
    for (const RampCase& c : cases) {
        LIGHT_LAYER layer(MissingMap());
        if (c.flasher) {
            layer.MakeFlasher();
        }
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const RampStep& step = c.steps[i];
            // The action comes before the update, so its own row's dt already counts: SwitchOn
            // with a 60 Hz frame expects 0.5, not 0.
            switch (step.action) {
                case A::None:
                    break;
                case A::SwitchOn:
                    layer.SwitchOn();
                    break;
                case A::SwitchOff:
                    layer.SwitchOff();
                    break;
                case A::SetLevel:
                    layer.SetLevel(step.value);
                    break;
            }
            layer.Update(step.dt);
            // The frame times are not exact in binary, hence the tolerance. A mismatch does not
            // stop the run, so later steps are still reported.
            EXPECT_NEAR(layer.level, step.level, 1e-6f) << Describe(c.name, i);
            EXPECT_EQ(layer.isOn, step.isOn) << Describe(c.name, i);
        }
    }
}

TEST(LightLayerTest, StartsRestingAndOffWithoutManualMode) {
    LIGHT_LAYER layer(MissingMap());
    EXPECT_EQ(layer.level, 0.0f);
    EXPECT_FALSE(layer.isOn);
    EXPECT_FALSE(layer.isFlasher);
    EXPECT_FALSE(layer.isManual);
    layer.MakeFlasher();
    EXPECT_TRUE(layer.isFlasher);
    // Setting a level is what turns manual mode on; the flag was still false above.
    layer.SetLevel(0.5f);
    EXPECT_TRUE(layer.isManual);
}

TEST(LightLayerTest, MissingMapLeavesTheLayerWithoutTexture) {
    // Made before the layer, so that lines logged while constructing it are captured too.
    engine_test::LogCapture log;
    const std::vector<std::string>& lines = log.lines;
    {
        // The inner block ends the layer's life before the log is checked, so its destructor's
        // output counts as well.
        LIGHT_LAYER layer(MissingMap());
        EXPECT_EQ(layer.sprite, nullptr);
        EXPECT_EQ(layer.GetTexture(), nullptr);
        layer.SwitchOn();
        layer.Update(FRAME_60);
        EXPECT_EQ(layer.level, 0.5f);
    }  // destroying a layer without a sprite is harmless
    // Without HDR maps nothing is asserted about the log. The front line is read only when the
    // check fails, which means there is one.
    if (HDR_LIGHT_MAPS) {
        // The loader stays silent; reporting the failure is the scene's affair.
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
}
