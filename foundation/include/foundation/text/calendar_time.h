// Calendar time: signed 64-bit counts of seconds since the epoch, read from the system clock.
#pragma once

#include <cstdint>

typedef int64_t CALENDAR_TIME;

// first - second in seconds.
double SecondsBetween(CALENDAR_TIME first, CALENDAR_TIME second);
// The current calendar time, also stored through out when out is not null.
CALENDAR_TIME StoreCalendarTime(CALENDAR_TIME* out);
CALENDAR_TIME GetCalendarTime();
// Seconds from the time stored at start to now; 0 when start is null.
double SecondsSince(const CALENDAR_TIME* start);
