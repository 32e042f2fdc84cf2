/*
 * Rounds once to whole seconds, splits that count into days, hours, minutes and seconds by
 * division and remainder, then picks the format by the largest unit present.
 */
#include "core/collector-support/DurationText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::string durationText(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return "0s";
  }
  // std::round rounds halves away from zero; 9e15 is exact and fits.
  const auto whole = static_cast<int64_t>(std::round(std::min(seconds, 9e15)));
  const int64_t days = whole / 86400;
  const int64_t hours = whole % 86400 / 3600;
  const int64_t minutes = whole % 3600 / 60;
  const int64_t rest = whole % 60;
  // Example: 3605.4 rounds to 3605, giving hours 1, minutes 0 and rest 5, so the third branch
  // returns "1h 0m 5s".
  if (whole < 60) {
    return std::to_string(whole) + "s";
  }
  if (whole < 3600) {
    return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
  }
  if (whole < 86400) {
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m " + std::to_string(rest) + "s";
  }
  return std::to_string(days) + "d " + std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}
