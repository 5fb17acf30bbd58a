// Which monitor the program covers, over monitor lists as a platform may report them.
#include "engine/platform/Monitors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using cc::MONITOR;

namespace {

// The fields are name, x, y, width, height and the primary mark; a position may be negative, as in
// ABOVE_LEFT.
const MONITOR LEFT{"DP-1", 0, 0, 1920, 1080, false};
const MONITOR RIGHT_PRIMARY{"HDMI-1", 1920, 0, 1280, 1024, true};
const MONITOR RIGHT{"HDMI-1", 1920, 0, 1280, 1024, false};
const MONITOR ABOVE_LEFT{"DP-2", -1280, -1024, 1280, 1024, false};
const MONITOR ABOVE_LEFT_PRIMARY{"DP-2", -1280, -1024, 1280, 1024, true};

TEST(MonitorsTest, ThePrimaryOneOrTheOneAskedFor) {
    struct Case {
        const char* name;
        std::vector<MONITOR> monitors;
        // -1 leaves the choice to the function, which takes the primary monitor or else the first;
        // 0 and up is an index into monitors.
        int requested;
        // An index into monitors, or -1 for no choice: the list is empty, or the index asked for
        // is past its end. With two monitors, asking for 2 gives -1 and does not fall back to the
        // primary one.
        int expected;
    };
    const Case cases[] = {
        {"no monitor", {}, -1, -1},
        {"one monitor", {LEFT}, -1, 0},
        {"primary second", {LEFT, RIGHT_PRIMARY}, -1, 1},
        {"none marked: the first", {LEFT, RIGHT}, -1, 0},
        {"primary at a negative position", {LEFT, ABOVE_LEFT_PRIMARY}, -1, 1},
        {"several, one primary", {ABOVE_LEFT, LEFT, RIGHT_PRIMARY}, -1, 2},
        {"asked for the first", {LEFT, RIGHT_PRIMARY}, 0, 0},
        {"asked for the second", {LEFT, RIGHT_PRIMARY}, 1, 1},
        {"asked for one that does not exist", {LEFT, RIGHT_PRIMARY}, 2, -1},
        {"asked for one with none there", {}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cc::ChooseMonitor(c.monitors, c.requested), c.expected) << c.name;
    }
}

TEST(MonitorsTest, TheListShowsEachGeometryAndThePrimaryOne) {
    // The position's sign doubles as the separator: x 1920 is written +1920, while x -1280 brings
    // its own minus, so DP-2 reads 1280x1024-1280-1024.
    EXPECT_EQ(cc::DescribeMonitors({LEFT, RIGHT_PRIMARY, ABOVE_LEFT}),
              "0: DP-1 1920x1080+0+0\n"
              "1: HDMI-1 1280x1024+1920+0 (primary)\n"
              "2: DP-2 1280x1024-1280-1024\n");
    EXPECT_EQ(cc::DescribeMonitors({}), "");
}

}  // namespace
