// The scene layer's rules as plain functions: slider layout, light levels and intensities, the
// splash countdown and the flashers a press fires. Expected values are worked out by hand.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "lighting/SceneRules.h"

using namespace cc;

namespace {

// The expected rows follow one pattern: scale is contentScale x visibleWidth / 1440, halved on the
// desktop platforms, and x is 50 (env) or 125 (gi) x scale / contentScale. With length = scale x
// trackLength, env's y is visibleHeight - 1.5 x length. At an aspect ratio of 1 or more gi shares
// that y; below 1 it shares env's x instead and its y is visibleHeight - 2.85 x length, as in 1454
// - 855 = 599.
TEST(SceneRulesTest, SlidersScaleWithTheVisibleWidthAndStandBesideOrBelow) {
    // The fields up to trackLength are arguments and the rest are expected results. The y values
    // count upwards from the bottom, so a negative one lies below the view.
    struct Case {
        const char* name;
        float contentScale;
        std::uint32_t visibleWidth;
        TargetPlatform platform;
        float aspectRatio, visibleHeight, trackLength;
        float scale;
        float envX, envY, giX, giY;
    };
    const std::vector<Case> cases = {
        // 1920 / 1440 x 0.5 = 2/3; length 400; lower ends 600 below the top.
        {"1920x1080 desktop", 1.0f, 1920, kTargetLinux, 1.7777778f, 1080.0f, 600.0f, 0.6666667f,
         33.333336f, 480.0f, 83.333336f, 480.0f},
        {"1280x1024 on Windows", 1.0f, 1280, kTargetWindows, 1.25f, 1024.0f, 600.0f, 0.44444445f,
         22.222223f, 624.0f, 55.555557f, 624.0f},
        // Scale 0.375, length 225: lower ends 337.5 and 641.25 below the top.
        {"1080x1920 portrait: one above the other", 1.0f, 1080, kTargetMacOS, 0.5625f, 1920.0f,
         600.0f, 0.375f, 18.75f, 1582.5f, 18.75f, 1278.75f},
        {"a square view counts as landscape", 1.0f, 1440, kTargetLinux, 1.0f, 1440.0f, 600.0f, 0.5f,
         25.0f, 990.0f, 62.5f, 990.0f},
        {"just under square is portrait", 1.0f, 1440, kTargetLinux, 0.99f, 1454.0f, 600.0f, 0.5f,
         25.0f, 1004.0f, 25.0f, 599.0f},
        // A handheld platform keeps the full scale 4/3; length 800 puts the lower end below 0.
        {"1920x1080 on a handheld platform", 1.0f, 1920, kTargetAndroid, 1.7777778f, 1080.0f,
         600.0f, 1.3333334f, 66.66667f, -120.0f, 166.66667f, -120.0f},
        // Content scale 2: the scale doubles, the x positions (in points) stay.
        {"content scale 2", 2.0f, 1440, kTargetLinux, 1.6f, 900.0f, 300.0f, 1.0f, 25.0f, 450.0f,
         62.5f, 450.0f},
        {"no track: both at the top", 1.0f, 1920, kTargetLinux, 1.7777778f, 1080.0f, 0.0f,
         0.6666667f, 33.333336f, 1080.0f, 83.333336f, 1080.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The aspect ratio is an argument of its own, so a new row has to give one that agrees
        // with its width and height: 1440 over 1454 is about 0.99.
        const SLIDER_LAYOUT layout = SliderLayout(c.contentScale, c.visibleWidth, c.platform,
                                                  c.aspectRatio, c.visibleHeight, c.trackLength);
        // Scales such as 2/3 have no exact float, hence the comparison within a few rounding steps
        // instead of plain equality.
        EXPECT_FLOAT_EQ(c.scale, layout.scale);
        EXPECT_FLOAT_EQ(c.envX, layout.envPosition.x);
        EXPECT_FLOAT_EQ(c.envY, layout.envPosition.y);
        EXPECT_FLOAT_EQ(c.giX, layout.giPosition.x);
        EXPECT_FLOAT_EQ(c.giY, layout.giPosition.y);
    }
}

// The level is the square of the slider value, so the middle of the slider gives a quarter of the
// light.
TEST(SceneRulesTest, SliderValuesBecomeLevelsQuadratically) {
    struct Case {
        float value, level;
    };
    // Multiples of a quarter and their squares are exact in binary, which is what lets the loop
    // compare with EXPECT_EQ. A value such as 0.1 would need a tolerance.
    const Case cases[] = {
        {0.0f, 0.0f}, {0.25f, 0.0625f}, {0.5f, 0.25f}, {0.75f, 0.5625f}, {1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.level, SliderLevel(c.value)) << "slider value " << c.value;
    }
}

// The gains are 2.5 for env and 5 for gi and both flashers: a level of 0.25 gives 0.625 for env
// and 1.25 for gi. Results above 1 are expected as they are, without clamping.
TEST(SceneRulesTest, IntensitiesAreLevelsTimesTheirGains) {
    struct Case {
        const char* name;
        float env, gi, flasher1, flasher2;  // levels
        MIXER_INTENSITIES expected;
    };
    // The last row has four different levels because the two flashers share a gain: with equal
    // levels, swapped flasher arguments would go unnoticed.
    const std::vector<Case> cases = {
        {"start levels, flashers at rest", 0.25f, 0.25f, 0.0f, 0.0f, {0.625f, 1.25f, 0.0f, 0.0f}},
        {"everything full", 1.0f, 1.0f, 1.0f, 1.0f, {2.5f, 5.0f, 5.0f, 5.0f}},
        {"everything off", 0.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"mixed", 0.0625f, 0.5625f, 0.5f, 0.75f, {0.15625f, 2.8125f, 2.5f, 3.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MIXER_INTENSITIES got = MixerIntensities(c.env, c.gi, c.flasher1, c.flasher2);
        EXPECT_FLOAT_EQ(c.expected.env, got.env);
        EXPECT_FLOAT_EQ(c.expected.gi, got.gi);
        EXPECT_FLOAT_EQ(c.expected.flasher1, got.flasher1);
        EXPECT_FLOAT_EQ(c.expected.flasher2, got.flasher2);
    }
}

// Feeds each step's remaining time into the next, as successive frames would. For {1.5, 1.0} the
// time goes 2.0, 0.5, -0.5, and the second frame ends the splash with the overshoot kept.
TEST(SceneRulesTest, SplashEndsOnceTheSummedFrameTimeReachesTwoSeconds) {
    // The rows and the starting value below are written for a literal 2.0, so a changed constant
    // fails here first and the table must then be worked out again.
    EXPECT_EQ(2.0f, SPLASH_SECONDS);
    struct Case {
        const char* name;
        std::vector<float> frameTimes;
        int endingFrame;  // 1-based frame that ends the splash; 0 = none
        float timeLeft;   // after the last frame
    };
    const std::vector<Case> cases = {
        {"four half seconds end exactly at 2.0", {0.5f, 0.5f, 0.5f, 0.5f}, 4, 0.0f},
        {"eight quarters end exactly at 2.0",
         {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         8,
         0.0f},
        {"uneven frames end exactly at 2.0", {1.0f, 0.75f, 0.25f}, 3, 0.0f},
        {"overshooting frame ends it", {1.5f, 1.0f}, 2, -0.5f},
        {"one long frame ends it", {5.0f}, 1, -3.0f},
        {"frames after the end change nothing", {1.5f, 1.0f, 0.25f, 3.0f}, 2, -0.5f},
        {"zero frames never end it", {0.0f, 0.0f, 0.0f}, 0, 2.0f},
        {"zero frames then enough time", {0.0f, 0.0f, 2.0f}, 3, 0.0f},
        {"just short of two seconds", {1.0f, 0.75f, 0.125f}, 0, 0.125f},
        {"no frame at all", {}, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float timeLeft = 2.0f;
        int endings = 0;
        int endingFrame = 0;
        // The loop runs on after an ending, so that the frames behind it can show that they
        // neither take time nor end the splash again.
        for (std::size_t frame = 0; frame < c.frameTimes.size(); ++frame) {
            const SPLASH_STEP step = SplashStep(timeLeft, c.frameTimes[frame]);
            timeLeft = step.timeLeft;
            if (step.ends) {
                // Counted separately because endingFrame holds just the latest ending; a second
                // one would overwrite the first.
                ++endings;
                endingFrame = static_cast<int>(frame) + 1;
            }
        }
        EXPECT_EQ(c.endingFrame, endingFrame);
        EXPECT_EQ(c.endingFrame != 0 ? 1 : 0, endings) << "the splash ends once at most";
        // Exact equality holds because the frame times are sums of powers of two, so the
        // subtractions do not round. Frames of 1/60 second would not allow it.
        EXPECT_EQ(c.timeLeft, timeLeft);
    }
}

// Checks single steps from chosen states, including zero and negative time left. The end is
// reported by the step that takes a positive remainder to zero or below; from there on a step
// returns the time unchanged and reports nothing.
TEST(SceneRulesTest, SplashStepTakesTimeOnlyWhileSomeIsLeft) {
    struct Case {
        const char* name;
        float timeLeft, dt;
        float after;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"time left, frame shorter", 2.0f, 0.5f, 1.5f, false},
        {"the last of it", 0.5f, 0.5f, 0.0f, true},
        {"more than is left", 0.25f, 0.5f, -0.25f, true},
        {"a zero frame", 2.0f, 0.0f, 2.0f, false},
        {"already at zero: nothing", 0.0f, 1.0f, 0.0f, false},
        {"already past: nothing", -0.5f, 1.0f, -0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPLASH_STEP step = SplashStep(c.timeLeft, c.dt);
        EXPECT_EQ(c.after, step.timeLeft);
        EXPECT_EQ(c.ends, step.ends);
    }
}

// The first flasher fires for x up to 2W/3 and the second from W/3 on, both bounds included, so
// the middle third fires both. At a width of 300 the bounds are 100 and 200, and x = 150 lies
// between them.
TEST(SceneRulesTest, PressesFireFlashersByThirdsOfTheWidth) {
    // 1920 / 3 = 640 and 2 x 1920 / 3 = 1280 are exact in single precision.
    struct Case {
        const char* name;
        float x, width;
        bool first, second;
    };
    // std::nextafter gives the neighbouring float, the closest press that is still outside a
    // bound, so these rows tell an inclusive comparison from a strict one. Presses outside the
    // window follow the same comparisons: -10 counts as left and 2500 as right.
    const std::vector<Case> cases = {
        {"left edge", 0.0f, 1920.0f, true, false},
        {"0.2 W: first only", 384.0f, 1920.0f, true, false},
        {"just left of W/3", std::nextafter(640.0f, 0.0f), 1920.0f, true, false},
        {"exactly W/3: both", 640.0f, 1920.0f, true, true},
        {"0.5 W: both", 960.0f, 1920.0f, true, true},
        {"exactly 2W/3: both", 1280.0f, 1920.0f, true, true},
        {"just right of 2W/3", std::nextafter(1280.0f, 1920.0f), 1920.0f, false, true},
        {"0.9 W: second only", 1728.0f, 1920.0f, false, true},
        {"right edge", 1919.0f, 1920.0f, false, true},
        {"beyond the right edge", 2500.0f, 1920.0f, false, true},
        {"left of the window", -10.0f, 1920.0f, true, false},
        {"a narrow window's middle", 150.0f, 300.0f, true, true},
        {"no width: x 0 is both bounds", 0.0f, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FLASHER_CHOICE fired = FlashersForPress(c.x, c.width);
        EXPECT_EQ(c.first, fired.first);
        EXPECT_EQ(c.second, fired.second);
    }
}

}  // namespace
