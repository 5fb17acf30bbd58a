// The foundation's frame time follows the display object's frame rate once GetDisplay has run.
#include "foundation/maths/frame_time.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "display/display_interface.h"

namespace {

class FIFTY_HERTZ_DISPLAY : public DISPLAY_OBJECT {
public:
    std::uint32_t GetFrameRate() override { return 50; }
};

// The frame time is cached for the life of the process, so each check runs in a child process;
// this process never asks for the frame time itself.
TEST(FrameTimeDeathTest, FollowsTheDisplayObjectsFrameRate) {
    EXPECT_EXIT(
        {
            GetDisplay();
            std::exit(GetFrameRateSource() != nullptr && GetFrameTime() == 0.016666668f &&
                              static_cast<float>(FRAME_TIME) == GetDisplay()->GetFramePeriod()
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FrameTimeDeathTest, AsksTheDisplayInUseAtFirstUse) {
    EXPECT_EXIT(
        {
            GetDisplay();
            GetDisplayPointerForTests().Assign(new FIFTY_HERTZ_DISPLAY());
            const bool fifty = GetFrameTime() == 0.02f;
            ReleaseDisplay();
            std::exit(fifty && GetFrameTime() == 0.02f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FrameTimeDeathTest, WithoutTheDisplayTheDefaultRateHolds) {
    EXPECT_EXIT(
        {
            SetFrameRateSource(nullptr);
            std::exit(GetFrameTime() == 1.0f / 60.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
