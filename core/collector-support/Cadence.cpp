/*
 * Turns the recording interval into a delay and the delay into the next due time on the uptime
 * clock. On overflow it returns a bounded value instead of wrapping.
 */
#include "core/collector-support/Cadence.h"

#include <algorithm>
#include <limits>

#include "base/Numeric.h"

namespace Cadence {

int64_t delaySeconds(int64_t interval, bool onBattery, std::optional<bool> anyDisplayOn) {
  if (!onBattery || !anyDisplayOn.has_value() || *anyDisplayOn) {
    return interval;
  }
  int64_t slowed = 0;
  if (__builtin_mul_overflow(interval, batteryFactor, &slowed)) {
    return interval;
  }
  return slowed;
}

uint64_t nextDue(std::optional<uint64_t> previous, uint64_t now, int64_t delaySeconds) {
  constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
  uint64_t delayNs = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(std::max<int64_t>(delaySeconds, 0)), uint64_t{1000000000}, &delayNs)) {
    return largest;
  }
  uint64_t candidate = 0;
  if (__builtin_add_overflow(previous.value_or(now), delayNs, &candidate)) {
    return largest;
  }
  // With previous at 10 s, now at 100 s and a 60 s delay, the candidate of 70 s is already past,
  // so the due time is counted from now instead.
  if (candidate > now) {
    return candidate;
  }
  return Numeric::saturatingAdd(now, delayNs);
}

}  // namespace Cadence
