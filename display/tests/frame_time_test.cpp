// The foundation's frame time follows the display object's frame rate once GetDisplay has run.
#include "foundation/maths/frame_time.h"

#include <gtest/gtest.h>

#include "display/display_interface.h"

namespace {

class FIFTY_HERTZ_DISPLAY : public DISPLAY_OBJECT {
public:
    std::uint32_t GetFrameRate() override { return 50; }
};

// The frame time is cached for the life of the process; each case starts with nothing cached,
// no source and no display object, and leaves it so.
class FrameTimeTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget() {
        ReleaseDisplay();
        SetFrameRateSource(nullptr);
        ResetFrameTimeForTests();
    }
};

TEST_F(FrameTimeTest, FollowsTheDisplayObjectsFrameRate) {
    GetDisplay();
    EXPECT_NE(nullptr, GetFrameRateSource()) << "GetDisplay connects the frame time";
    EXPECT_EQ(0.016666668f, GetFrameTime());
    EXPECT_EQ(GetDisplay()->GetFramePeriod(), static_cast<float>(FRAME_TIME));
}

TEST_F(FrameTimeTest, AsksTheDisplayInUseAtFirstUse) {
    GetDisplay();
    GetDisplayPointerForTests().Assign(new FIFTY_HERTZ_DISPLAY());
    EXPECT_EQ(0.02f, GetFrameTime()) << "first use, with the fifty-hertz display in place";
    ReleaseDisplay();
    EXPECT_EQ(0.02f, GetFrameTime()) << "kept after the display has gone";
}

TEST_F(FrameTimeTest, WithoutTheDisplayTheDefaultRateHolds) {
    EXPECT_EQ(1.0f / 60.0f, GetFrameTime());
}

}  // namespace
