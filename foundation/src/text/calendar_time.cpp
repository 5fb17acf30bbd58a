// Calendar-time helpers over the C library's clock.
#include "foundation/text/calendar_time.h"

#include <ctime>

static_assert(sizeof(std::time_t) == sizeof(CALENDAR_TIME),
              "calendar times are carried in a 64-bit time_t");

double SecondsBetween(CALENDAR_TIME first, CALENDAR_TIME second) {
    return std::difftime(static_cast<std::time_t>(first), static_cast<std::time_t>(second));
}

CALENDAR_TIME StoreCalendarTime(CALENDAR_TIME* out) {
    const CALENDAR_TIME now = static_cast<CALENDAR_TIME>(std::time(nullptr));
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

CALENDAR_TIME GetCalendarTime() {
    return static_cast<CALENDAR_TIME>(std::time(nullptr));
}

double SecondsSince(const CALENDAR_TIME* start) {
    if (start == nullptr) {
        return 0.0;
    }
    return SecondsBetween(GetCalendarTime(), *start);
}
