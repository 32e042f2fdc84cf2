/*
 * Computes local-calendar days through the zone: each date is floored to a whole second and
 * clamped to int64, and the zone does the day arithmetic on that second.
 */
#include "ui/CalendarDays.h"

#include <cmath>

#include "core/common/Numeric.h"

namespace CalendarDays {

namespace {

int64_t wholeSecond(double date) { return Numeric::clampToInt64(std::floor(date)); }

}  // namespace

double startOfDay(double date, const TimeZone& zone) {
  return static_cast<double>(zone.startOfLocalDay(wholeSecond(date)));
}

double adding(double date, int64_t days, const TimeZone& zone) {
  const int64_t second = wholeSecond(date);
  // The sub-second part is added back after the zone's whole-second arithmetic, so 100.25 becomes
  // second 100 plus 0.25; a non-finite date adds 0.
  const double fraction = std::isfinite(date) ? date - std::floor(date) : 0;
  return static_cast<double>(zone.addingLocalDays(second, days)) + fraction;
}

bool sameDay(double a, double b, const TimeZone& zone) { return startOfDay(a, zone) == startOfDay(b, zone); }

}  // namespace CalendarDays
