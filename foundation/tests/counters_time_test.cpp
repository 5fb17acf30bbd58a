// The check and note counters, and the calendar-time helpers: differences across a day boundary
// and in both directions, and the current time read through each entry point.
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text/calendar_time.h"
#include "foundation/text/counters.h"

namespace {

// One row of the table below: an operation, and how far each counter must have moved once it has
// run.
struct CounterCase {
    const char* name;
    std::function<void()> action;
    uint32_t checksAdded;
    uint32_t notesAdded;
};

TEST(CountersTest, EachOperationCountsWhatItShould) {
    const std::vector<CounterCase> cases = {
        {"Check(true)", [] { Check(true); }, 1, 0},
        {"Check(false)", [] { Check(false); }, 1, 0},
        {"CheckPassed", [] { CheckPassed(); }, 1, 0},
        {"CheckFailed", [] { CheckFailed(); }, 1, 0},
        {"ChecksPassed(0)", [] { ChecksPassed(0); }, 0, 0},
        {"ChecksPassed(3)", [] { ChecksPassed(3); }, 3, 0},
        {"passed, failed, three passed",
         [] {
             CheckPassed();
             CheckFailed();
             ChecksPassed(3);
         },
         5, 0},
        {"Note", [] { Note(); }, 0, 1},
        {"two notes",
         [] {
             Note();
             Note();
         },
         0, 2},
        {"hooks count nothing",
         [] {
             // The hook entry points leave both counters alone whichever way the check went, so
             // the row expects 0 and 0 after three calls.
             CheckHook(true);
             CheckHook(false);
             NoteHook();
         },
         0, 0},
    };
    for (const CounterCase& c : cases) {
        // Earlier rows have already moved the counters and nothing resets them, so each row is
        // judged by the difference. Unsigned subtraction gives the right difference even if a
        // counter wraps in between.
        const uint32_t checksBefore = GetCheckCount();
        const uint32_t notesBefore = GetNoteCount();
        c.action();
        EXPECT_EQ(GetCheckCount() - checksBefore, c.checksAdded) << c.name;
        EXPECT_EQ(GetNoteCount() - notesBefore, c.notesAdded) << c.name;
    }
}

// 2024-03-01 00:00:00 UTC, just after the leap day.
constexpr CALENDAR_TIME MIDNIGHT = 1709251200;
constexpr CALENDAR_TIME DAY = 86400;

// The expected value is first minus second, in seconds, so it is negative when first is the
// earlier time: MIDNIGHT - 10 against MIDNIGHT + 10 gives -20.
struct DifferenceCase {
    const char* name;
    CALENDAR_TIME first;
    CALENDAR_TIME second;
    double expected;
};

// The value 4102444800 is larger than 2147483647, the limit of a signed 32-bit count of seconds,
// so that row fails if the times are narrowed on the way.
const std::vector<DifferenceCase> DIFFERENCE_CASES = {
    {"same time", MIDNIGHT, MIDNIGHT, 0.0},
    {"ten seconds either side of midnight", MIDNIGHT + 10, MIDNIGHT - 10, 20.0},
    {"backwards across midnight", MIDNIGHT - 10, MIDNIGHT + 10, -20.0},
    {"one second before to midnight", MIDNIGHT, MIDNIGHT - 1, 1.0},
    {"a whole day", MIDNIGHT + DAY, MIDNIGHT, 86400.0},
    {"leap day: 29 Feb to 1 Mar", MIDNIGHT, MIDNIGHT - DAY, 86400.0},
    {"23:59:59 to 00:00:01 next day", MIDNIGHT + 1, MIDNIGHT - 1, 2.0},
    {"before the epoch", 0, -DAY, 86400.0},
    {"beyond 2038", CALENDAR_TIME(4102444800), CALENDAR_TIME(4102444800) - DAY, 86400.0},
};

TEST(CalendarTimeTest, SecondsBetweenAcrossDayBoundaries) {
    for (const DifferenceCase& c : DIFFERENCE_CASES) {
        EXPECT_DOUBLE_EQ(SecondsBetween(c.first, c.second), c.expected) << c.name;
    }
}

TEST(CalendarTimeTest, MidnightIsADayBoundary) {
    // The fixed times above do sit on each side of a UTC midnight.
    const std::time_t before = static_cast<std::time_t>(MIDNIGHT - 10);
    const std::time_t after = static_cast<std::time_t>(MIDNIGHT + 10);
    std::tm beforeParts{};
    std::tm afterParts{};
    // gmtime_r converts to UTC, so the result does not depend on the time zone of the machine. The
    // assertion stops the test before unfilled parts are read.
    ASSERT_NE(gmtime_r(&before, &beforeParts), nullptr);
    ASSERT_NE(gmtime_r(&after, &afterParts), nullptr);
    EXPECT_EQ(beforeParts.tm_mday, 29);
    // tm_mon counts from 0, so 1 is February and 2 is March, while tm_mday counts from 1.
    EXPECT_EQ(beforeParts.tm_mon, 1);
    EXPECT_EQ(afterParts.tm_mday, 1);
    EXPECT_EQ(afterParts.tm_mon, 2);
    EXPECT_EQ(afterParts.tm_hour, 0);
}

TEST(CalendarTimeTest, CurrentTimeThroughEachEntryPoint) {
    // The two clock readings enclose both calls, giving clockBefore <= returned <= current <=
    // clockAfter. Equality is allowed because the readings often fall in the same second.
    const CALENDAR_TIME clockBefore = static_cast<CALENDAR_TIME>(std::time(nullptr));
    // Starts at a value the current time cannot have, so a call that stores nothing is noticed.
    CALENDAR_TIME stored = -1;
    const CALENDAR_TIME returned = StoreCalendarTime(&stored);
    const CALENDAR_TIME current = GetCalendarTime();
    const CALENDAR_TIME clockAfter = static_cast<CALENDAR_TIME>(std::time(nullptr));

    EXPECT_EQ(stored, returned);
    EXPECT_LE(clockBefore, returned);
    EXPECT_LE(returned, current);
    EXPECT_LE(current, clockAfter);
    // A null destination is allowed and still gives the time.
    EXPECT_GE(StoreCalendarTime(nullptr), clockBefore);
}

TEST(CalendarTimeTest, SecondsSince) {
    const CALENDAR_TIME dayAgo = GetCalendarTime() - DAY;
    // The clock may tick between the two readings, so the result can be a little more than a day
    // but not less.
    EXPECT_GE(SecondsSince(&dayAgo), 86400.0);
    const CALENDAR_TIME tomorrow = GetCalendarTime() + DAY;
    // Here a tick moves the result up from -86400 towards 0. The limit works out at -43200, which
    // leaves half a day of slack.
    EXPECT_LE(SecondsSince(&tomorrow), -86400.0 + 86400.0 / 2);
    EXPECT_EQ(SecondsSince(nullptr), 0.0);
}

}  // namespace
