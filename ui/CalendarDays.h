#pragma once

#include <cstdint>

#include "core/common/TimeZone.h"

// Calendar-day arithmetic on the app's dates (seconds since 1970 as doubles)
// in a zone's Gregorian calendar. Days follow the local clock, so a day with a
// clock change lasts 23 or 25 hours. Local days begin at whole seconds, so the
// fraction of a second rides along unchanged.
namespace CalendarDays {

// The first instant of the local day that holds the date.
double startOfDay(double date, const TimeZone& zone);

// The same local clock time `days` calendar days later (earlier when negative).
double adding(double date, int64_t days, const TimeZone& zone);

// Both dates lie in one local day.
bool sameDay(double a, double b, const TimeZone& zone);

}  // namespace CalendarDays
