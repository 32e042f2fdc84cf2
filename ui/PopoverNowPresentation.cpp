/*
 * Formats held durations and multiples of the usual level as short texts, printing numbers through
 * CLocale.
 */
#include "ui/PopoverNowPresentation.h"

#include <algorithm>
#include <string_view>

#include "core/common/CLocale.h"
#include "core/common/Numeric.h"

namespace PopoverNowPresentation {

namespace {

constexpr std::string_view times = "\u00D7";

}  // namespace

std::string heldText(double seconds) {
  if (seconds >= 3600) {
    // Hours, or minutes below an hour, come from clampToInt64 of the quotient; a time under 60 s
    // still shows the minimum of 1 min.
    return CLocale::decimal(Numeric::clampToInt64(seconds / 3600)) + " h";
  }
  return CLocale::decimal(std::max<int64_t>(Numeric::clampToInt64(seconds / 60), 1)) + " min";
}

std::string multipleText(double ratio) {
  if (ratio >= 3) {
    return CLocale::decimal(Numeric::roundToInt64(ratio)) + std::string(times);
  }
  std::string text = CLocale::printed("%.1f", ratio) + std::string(times);
  const std::string wholeMark = ".0" + std::string(times);
  // Every ".0×" that %.1f produced is cut down to "×", so 2.0 prints "2×" and 2.9 stays "2.9×".
  // From 3 upward the value is rounded instead, so 3.4 gives "3×".
  for (size_t at = text.find(wholeMark); at != std::string::npos; at = text.find(wholeMark, at)) {
    text.replace(at, wholeMark.size(), times);
  }
  return text;
}

}  // namespace PopoverNowPresentation
