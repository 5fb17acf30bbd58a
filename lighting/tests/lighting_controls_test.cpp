// The scene layer's lighting controls: where the playfield fits and a press without lighting
// without a display; flashers by thirds of the window, the slider handler, the playfield's
// fitting applied, slider layout, intensities after frames, presses on a slider and light maps
// that cannot be loaded in a real GL window.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "LightingTestSupport.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/base/CCSet.h"
#include "engine/extensions/CCControlSlider.h"
#include "engine/nodes/CCDirector.h"
#include "engine/nodes/CCLabelTTF.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTouch.h"
#include "engine/platform/CCApplication.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/EngineTeardown.h"
#include "engine/render/CCTexture2D.h"
#include "engine/testing/test_support.h"
#include "lighting/HelloWorld.h"
#include "lighting/LightLayer.h"
#include "lighting/MixerSprite.h"
#include "lighting/SceneRules.h"

using namespace cc;
namespace fs = std::filesystem;

namespace {

// One press at view x (top-left origin), the way the view hands it over.
CCTouch* TouchAt(float x, float y) {
    // Callers get an autoreleased object and must not release it. The CCSet it is added to keeps
    // it alive, and id 0 is shared by every touch made here, so tests can tell touches apart only
    // by position.
    CCTouch* touch = new CCTouch();
    touch->setTouchInfo(0, x, y);
    touch->autorelease();
    return touch;
}

// An application object that reports a chosen target platform.
class PLATFORM_APPLICATION : public CCApplication {
public:
    explicit PLATFORM_APPLICATION(TargetPlatform platform) : platform(platform) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    // The sole override that matters to the tests: the slider layout differs between desktop and
    // handheld targets, and this lets one machine ask for either. The lifecycle overrides stay
    // empty because no test here runs the application's loop.
    TargetPlatform getTargetPlatform() override { return platform; }
    TargetPlatform platform;
};

// Fixture for the tests that need no GL: the director gets a plain view of 1920x1080, which
// becomes the layer's visible size, but there is no context behind it, so light maps and mixer are
// never built.
class LightingControlsTest : public testing::Test {
protected:
    void SetUp() override { engine_test::useFreshDirectorWithPlainView(view, 1920, 1080); }
    void TearDown() override { PurgeEngine(); }
    // A member rather than a local of SetUp, so it is still alive when TearDown purges the engine
    // that was given this view.
    CCEGLViewProtocol view;
};

}  // namespace

// The layer is only constructed, never initialised, so both flasher pointers are still null when
// the presses arrive. The handler has to cope with that as well as with a null touch set.
TEST_F(LightingControlsTest, PressesWithoutLightingChangeNothing) {
    HelloWorld* layer = new HelloWorld();
    CCSet* touches = CCSet::create();
    touches->addObject(TouchAt(100.0f, 100.0f));
    layer->ccTouchesBegan(touches, nullptr);
    layer->ccTouchesBegan(nullptr, nullptr);
    EXPECT_EQ(nullptr, layer->getFlasher1Layer());
    EXPECT_EQ(nullptr, layer->getFlasher2Layer());
    // The layer came from new and was added to no parent, so this release drops the only
    // reference.
    layer->release();
}

