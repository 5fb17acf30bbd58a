// The display object's figures from the engine's settings, the answers derived from its own
// virtual operations, and the life of the one display object.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_interface.h"
#include "engine/nodes/CCDirector.h"
#include "engine/platform/CCDevice.h"
#include "engine/platform/CCEGLView.h"
#include "engine/platform/Win32Shims.h"

using namespace cc;

namespace {

// Checks the display object's answers against settings pushed into the engine: a frame size
// through a window-less view, a scale factor on the director and a DPI override on the device. The
// fixture's own `display` is separate from the shared object behind GetDisplay, which the lifetime
// and desktop cases use. The director, the DPI override and the shared object all outlive a single
// case, so the fixture resets them. Subclasses with fixed answers show which results go through
// virtual calls.
class DisplayObjectTest : public ::testing::Test {
protected:
    void SetUp() override { CCDirector::purgeSharedDirector(); }
    void TearDown() override {
        // The director may still hold the address of `view`, a member of this fixture, so it is
        // purged here, before the members are destroyed.
        CCDirector::purgeSharedDirector();
        CCDevice::overrideDPI(0);
        ReleaseDisplay();
    }
    // Gives the director a window-less view with the delegate's settings: design size = frame.
    void UseVisibleSize(float width, float height) {
        view.setFrameSize(width, height);
        view.setDesignResolutionSize(width, height, kResolutionShowAll);
        CCDirector::sharedDirector()->setOpenGLView(&view);
    }
    CCEGLViewProtocol view;
    DISPLAY_OBJECT display;
};

TEST_F(DisplayObjectTest, VisibleSizeAndAspectRatio) {
    struct Case {
        const char* name;
        float width, height;
        std::uint32_t visibleWidth, visibleHeight;
        float aspectRatio;
    };
    // The ratio is taken from the truncated sizes: 1919.9 becomes 1919, and the expected ratio is
    // 1919 / 1080, not 1919.9 / 1080.
    const Case cases[] = {
        {"full hd", 1920.0f, 1080.0f, 1920, 1080, 1.7777778f},
        {"fraction truncated", 1919.9f, 1080.0f, 1919, 1080, static_cast<float>(1919.0 / 1080.0)},
        {"fraction of height truncated", 1280.0f, 1023.99f, 1280, 1023,
         static_cast<float>(1280.0 / 1023.0)},
        {"portrait", 1080.0f, 1920.0f, 1080, 1920, 0.5625f},
        {"square", 600.0f, 600.0f, 600, 600, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseVisibleSize(c.width, c.height);
        EXPECT_EQ(c.visibleWidth, display.GetVisibleWidth());
        EXPECT_EQ(c.visibleHeight, display.GetVisibleHeight());
        EXPECT_EQ(c.aspectRatio, display.GetAspectRatio());
    }
}

// SetUp has just purged the director and this case sets no view, so the sizes must come back as
// zero without one.
TEST_F(DisplayObjectTest, NoViewMeansZeroVisibleSize) {
    EXPECT_EQ(0u, display.GetVisibleWidth());
    EXPECT_EQ(0u, display.GetVisibleHeight());
}

TEST_F(DisplayObjectTest, FrameRateAndPeriod) {
    EXPECT_EQ(60u, display.GetFrameRate());
    // Exact comparison is intended: this literal is the float nearest to 1 / 60.
    EXPECT_EQ(0.016666668f, display.GetFramePeriod());
}

TEST_F(DisplayObjectTest, ContentScaleConversions) {
    struct Case {
        const char* name;
        float scale;
        float value;
        float pixels;  // PointsToPixels(value)
        float points;  // PixelsToPoints(value)
        bool doubleScale;
    };
    // The two conversions run in opposite directions from the same value: at scale 1.5, 540 points
    // are 540 * 1.5 = 810 pixels, while 540 pixels are 540 / 1.5 = 360 points. Only a factor of
    // exactly 2 counts as double scale, so 3 gives false.
    const Case cases[] = {
        {"scale 1", 1.0f, 540.0f, 540.0f, 540.0f, false},
        {"scale 2", 2.0f, 540.0f, 1080.0f, 270.0f, true},
        {"scale 1.5", 1.5f, 540.0f, 810.0f, 360.0f, false},
        {"scale 3 rounds in double", 3.0f, 1.0f, 3.0f, static_cast<float>(1.0 / 3.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCDirector::sharedDirector()->setContentScaleFactor(c.scale);
        EXPECT_EQ(c.scale, display.GetContentScale());
        EXPECT_EQ(c.pixels, display.PointsToPixels(c.value));
        EXPECT_EQ(c.points, display.PixelsToPoints(c.value));
        EXPECT_EQ(c.doubleScale, display.IsDoubleScale());
    }
}

TEST_F(DisplayObjectTest, HighDensityFromTheDeviceDpi) {
    struct Case {
        const char* name;
        int dpi;
        bool highDensity;
    };
    // 249 and 250 sit on either side of the limit, which itself counts as high density.
    const Case cases[] = {
        {"ordinary screen", 96, false},
        {"just below", 249, false},
        {"threshold", 250, true},
        {"retina-like", 326, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCDevice::overrideDPI(c.dpi);
        EXPECT_EQ(c.highDensity, display.IsHighDensity());
    }
}

// A display object that answers the base operations itself: the derived answers must follow.
class SCRIPTED_DISPLAY : public DISPLAY_OBJECT {
public:
    std::uint32_t GetVisibleWidth() override { return 1000; }
    std::uint32_t GetVisibleHeight() override { return 400; }
    std::uint32_t GetFrameRate() override { return 50; }
    float GetContentScale() override { return 4.0f; }
};

// Each expected figure comes from the scripted answers: 1000 / 400 = 2.5, 1 / 50 = 0.02, 10 * 4 =
// 40 and 10 / 4 = 2.5. A derived operation that asked the engine directly would miss them.
TEST_F(DisplayObjectTest, DerivedAnswersUseTheObjectsOwnOperations) {
    SCRIPTED_DISPLAY scripted;
    EXPECT_EQ(2.5f, scripted.GetAspectRatio());
    EXPECT_EQ(0.02f, scripted.GetFramePeriod());
    EXPECT_EQ(40.0f, scripted.PointsToPixels(10.0f));
    EXPECT_EQ(2.5f, scripted.PixelsToPoints(10.0f));
    // The double-scale test reads the engine's factor, not the object's.
    EXPECT_FALSE(scripted.IsDoubleScale());
}

TEST_F(DisplayObjectTest, ZeroVisibleHeightIsNotGuarded) {
    UseVisibleSize(0.0f, 0.0f);
    // The division is done in double, so a zero height gives a floating-point result instead of an
    // integer division trap.
    const float ratio = display.GetAspectRatio();
    EXPECT_TRUE(ratio != ratio);  // 0 / 0 is not a number
}

class COUNTED_DISPLAY : public DISPLAY_OBJECT {
public:
    // Static, because the count is read after the object has been deleted.
    static int deleted;
    ~COUNTED_DISPLAY() override { ++deleted; }
};
int COUNTED_DISPLAY::deleted = 0;

TEST_F(DisplayObjectTest, OneDisplayObjectUntilReleased) {
    DISPLAY_INTERFACE* first = GetDisplay();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetDisplay());
    EXPECT_TRUE(GetDisplayPointerForTests().IsValid());

    ReleaseDisplay();
    EXPECT_FALSE(GetDisplayPointerForTests().IsValid());
    ReleaseDisplay();  // nothing left to delete
    EXPECT_FALSE(GetDisplayPointerForTests().IsValid());

    // A replaced object is deleted through the interface when released, and the next GetDisplay
    // makes a plain display object again.
    COUNTED_DISPLAY::deleted = 0;
    // With a valid pointer in place GetDisplay returns this object as it is: it creates nothing
    // and does not call Initialise.
    GetDisplayPointerForTests().Assign(new COUNTED_DISPLAY());
    EXPECT_NE(nullptr, dynamic_cast<COUNTED_DISPLAY*>(GetDisplay()));
    ReleaseDisplay();
    EXPECT_EQ(1, COUNTED_DISPLAY::deleted);
    DISPLAY_INTERFACE* fresh = GetDisplay();
    // The type is checked rather than the address, since a new object may be given the memory of
    // the deleted one. The cast has to be dynamic because DISPLAY_INTERFACE is a virtual base,
    // from which static_cast cannot go down.
    EXPECT_EQ(nullptr, dynamic_cast<COUNTED_DISPLAY*>(fresh));
    EXPECT_NE(nullptr, dynamic_cast<DISPLAY_OBJECT*>(fresh));
}

// Needs the X server of the test run: the desktop size is the primary screen's.
TEST(DisplayObjectE2ETest, DesktopSizeIsThePrimaryScreen) {
    RECT rectangle{0, 0, 0, 0};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &rectangle));
    const VECTOR_2D size = GetDisplay()->GetDesktopSize();
    // Comparing with the right and bottom edges relies on the rectangle starting at the origin;
    // GetDesktopSize itself returns right minus left and bottom minus top.
    EXPECT_EQ(static_cast<float>(rectangle.right), size.x);
    EXPECT_EQ(static_cast<float>(rectangle.bottom), size.y);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    // This case does not use the fixture, so it must release the shared object itself.
    ReleaseDisplay();
}

}  // namespace
