/*
 * Turns day counts into seconds with the header's clamps. For example, fromDays(0, 0) gives 1 day
 * for both tiers, which is 86400 seconds each.
 */
#include "core/storage/RetentionPolicy.h"

#include <algorithm>

#include "base/Numeric.h"

RetentionPolicy RetentionPolicy::fromDays(int64_t minuteDetailDays, int64_t hourlyDays) {
  constexpr int64_t day = 86400;
  const int64_t minuteDays = std::max<int64_t>(minuteDetailDays, 1);
  const int64_t hourDays = std::max(hourlyDays, Numeric::saturatingAdd(minuteDetailDays, int64_t{1}));
  return RetentionPolicy{Numeric::saturatingMultiply(minuteDays, day), Numeric::saturatingMultiply(hourDays, day)};
}