// Checks the pure calculation against hand-worked numbers. The layer moves by target minus visible
// size, and the playfield goes to the target's centre expressed in the layer: for a 1000-high
// target in 1080 the layer moves to y -80 and the centre is 500 + 80 = 580.
TEST_F(LightingControlsTest, FittingPlacesAndScalesThePlayfield) {
    // The scale is target height over playfield height, capped at 1, and a ratio from 0.925
    // upwards counts as 1, which crops a little instead of blurring. So 999/1080 = 0.925 gives 1,
    // while 998/1080 = 0.92407 is kept and needs smooth filtering.
    struct Case {
        const char* name;
        float visibleW, visibleH;  // the layer's visible size
        int targetW, targetH;
        int playfieldW, playfieldH;
        float layerX, layerY;  // where the layer moves
        float mixerX, mixerY;  // where the playfield's centre goes in the layer
        float scale;
        bool smooth;
    };
    // The mixing node is centred on the target and, at scale 1, has its edges on whole pixels
    // (half a pixel left of or above centre when that is needed).
    const std::vector<Case> cases = {
        {"1080 in 1920x1080: one texel per pixel", 1920, 1080, 1920, 1080, 4, 1080, 0, 0, 960, 540,
         1.0f, false},
        {"1000-high target: 0.926, cropped", 1920, 1080, 1920, 1000, 4, 1080, 0, -80, 960, 580,
         1.0f, false},
        {"999-high target: exactly 0.925, top edge raised to a pixel edge", 1920, 1080, 1920, 999,
         4, 1080, 0, -81, 960, 581, 1.0f, false},
        {"998-high target: just below, not snapped", 1920, 1080, 1920, 998, 4, 1080, 0, -82, 960,
         581, 0.9240741f, true},
        {"990-high target: shrunk", 1920, 1080, 1920, 990, 4, 1080, 0, -90, 960, 585, 0.9166667f,
         true},
        {"taller target never enlarges", 1920, 1200, 1920, 1200, 4, 1080, 0, 0, 960, 600, 1.0f,
         false},
        {"portrait 1080x1920", 1080, 1920, 1080, 1920, 4, 1080, 0, 0, 540, 960, 1.0f, false},
        {"portrait, small target", 1080, 1920, 600, 800, 4, 1080, -480, -1120, 780, 1520,
         0.7407407f, true},
        {"2560-high playfield in 1440", 2560, 1440, 2560, 1440, 4, 2560, 0, 0, 1280, 720, 0.5625f,
         true},
        {"odd-width 525x1050 in 1280x1024: half a pixel left", 1280, 1024, 1280, 1024, 525, 1050, 0,
         0, 639.5f, 512, 1.0f, false},
        {"odd-height playfield: half a pixel up", 1920, 1080, 1920, 1080, 4, 1081, 0, 0, 960,
         540.5f, 1.0f, false},
        {"odd-width target: left edge floored", 1919, 1080, 1919, 1080, 4, 1080, 0, 0, 959, 540,
         1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mixing node keeps the sprite's default anchor, its centre.
        const PLAYFIELD_FIT fit =
            PlayfieldFit(CCSize(c.visibleW, c.visibleH), c.targetW, c.targetH,
                         CCSize(static_cast<float>(c.playfieldW), static_cast<float>(c.playfieldH)),
                         CCPoint(0.5f, 0.5f));
        // The pixel-edge rule shows in the 999-high row. The centre would be 499.5 + 81 = 580.5,
        // which puts the top edge at 580.5 + 540 = 1120.5; raising that edge to 1121 moves the
        // centre to 581.
        EXPECT_FLOAT_EQ(c.layerX, fit.layerPosition.x);
        EXPECT_FLOAT_EQ(c.layerY, fit.layerPosition.y);
        // Sideways the left edge is floored instead. A 525-wide playfield centred at 640 would
        // start at 377.5, so it starts at 377 and its centre becomes 639.5.
        EXPECT_FLOAT_EQ(c.mixerX, fit.playfieldPosition.x);
        EXPECT_FLOAT_EQ(c.mixerY, fit.playfieldPosition.y);
        EXPECT_FLOAT_EQ(c.scale, fit.scale);
        // Smooth goes with a scale other than 1: at one texel per pixel, on whole pixel edges,
        // linear filtering has nothing to blend.
        EXPECT_EQ(c.smooth, fit.smooth);
    }
}

TEST_F(LightingControlsTest, FittingWithoutPlayfieldOnlyMovesTheLayer) {
    // Without a GL context the driver check fails: the layer has no playfield.
    HelloWorld* layer = new HelloWorld();
    // init succeeds although no lighting can be built; the missing mixer asserted next is what
    // makes this the case without a playfield.
    ASSERT_TRUE(layer->init());
    ASSERT_EQ(nullptr, layer->getMixer());
    // The offsets expected below are differences from this size, so the test stops here if the
    // view reports another one.
    ASSERT_EQ(1920.0f, layer->getVisibleSize().width);
    ASSERT_EQ(1080.0f, layer->getVisibleSize().height);
    engine_test::LogCapture log;
    layer->fitToWindow(1900, 1000);
    // 1900 - 1920 = -20 and 1000 - 1080 = -80, the same layer offsets as with a playfield.
    EXPECT_FLOAT_EQ(-20.0f, layer->getPosition().x);
    EXPECT_FLOAT_EQ(-80.0f, layer->getPosition().y);
    // The filtering and scale lines belong to fitting the playfield; without one, nothing may be
    // logged.
    EXPECT_TRUE(log.lines.empty()) << log.listing();
    layer->release();
}

namespace {

// A real window (its size is the visible size) with the generated assets of one folder.
class LightingControlsGLTest : public testing::Test {
protected:
    void TearDown() override { PurgeEngine(); }
    // Call this first in each GL test. It drops the old director before the window is made, and
    // only then sets the scale factor and file paths, as those belong to the new shared objects.
    // It returns false when no window could be created, and the reason is in
    // CCEGLView::lastCreationError().
    bool Open(int width, int height, const std::string& root, const char* folder) {
        CCDirector::purgeSharedDirector();
        if (lighting_test::OpenTestWindow(width, height) == nullptr) {
            return false;
        }
        // With a factor of 1 a texture's size in points equals its size in pixels, which the
        // expected positions and scales in these tests count on.
        CCDirector::sharedDirector()->setContentScaleFactor(1.0f);
        CCFileUtils::sharedFileUtils()->setResourceRoot(root);
        CCFileUtils::sharedFileUtils()->addSearchPath(folder);
        return true;
    }
    static std::string AssetRoot() {
        const char* root = std::getenv("VELORIN_ASSET_DIR");
        return root != nullptr ? root : "";
    }
    // Ask only after Open has succeeded: GLEW fills in these flags when it is initialised on a
    // current context. Either float texture extension will do, but OpenGL 2.0 is required as well.
    static bool DriverSuffices() {
        return (GLEW_ARB_texture_float || GLEW_ATI_texture_float) && GLEW_VERSION_2_0;
    }
    // A plain texture of the given size standing in for the first light map.
    static CCTexture2D* MakePlayfieldTexture(int width, int height) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 128);
        CCTexture2D* texture = new CCTexture2D();
        texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, width, height,
                              CCSize(static_cast<float>(width), static_cast<float>(height)));
        return texture;
    }
    static GLint MinFilterOf(CCTexture2D* texture) {
        GLint value = 0;
        // glGetTexParameteriv reads from the bound texture, so the texture is bound for the query.
        // Afterwards the binding is 0, not whatever was bound before.
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }
};

}  // namespace

