/*
 * Finds the local day holding an instant: its start and the next day's start, each rounded up to a
 * whole UTC hour, with the local date text.
 */
#include "core/storage/LocalDay.h"

#include "base/Numeric.h"

namespace {

constexpr int64_t hour = 3600;

// ceil(t / 3600) x 3600, saturating at the ends of the range.
int64_t roundedUpToHour(int64_t t) {
  // Ceiling taken as the negated floor of the negation: t = 5400 gives floorDiv(-5400, 3600) = -2,
  // so 2 hours, returned as 7200.
  const int64_t hours = Numeric::saturatingSubtract(0, Numeric::floorDiv(Numeric::saturatingSubtract(0, t), hour));
  return Numeric::saturatingMultiply(hours, hour);
}

}  // namespace

LocalDay localDay(int64_t containing, const TimeZone& timeZone) {
  const int64_t dayStart = timeZone.startOfLocalDay(containing);
  const int64_t next = timeZone.addingLocalDays(dayStart, 1);
  return LocalDay{roundedUpToHour(dayStart), roundedUpToHour(next), timeZone.localDateTime(containing).dateText()};
}
