#pragma once

#include <cstdint>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"

// Date arithmetic in the app's calendar: the Gregorian calendar on a zone's
// local clock. Days follow the local clock, so a day with a clock change lasts
// 23 or 25 hours. Local days begin at whole seconds, so the fraction of a
// second rides along unchanged. Nothing overflows: results beyond the clock's
// range stay at its ends.
namespace LocalCalendar {

// The first instant of the local day that holds the date.
Date startOfDay(Date date, const TimeZone& zone);

// The same local clock time `days` calendar days later (earlier when negative).
Date addingDays(Date date, int64_t days, const TimeZone& zone);

// Both dates lie in one local day.
bool sameDay(Date a, Date b, const TimeZone& zone);

// The date `seconds` later (earlier when negative).
Date addingSeconds(Date date, int64_t seconds);

// The date of whole unix seconds.
Date dateFromWholeSeconds(int64_t seconds);

}  // namespace LocalCalendar