// The companion of the table test above: the expected places come from PlayfieldFit itself, so
// this one checks only that fitToWindow applies them to the layer, the mixer, the texture filter
// and the log.
TEST_F(LightingControlsGLTest, FittingAppliesThePlacesScaleFilteringAndLogLines) {
    ASSERT_TRUE(Open(1920, 1080, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
    if (!DriverSuffices()) {
        GTEST_SKIP() << "the driver lacks floating-point textures";
    }
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    MIXER_SPRITE* mixer = layer->getMixer();
    ASSERT_NE(nullptr, mixer);
    // The environment light map's texture stands for the playfield here; its minifying filter is
    // the one read back after each fit.
    CCTexture2D* playfield = layer->getEnvLayer()->GetTexture();
    const CCSize size = mixer->getContentSize();
    // Each target switches the filtering from the one before, so the test sees every switch.
    struct Case {
        const char* name;
        int targetW, targetH;
        bool smooth;
    };
    const std::vector<Case> cases = {
        {"990-high target: shrunk", 1920, 990, true},
        {"the whole window: one texel per pixel", 1920, 1080, false},
        {"portrait-sized target", 600, 800, true},
        {"999-high target: exactly 0.925", 1920, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PLAYFIELD_FIT fit = PlayfieldFit(layer->getVisibleSize(), c.targetW, c.targetH, size,
                                               mixer->getAnchorPoint());
        // Guards the table: if the calculation no longer gave the filtering a row was chosen for,
        // the switch that row is meant to show would not happen.
        ASSERT_EQ(c.smooth, fit.smooth);
        // A fresh capture for each row, so the count of two lines covers this one call to
        // fitToWindow and not the fits before it.
        engine_test::LogCapture log;
        layer->fitToWindow(c.targetW, c.targetH);

        EXPECT_FLOAT_EQ(fit.layerPosition.x, layer->getPosition().x);
        EXPECT_FLOAT_EQ(fit.layerPosition.y, layer->getPosition().y);
        EXPECT_FLOAT_EQ(fit.playfieldPosition.x, mixer->getPosition().x);
        EXPECT_FLOAT_EQ(fit.playfieldPosition.y, mixer->getPosition().y);
        EXPECT_FLOAT_EQ(fit.scale, mixer->getScale());
        EXPECT_EQ(c.smooth ? GL_LINEAR : GL_NEAREST, MinFilterOf(playfield));

        char format[128];
        // %f prints six decimals, so with a 1080-high playfield the first row expects "1920x990
        // (1080.000000): Scale 0.916667".
        std::snprintf(format, sizeof format, "%dx%d (%f): Scale %f", c.targetW, c.targetH,
                      static_cast<double>(size.height), static_cast<double>(fit.scale));
        ASSERT_EQ(2u, log.lines.size()) << log.listing();
        EXPECT_EQ(c.smooth ? "Smooth scaling" : "No smooth scaling", log.lines[0]);
        EXPECT_EQ(format, log.lines[1]);
    }
    // The documented line for the common desktop.
    engine_test::LogCapture log;
    // The last row already left the filtering unsmoothed, yet two lines are still expected: the
    // filtering line is logged at every fit, not just when it changes.
    layer->fitToWindow(1920, 1080);
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ("1920x1080 (1080.000000): Scale 1.000000", log.lines[1]);
    layer->release();
}

// The presses go straight to ccTouchesBegan, so neither the news veil nor a slider can claim them
// first. With W = 1920 the borders are 640 and 1280 and belong to both sides: x up to 1280 fires
// the first flasher, x from 640 the second.
TEST_F(LightingControlsGLTest, PressesFireFlashersByThirdsOfTheWidth) {
    const float W = 1920.0f;
    struct Case {
        const char* name;
        std::vector<float> xs;  // view x of each touch in the set; a negative entry is null
        bool first, second;
    };
    // std::nextafter gives the neighbouring float, so the rows beside the borders would notice an
    // inclusive comparison turned strict, or the reverse.
    const std::vector<Case> cases = {
        {"left edge", {0.0f}, true, false},
        {"0.2 W: first only", {0.2f * W}, true, false},
        {"just left of W/3", {std::nextafter(W / 3.0f, 0.0f)}, true, false},
        {"exactly W/3: both", {W / 3.0f}, true, true},
        {"0.5 W: both", {0.5f * W}, true, true},
        {"exactly 2W/3: both", {2.0f * W / 3.0f}, true, true},
        {"just right of 2W/3", {std::nextafter(2.0f * W / 3.0f, W)}, false, true},
        {"0.9 W: second only", {0.9f * W}, false, true},
        {"right edge", {W - 1.0f}, false, true},
        {"two touches, left and right", {0.1f * W, 0.9f * W}, true, true},
        {"a null entry ends the set", {0.9f * W, -1.0f, 0.1f * W}, false, true},
        {"a null entry first: nothing", {-1.0f, 0.5f * W}, false, false},
        {"an empty set", {}, false, false},
    };
    ASSERT_TRUE(Open(1920, 1080, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
    if (!DriverSuffices()) {
        GTEST_SKIP() << "the driver lacks floating-point textures";
    }
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    LIGHT_LAYER* flasher1 = layer->getFlasher1Layer();
    LIGHT_LAYER* flasher2 = layer->getFlasher2Layer();
    ASSERT_NE(nullptr, flasher1);
    ASSERT_NE(nullptr, flasher2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching both off before each press makes isOn afterwards the result of this row's
        // touches alone.
        flasher1->SwitchOff();
        flasher2->SwitchOff();
        CCSet* touches = CCSet::create();
        for (float x : c.xs) {
            // A null entry is put into the set on purpose. In the row 1728, null, 192 the walk
            // stops at the null, so the touch at 192 is never reached and the first flasher stays
            // off.
            touches->addObject(x < 0.0f ? nullptr : TouchAt(x, 500.0f));
        }
        layer->ccTouchesBegan(touches, nullptr);
        EXPECT_EQ(c.first, flasher1->isOn);
        EXPECT_EQ(c.second, flasher2->isOn);
    }
    layer->release();
}

TEST_F(LightingControlsGLTest, SliderHandlerStoresTheSendersValueOnly) {
    ASSERT_TRUE(Open(1920, 1080, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
    if (!DriverSuffices()) {
        GTEST_SKIP() << "the driver lacks floating-point textures";
    }
    // Builds a sprite without a picture whose content size is set through its texture rectangle;
    // that is enough to make up a slider that never gets drawn.
    auto sized = [](float w, float h) {
        CCSprite* sprite = CCSprite::create();
        sprite->setTextureRect(CCRect(0, 0, w, h));
        return sprite;
    };
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    ASSERT_NE(nullptr, layer->getEnvSlider());
    ASSERT_NE(nullptr, layer->getGiSlider());
    ASSERT_FLOAT_EQ(0.5f, layer->getEnvSliderValue());
    ASSERT_FLOAT_EQ(0.5f, layer->getGiSliderValue());
    // This slider is unknown to the layer, which must go by the sender's identity and not take
    // just any slider's value.
    CCControlSlider* stranger =
        CCControlSlider::create(sized(600, 48), sized(600, 48), sized(72, 72));
    struct Case {
        const char* name;
        CCControlSlider* sender;
        float value;
        float env, gi;
    };
    // The rows build on each other: each expects the value stored by the row before to be still
    // there, so the environment value stays 0.8 after the first row. Reordering them changes the
    // expected numbers.
    const std::vector<Case> cases = {
        {"environment slider", layer->getEnvSlider(), 0.8f, 0.8f, 0.5f},
        {"general illumination slider", layer->getGiSlider(), 0.1f, 0.8f, 0.1f},
        {"another slider changes nothing", stranger, 0.3f, 0.8f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.sender->setValue(c.value);
        // Called directly so that the stranger reaches the handler too, as nothing in this test
        // connects it to the layer.
        layer->sliderValueChanged(c.sender, CCControlEventValueChanged);
        EXPECT_FLOAT_EQ(c.env, layer->getEnvSliderValue());
        EXPECT_FLOAT_EQ(c.gi, layer->getGiSliderValue());
    }
    // A null sender matches neither slider and must leave both stored values alone.
    layer->sliderValueChanged(nullptr, CCControlEventValueChanged);
    EXPECT_FLOAT_EQ(0.8f, layer->getEnvSliderValue());
    EXPECT_FLOAT_EQ(0.1f, layer->getGiSliderValue());
    layer->release();
}

// The expected desktop scale is the visible width over 2880, so the 600-point track becomes 400
// long at 1920; the handheld row doubles it. The x positions are 50 and 125 times the scale, and
// in portrait both sliders use the first of them.
TEST_F(LightingControlsGLTest, SlidersStandUprightScaledToTheVisibleWidth) {
    struct Case {
        const char* name;
        int width, height;
        TargetPlatform platform;
        float scale;
        float envX, giX;
        float envLowerY, giLowerY;
    };
    // The generated track is 600 points long.
    const std::vector<Case> cases = {
        {"1920x1080", 1920, 1080, kTargetLinux, 0.6666667f, 33.333336f, 83.333336f, 480.0f, 480.0f},
        {"1280x1024", 1280, 1024, kTargetWindows, 0.44444445f, 22.222223f, 55.555557f, 624.0f,
         624.0f},
        {"1080x1920 portrait: one above the other", 1080, 1920, kTargetMacOS, 0.375f, 18.75f,
         18.75f, 1582.5f, 1278.75f},
        {"1920x1080 on a handheld platform: full size", 1920, 1080, kTargetAndroid, 1.3333334f,
         66.66667f, 166.66667f, -120.0f, -120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(c.width, c.height, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
        if (!DriverSuffices()) {
            GTEST_SKIP() << "the driver lacks floating-point textures";
        }
        // Must exist before init, which lays out the sliders for the platform it reports. As a
        // local of the loop body it also outlives the PurgeEngine call at the end.
        PLATFORM_APPLICATION application(c.platform);
        HelloWorld* layer = new HelloWorld();
        ASSERT_TRUE(layer->init());
        ASSERT_NE(nullptr, layer->getEnvSlider());
        ASSERT_NE(nullptr, layer->getGiSlider());
        const float w = layer->getEnvSlider()->getContentSize().width;
        // The scales in the table were worked out for this track length, so other assets stop the
        // test here rather than fail each position below.
        ASSERT_FLOAT_EQ(600.0f, w);
        // On-screen length of the track, 600 * 0.6666667 = 400 in the first row. The checks on the
        // upper ends and the portrait gap are all multiples of it.
        const float length = w * c.scale;
        for (CCControlSlider* slider : {layer->getEnvSlider(), layer->getGiSlider()}) {
            EXPECT_FLOAT_EQ(c.scale, slider->getScale());
            EXPECT_FLOAT_EQ(-90.0f, slider->getRotation());
            // Anchoring at the left end's middle makes the position the minimum end, and turning
            // by -90 degrees sends the rest of the track upwards from there.
            EXPECT_FLOAT_EQ(0.0f, slider->getAnchorPoint().x);
            EXPECT_FLOAT_EQ(0.5f, slider->getAnchorPoint().y);
            EXPECT_FLOAT_EQ(0.0f, slider->getMinimumValue());
            EXPECT_FLOAT_EQ(1.0f, slider->getMaximumValue());
            EXPECT_FLOAT_EQ(0.5f, slider->getValue());
            EXPECT_EQ(layer, slider->getParent());
            EXPECT_EQ(1, slider->getZOrder());
        }
        EXPECT_NEAR(c.envX, layer->getEnvSlider()->getPosition().x, 1e-3);
        EXPECT_NEAR(c.giX, layer->getGiSlider()->getPosition().x, 1e-3);
        const float envLower = c.envLowerY;
        const float giLower = c.giLowerY;
        // The lower end lies one and a half lengths below the top: 1080 - 1.5 * 400 = 480. On the
        // handheld row the length is 800, so the result is -120 and the slider starts below the
        // window.
        EXPECT_NEAR(envLower, layer->getEnvSlider()->getPosition().y, 1e-3);
        EXPECT_NEAR(giLower, layer->getGiSlider()->getPosition().y, 1e-3);
        // The environment slider's upper end stands half a length below the top.
        EXPECT_NEAR(c.height - 0.5f * length, envLower + length, 1e-3);
        // The minimum end is the anchor, at the bottom: the slider's node x axis points up.
        const CCPoint maximumEnd = layer->getEnvSlider()->convertToWorldSpace(CCPoint(w, 24.0f));
        // The local point (600, 24) is the far end of the 48-high track at mid height. In the
        // first row it must land at 480 + 400 = 880; a rotation with the wrong sign would put it
        // below the anchor instead.
        EXPECT_NEAR(envLower + length, maximumEnd.y, 1e-2);
        if (c.width < c.height) {
            // For 1080x1920 the length is 225, so the gap is 1582.5 - (1278.75 + 225) = 78.75,
            // which is 0.35 * 225.
            EXPECT_NEAR(0.35f * length, envLower - (giLower + length), 1e-3) << "portrait gap";
        }
        EXPECT_FLOAT_EQ(0.5f, layer->getEnvSliderValue());
        EXPECT_FLOAT_EQ(0.5f, layer->getGiSliderValue());
        layer->release();
        // Each row needs a window of its own size, so the engine is taken down here and not only
        // in TearDown. The layer is released before that.
        PurgeEngine();
    }
}

// Slider light grows with the square of the value: 2.5 * v * v for the environment and 5 * v * v
// for general illumination, so 0.5 gives 0.625 and 1.25. A flasher gains 2.5 a frame up to 5,
// holds for one frame while it switches off, then loses 1.25 a frame.
TEST_F(LightingControlsGLTest, IntensitiesFollowSlidersAndFlashers) {
    ASSERT_TRUE(Open(1920, 1080, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
    if (!DriverSuffices()) {
        GTEST_SKIP() << "the driver lacks floating-point textures";
    }
    HelloWorld* layer = new HelloWorld();
    // Started before init because the first fitting, and with it the two log lines checked below,
    // happens inside init.
    engine_test::LogCapture log;
    ASSERT_TRUE(layer->init());
    ASSERT_NE(nullptr, layer->getMixer()) << log.listing();
    EXPECT_TRUE(log.contains("No smooth scaling")) << log.listing();
    EXPECT_TRUE(log.contains("1920x1080 (1080.000000): Scale 1.000000")) << log.listing();
    ASSERT_EQ(4u, layer->getMixer()->GetLayerCount());
    // The mixer's slots are 0 environment, 1 general illumination, 2 and 3 the flashers. The
    // computed levels arrive only with the first update, and until then each slot holds 1.
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_FLOAT_EQ(1.0f, layer->getMixer()->GetLayerIntensity(slot))
            << "before the first update";
    }
    EXPECT_EQ(nullptr, layer->getMixer()->getParent()) << "the splash's end adds the mixing node";
    EXPECT_TRUE(layer->getFlasher1Layer()->isFlasher);
    EXPECT_TRUE(layer->getFlasher2Layer()->isFlasher);
    EXPECT_FALSE(layer->getEnvLayer()->isFlasher);

    const float frame = 1.0f / 60.0f;
    struct Step {
        const char* name;
        float envValue, giValue;  // negative: leave the slider alone
        float pressX;             // negative: no press before the frame
        float env, gi, flasher1, flasher2;
    };
    const float W = 1920.0f;
    // Each row is exactly one frame and starts from the state the row before left, so rows cannot
    // be dropped or moved. The right-third press near the end finds the second flasher already
    // rising, and it goes on to 5 instead of starting again.
    const std::vector<Step> steps = {
        {"start levels", -1, -1, -1, 0.625f, 1.25f, 0.0f, 0.0f},
        {"both sliders at the top", 1.0f, 1.0f, -1, 2.5f, 5.0f, 0.0f, 0.0f},
        {"both sliders at the bottom", 0.0f, 0.0f, -1, 0.0f, 0.0f, 0.0f, 0.0f},
        {"back to the middle", 0.5f, 0.5f, -1, 0.625f, 1.25f, 0.0f, 0.0f},
        {"left-third press: first flasher rises", -1, -1, 0.2f * W, 0.625f, 1.25f, 2.5f, 0.0f},
        {"full", -1, -1, -1, 0.625f, 1.25f, 5.0f, 0.0f},
        {"full, switched off", -1, -1, -1, 0.625f, 1.25f, 5.0f, 0.0f},
        {"falling", -1, -1, -1, 0.625f, 1.25f, 3.75f, 0.0f},
        {"falling", -1, -1, -1, 0.625f, 1.25f, 2.5f, 0.0f},
        {"falling", -1, -1, -1, 0.625f, 1.25f, 1.25f, 0.0f},
        {"back at rest", -1, -1, -1, 0.625f, 1.25f, 0.0f, 0.0f},
        {"middle press: both", -1, -1, 0.5f * W, 0.625f, 1.25f, 2.5f, 2.5f},
        {"right-third press while both rise", -1, -1, 0.9f * W, 0.625f, 1.25f, 5.0f, 5.0f},
        {"quarter slider", 0.25f, 0.75f, -1, 0.15625f, 2.8125f, 5.0f, 5.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.envValue >= 0.0f) {
            layer->getEnvSlider()->setValue(s.envValue);
        }
        if (s.giValue >= 0.0f) {
            layer->getGiSlider()->setValue(s.giValue);
        }
        if (s.pressX >= 0.0f) {
            CCSet* touches = CCSet::create();
            touches->addObject(TouchAt(s.pressX, 900.0f));
            layer->ccTouchesBegan(touches, nullptr);
        }
        // Calling update by hand, with no director loop running, ties each row to one step of
        // fixed length.
        layer->update(frame);  // the lighting step, with the news indicator and the splash
        EXPECT_FLOAT_EQ(s.env, layer->getMixer()->GetLayerIntensity(0));
        EXPECT_FLOAT_EQ(s.gi, layer->getMixer()->GetLayerIntensity(1));
        EXPECT_FLOAT_EQ(s.flasher1, layer->getMixer()->GetLayerIntensity(2));
        EXPECT_FLOAT_EQ(s.flasher2, layer->getMixer()->GetLayerIntensity(3));
    }
    layer->release();
}

// Here the presses enter through the view, so the veil, the sliders and the layer compete for them
// in their real order, unlike in the tests that call ccTouchesBegan themselves.
TEST_F(LightingControlsGLTest, PressOnASliderMovesItAndFiresNoFlasher) {
    ASSERT_TRUE(Open(1920, 1080, AssetRoot(), "1080")) << CCEGLView::lastCreationError();
    if (!DriverSuffices()) {
        GTEST_SKIP() << "the driver lacks floating-point textures";
    }
    CCScene* scene = CCScene::create();
    HelloWorld* layer = new HelloWorld();
    ASSERT_TRUE(layer->init());
    scene->addChild(layer);
    // The scene now holds the layer, so the pointer stays usable below for as long as the scene
    // lives.
    layer->release();
    // Nodes take touches only once they have been entered. No director runs this scene, so the
    // test enters it here and leaves it with onExit at the end.
    scene->onEnter();
    CCEGLViewProtocol* view = CCDirector::sharedDirector()->getOpenGLView();

    // While the news panel is shown its veil claims every press: no flasher.
    view->handleTouchBegan(300.0f, 300.0f);
    view->handleTouchEnded(300.0f, 300.0f);
    EXPECT_FALSE(layer->getFlasher1Layer()->isOn) << "the veil let a press through";
    // Removes the veil. The very same press at (300, 300) is repeated at the end of the test and
    // does fire the flasher, which shows that the veil was what stopped it.
    layer->closeNews(nullptr);

    // The environment slider: x = 33.3, from y = 480 (minimum) to 880 in world points; a press
    // three quarters up is at world y 780, view y 300.
    view->handleTouchBegan(33.0f, 300.0f);
    view->handleTouchEnded(33.0f, 300.0f);
    // (780 - 480) / 400 = 0.75. The tolerance allows for the press being given in whole pixels.
    EXPECT_NEAR(0.75f, layer->getEnvSliderValue(), 1e-3);
    EXPECT_FALSE(layer->getFlasher1Layer()->isOn) << "the slider swallowed the press";
    EXPECT_FALSE(layer->getFlasher2Layer()->isOn);
    // Dragging the general illumination slider to the top.
    view->handleTouchBegan(83.0f, 400.0f);
    // The drag starts at world y 680, the middle of the track, and ends at 980, which is 100 above
    // the upper end at 880. The value has to stop at 1.
    view->handleTouchMoved(83.0f, 100.0f);
    view->handleTouchEnded(83.0f, 100.0f);
    EXPECT_FLOAT_EQ(1.0f, layer->getGiSliderValue());
    EXPECT_FALSE(layer->getFlasher1Layer()->isOn);
    // Beside the sliders, still in the left third: the first flasher.
    view->handleTouchBegan(300.0f, 300.0f);
    view->handleTouchEnded(300.0f, 300.0f);
    EXPECT_TRUE(layer->getFlasher1Layer()->isOn);
    EXPECT_FALSE(layer->getFlasher2Layer()->isOn);
    scene->onExit();
}

TEST_F(LightingControlsGLTest, UnloadableLightMapShowsAMessageInsteadOfTheLighting) {
    struct Case {
        const char* name;
        const char* file;
        const char* damage;  // "missing", "truncated" or "garbage"
    };
    // The damaged file must be the kind this build loads; damaging the other kind would leave the
    // lighting intact.
    const char* const ext = HDR_LIGHT_MAPS ? ".exr" : ".png";
    const std::vector<Case> cases = {
        {"general illumination truncated", "gi", "truncated"},
        {"environment missing", "env", "missing"},
        {"second flasher not a picture", "flasher_2", "garbage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the assets, so the shared ones stay whole for the
        // other tests. Being a local of the loop body, the folder is there until after
        // PurgeEngine.
        const engine_test::TemporaryFolder root("velorin_controls_test");
        const fs::path folder = fs::path(root.path) / "1080";
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(fs::path(AssetRoot()) / "1080")) {
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        const fs::path damaged = folder / (std::string(c.file) + ext);
        const std::string damage = c.damage;
        if (damage == "missing") {
            fs::remove(damaged);
        } else if (damage == "truncated") {
            // Keeps the first third, so the file is found and begins like a real picture, and
            // loading fails only part of the way through.
            fs::resize_file(damaged, fs::file_size(damaged) / 3);
        } else {
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "not a light map at all";
        }

        ASSERT_TRUE(Open(1920, 1080, root.path, "1080")) << CCEGLView::lastCreationError();
        HelloWorld* layer = new HelloWorld();
        engine_test::LogCapture log;
        // A broken light map must not fail init: the scene still comes up, with a message in place
        // of the lighting.
        ASSERT_TRUE(layer->init());
        // As at the end of the first frame: only what someone holds survives.
        CCPoolManager::sharedPoolManager()->pop();

        EXPECT_TRUE(
            log.contains(std::string("Light map \"") + c.file + ext + "\" could not be loaded"))
            << log.listing();
        // One bad file is enough to give up the whole lighting. The three maps that could be
        // loaded are dropped as well, and every getter must return null rather than a pointer to
        // something the pool has freed.
        EXPECT_EQ(nullptr, layer->getEnvLayer());
        EXPECT_EQ(nullptr, layer->getGiLayer());
        EXPECT_EQ(nullptr, layer->getFlasher1Layer());
        EXPECT_EQ(nullptr, layer->getFlasher2Layer());
        EXPECT_EQ(nullptr, layer->getMixer());
        EXPECT_EQ(nullptr, layer->getEnvSlider());
        EXPECT_EQ(nullptr, layer->getGiSlider());
        ASSERT_NE(nullptr, layer->getGlErrorLabel());
        EXPECT_STREQ("The light maps could not be loaded.", layer->getGlErrorLabel()->getString());
        EXPECT_STREQ("Marker Felt", layer->getGlErrorLabel()->getFontName());
        EXPECT_EQ(32.0f, layer->getGlErrorLabel()->getFontSize());
        // (960, 540) is the middle of the 1920x1080 window, and the centred anchor checked below
        // puts the text's own middle there.
        EXPECT_EQ(960.0f, layer->getGlErrorLabel()->getPosition().x);
        EXPECT_EQ(540.0f, layer->getGlErrorLabel()->getPosition().y);
        EXPECT_EQ(0.5f, layer->getGlErrorLabel()->getAnchorPoint().x);
        EXPECT_EQ(0.5f, layer->getGlErrorLabel()->getAnchorPoint().y);
        EXPECT_EQ(layer, layer->getGlErrorLabel()->getParent());
        EXPECT_EQ(1, layer->getGlErrorLabel()->getZOrder());
        // Beside the four link-button menus, the message alone stands among the controls.
        unsigned int controls = 0;
        for (CCNode* child : layer->getChildren()) {
            EXPECT_EQ(nullptr, dynamic_cast<CCControlSlider*>(child)) << "a slider was added";
            controls += child->getZOrder() == 1 ? 1 : 0;
        }
        // Four menus plus the message, counted by z-order 1, the order the sliders would have had
        // too.
        EXPECT_EQ(5u, controls);
        EXPECT_FALSE(log.contains("Scale")) << "no playfield was fitted";

        // Presses and frames go on without the lighting.
        CCSet* touches = CCSet::create();
        touches->addObject(TouchAt(100.0f, 100.0f));
        // The flashers are null now, after a completed init, and the press must pass without
        // touching them.
        layer->ccTouchesBegan(touches, nullptr);
        layer->release();

        // The next case opens a new window and reads another folder, so nothing of this engine may
        // carry over. TearDown purges once more after the last case.
        PurgeEngine();
    }
}
