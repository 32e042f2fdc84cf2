/*
 * Rounds hours to the nearest 10 minutes, written as minutes under an hour, else as hours plus any
 * leftover minutes.
 */
#include "ui/foundations/text/TimeLeftText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::string timeLeftText(double hours) {
  // The negated comparison also sends NaN here.
  if (!(hours > 0) || !std::isfinite(hours)) {
    return "0m";
  }
  if (hours >= 20) {
    return "20h+";
  }
  // Below 20 hours: at most 1,200 minutes, which fits any integer.
  const auto minutes = static_cast<int64_t>(std::round(hours * 60 / 10)) * 10;
  if (minutes < 60) {
    // 0.05 h rounds to 0 minutes yet shows "10m", so positive time never reads as none.
    return std::to_string(std::max<int64_t>(minutes, 10)) + "m";
  }
  const int64_t whole = minutes / 60;
  const int64_t rest = minutes % 60;
  // 1.5 h gives 90 minutes, hence "1h 30m".
  return rest == 0 ? std::to_string(whole) + "h" : std::to_string(whole) + "h " + std::to_string(rest) + "m";
}
