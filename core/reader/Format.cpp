/*
 * Turns the system's figures into short English texts: watts, energies, durations, local times,
 * counts, byte counts, shares and plain numbers. Each public function formats on its own, over
 * shared helpers for digit grouping, signed magnitudes, trimming trailing zeros and scaled byte
 * units; `value` sends an evidence figure to one of them by its unit name and column name. Decimal
 * text goes through CLocale so the point is always ".", and signed or unbounded inputs are
 * widened, clamped or checked before any integer arithmetic.
 */
#include "core/reader/Format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "base/SignificantDecimals.h"

namespace Format {

namespace {

// The decimal digits of n grouped in threes from the right with ",".
std::string groupedDigits(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t index = 0; index < digits.size(); ++index) {
    // A comma goes before each digit that starts a group of three counted from the end: 1234567
    // has 7 digits, so commas go before indexes 1 and 4, giving "1,234,567".
    if (index > 0 && (digits.size() - index) % 3 == 0) {
      out += ',';
    }
    out += digits[index];
  }
  return out;
}

// |n| of a signed integer, also for the most negative one.
uint64_t magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

// Text with a "." loses its trailing "0" characters and then a trailing ".".
void dropTrailingZeros(std::string& text) {
  // Without a point the zeros belong to the whole number, as in "100", and must stay.
  if (text.find('.') == std::string::npos) {
    return;
  }
  while (!text.empty() && text.back() == '0') {
    text.pop_back();
  }
  // "2.50" becomes "2.5", while "3.00" becomes "3." and then loses the lone point, leaving "3".
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
}

// Scales the count by powers of `base` into the largest unit it reaches, prints it with that
// unit's decimals (none for KB, one for MB, two from GB on), trims zeros and groups the whole
// part.
std::string byteCount(uint64_t bytes, uint64_t base) {
  constexpr uint64_t cap = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Counts above the int64 maximum are treated as that maximum, so the figure stays within EB.
  bytes = std::min(bytes, cap);
  // Below one unit the count is shown exactly in bytes, singular only for 1.
  if (bytes < base) {
    if (bytes == 1) {
      return "1 byte";
    }
    return groupedDigits(bytes) + " bytes";
  }
  static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
  static constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
  size_t unit = 0;
  double scale = static_cast<double>(base);
  // Climbs while the count reaches the next unit; with base 1000, 3,400,000 bytes stops at MB with
  // scale 1e6 and prints "3.4".
  while (unit + 1 < units.size() && static_cast<double>(bytes) >= scale * static_cast<double>(base)) {
    scale *= static_cast<double>(base);
    ++unit;
  }
  std::string figure;
  for (;;) {
    const double inUnit = static_cast<double>(bytes) / scale;
    figure = CLocale::printed("%.*f", decimals[unit], inUnit);
    // 999,999 bytes rounds to "1000" KB: it reads as 1 MB.
    if (unit + 1 < units.size() && CLocale::leadingDouble(figure).value >= static_cast<double>(base)) {
      // Moving up redivides by the new scale and uses the new unit's decimals: 999,999 / 1e6
      // prints "1.0", trimmed to "1 MB".
      scale *= static_cast<double>(base);
      ++unit;
      continue;
    }
    break;
  }
  // Zeros are trimmed before the split, so 1.20 GB shows as "1.2 GB".
  dropTrailingZeros(figure);
  const size_t point = figure.find('.');
  const std::string whole = figure.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : figure.substr(point);
  // The whole part is parsed back to an integer only to group its digits; the fraction keeps its
  // text.
  return groupedDigits(std::strtoull(whole.c_str(), nullptr, 10)) + fraction + " " + units[unit];
}

// Only A to Z change, byte by byte, so every other byte, UTF-8 included, passes unchanged and no
// locale is consulted.
std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::string watts(double watts) { return CLocale::printed("%.*f W", Numeric::significantDecimals(watts), watts); }

std::vector<std::string> alignedWatts(const std::vector<double>& watts) {
  // Every value gets the largest decimal count any of them needs, so a column lines up at the
  // point; an empty list gives an empty result.
  int decimals = 0;
  for (double value : watts) {
    decimals = std::max(decimals, Numeric::significantDecimals(value));
  }
  std::vector<std::string> out;
  out.reserve(watts.size());
  for (double value : watts) {
    out.push_back(CLocale::printed("%.*f W", decimals, value));
  }
  return out;
}

bool prefersWattHours(double joules) { return std::fabs(joules) >= 360; }

std::string energy(double joules, std::optional<EnergyUnit> unit) {
  // Zero is handled first because it would otherwise fall into "<0.1 J"; it shows "0 J" unless
  // watt-hours are asked for.
  if (joules == 0) {
    return unit == EnergyUnit::wattHours ? "0 Wh" : "0 J";
  }
  const double a = std::fabs(joules);
  // Joules when asked for, or with no unit below 360 J; an explicit wattHours always goes on to
  // the watt-hour forms.
  if (unit == EnergyUnit::joules || (!unit && a < 360)) {
    // Below 0.05 J one decimal would print "0.0", so a bound is shown instead, keeping the sign.
    if (a < 0.05) {
      return joules < 0 ? "-<0.1 J" : "<0.1 J";
    }
    // The switch sits at 9.95 rather than 10 because 9.96 would print "10.0 J" with one decimal;
    // it prints "10 J".
    return a < 9.95 ? CLocale::printed("%.1f J", joules) : CLocale::printed("%.0f J", joules);
  }
  const double wattHours = joules / 3600;
  const double b = std::fabs(wattHours);
  if (b < 0.0005) {
    return "<0.001 Wh";
  }
  // Each bound is where rounding would gain a digit: 0.0996 Wh would print "0.100" with three
  // decimals, so from 0.0995 it prints "0.10".
  if (b < 0.0995) {
    return CLocale::printed("%.3f Wh", wattHours);
  }
  if (b < 9.995) {
    return CLocale::printed("%.2f Wh", wattHours);
  }
  if (b < 99.95) {
    return CLocale::printed("%.1f Wh", wattHours);
  }
  return CLocale::printed("%.0f Wh", wattHours);
}

std::string duration(double seconds) {
  if (!std::isfinite(seconds)) {
    return "?";
  }
  // A negative duration is formatted as its magnitude after a "-".
  if (seconds < 0) {
    std::string text = "-";
    text += duration(-seconds);
    return text;
  }
  // From 9.95 on, one decimal would print 9.96 as "10.0s", so whole seconds take over.
  if (seconds < 9.95) {
    return CLocale::printed("%.1fs", seconds);
  }
  // At least 10 and at most the signed maximum, so the sums below fit.
  const uint64_t s = static_cast<uint64_t>(Numeric::roundToInt64(seconds));
  if (s <= 59) {
    return std::to_string(s) + "s";
  }
  if (s <= 3599) {
    return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
  }
  // Adding 30 rounds to the nearest minute; 86370 is where that rounding would reach 24h, so 86369
  // s gives 86399 / 3600 = 23h and (86399 / 60) % 60 = 59m.
  if (s < 86370) {
    return std::to_string((s + 30) / 3600) + "h " + std::to_string(((s + 30) / 60) % 60) + "m";
  }
  // Adding 1800 rounds to the nearest hour: 86370 s gives 88170 / 86400 = 1d and (88170 / 3600) %
  // 24 = 0h.
  return std::to_string((s + 1800) / 86400) + "d " + std::to_string(((s + 1800) / 3600) % 24) + "h";
}

std::string roundedDuration(int64_t seconds) {
  const uint64_t s = magnitude(seconds);
  const std::string sign = seconds < 0 ? "-" : "";
  if (s < 60) {
    return sign + std::to_string(s) + "s";
  }
  struct Unit {
    uint64_t seconds;
    char letter;
  };
  static constexpr std::array<Unit, 4> units{{{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}}};
  // The larger unit is days from 86400 s, hours from 3600 s, else minutes; the smaller one is the
  // next in the table.
  const size_t large = s > 86399 ? 0 : s > 3599 ? 1 : 2;
  const Unit& big = units[large];
  const Unit& small = units[large + 1];
  // s ≤ 2^63, so adding half a day cannot overflow.
  const uint64_t smallUnits = (s + small.seconds / 2) / small.seconds;
  // The rounding to the smaller unit can carry into the larger one: 7170 s uses hours and minutes,
  // (7170 + 30) / 60 = 120 minutes, which gives 2h.
  const uint64_t perLarge = big.seconds / small.seconds;
  std::string text = sign + std::to_string(smallUnits / perLarge) + big.letter;
  // A zero remainder drops the smaller unit, giving "2h" rather than "2h 0m".
  if (smallUnits % perLarge != 0) {
    text += ' ';
    text += std::to_string(smallUnits % perLarge);
    text += small.letter;
  }
  return text;
}

std::string ago(int64_t moment, int64_t now) {
  // The difference is taken in 128 bits so that now minus moment cannot overflow for any pair of
  // int64 values.
  const __int128 difference = static_cast<__int128>(now) - moment;
  if (difference < 0) {
    // A moment in the future reads "in …" through duration, which keeps one decimal below 9.95 s,
    // as in "in 5.0s".
    return "in " + duration(static_cast<double>(-difference));
  }
  // Up to 9 s in the past shows whole seconds, not duration's one decimal.
  if (difference <= 9) {
    return std::to_string(static_cast<int>(difference)) + "s ago";
  }
  return duration(static_cast<double>(difference)) + " ago";
}

std::string localTime(int64_t unixSeconds, const TimeZone& zone, bool withSeconds) {
  const LocalDateTime local = zone.localDateTime(unixSeconds);
  std::string text =
      CLocale::printed("%04d-%02d-%02d %02d:%02d", local.year, local.month, local.day, local.hour, local.minute);
  if (withSeconds) {
    text += CLocale::printed(":%02d", local.second);
  }
  return text;
}

std::string timeRange(int64_t from, int64_t to, const TimeZone& zone) {
  const std::string start = localTime(from, zone, false);
  const std::string end = localTime(to, zone, false);
  // The date is everything before the space (ten characters for years 0 to 9999).
  const std::string_view startDate = std::string_view(start).substr(0, start.find(' '));
  const std::string_view endDate = std::string_view(end).substr(0, end.find(' '));
  // Within one local date the end shows only its last five characters, its "HH:MM".
  if (startDate == endDate) {
    return start + " \u2013 " + end.substr(end.size() - 5);
  }
  return start + " \u2013 " + end;
}

std::string timeZoneAbbreviation(const TimeZone& zone, int64_t unixSeconds) { return zone.abbreviation(unixSeconds); }

std::string count(int64_t value) {
  std::string text = value < 0 ? "-" : "";
  // magnitude lets the most negative int64 be shown without overflowing when negated.
  text += groupedDigits(magnitude(value));
  return text;
}

std::string counted(int64_t value, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular; 0 and -1 take the plural.
  return count(value) + " " + std::string(value == 1 ? one : many);
}

std::string number(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  if (value == 0) {
    return "0";
  }
  const double a = std::fabs(value);
  // Outside 0.0001 to 1e15, four fixed decimals would lose the figure or print very many digits,
  // so six significant digits are used.
  if (a >= 1e15 || a < 0.0001) {
    return CLocale::printed("%.6g", value);
  }
  std::string text = CLocale::printed("%.4f", value);
  dropTrailingZeros(text);
  return text == "-0" ? "0" : text;
}

std::string percent(double percentage) { return CLocale::printed("%.0f%%", percentage); }

std::string share(double fraction) {
  const double percentage = fraction * 100;
  // Exact zero shows "0%"; a positive share below 0.05% shows "<0.1%" rather than "0.0%".
  if (percentage == 0) {
    return "0%";
  }
  if (percentage < 0.05) {
    return "<0.1%";
  }
  return CLocale::printed("%.1f%%", percentage);
}

std::string fileBytes(uint64_t bytes) { return byteCount(bytes, 1000); }

std::string memoryBytes(uint64_t bytes) { return byteCount(bytes, 1024); }

std::string value(double value, std::string_view unit, std::string_view column) {
  // Unit names are matched exactly and the first match wins; "Wh" is turned back into joules so
  // energy applies its watt-hour bounds.
  if (unit == "W") {
    return watts(value);
  }
  if (unit == "Wh") {
    return energy(value * 3600, EnergyUnit::wattHours);
  }
  if (unit == "J") {
    return energy(value);
  }
  if (unit == "percent") {
    return CLocale::printed("%.0f%%", value);
  }
  if (unit == "cores") {
    return CLocale::printed("%.2f cores", value);
  }
  if (unit == "cpu_s" || unit == "s") {
    return duration(value);
  }
  if (unit == "unix_s") {
    return localTime(Numeric::clampToInt64(value), TimeZone::current(), false);
  }
  if (unit == "bytes") {
    // The figure is rounded and negatives clamped to 0 before the unsigned cast.
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(Numeric::roundToInt64(value), 0));
    // A column whose name holds "disk" in any ASCII case uses decimal units; every other column
    // uses binary units.
    return asciiLowercased(column).find("disk") != std::string::npos ? fileBytes(bytes) : memoryBytes(bytes);
  }
  if (unit == "count") {
    return count(Numeric::roundToInt64(value));
  }
  if (unit == "ratio") {
    const std::string lowered = asciiLowercased(column);
    // A ratio column named with "share" or "fraction" is a fraction of a whole; other ratios are
    // multipliers such as "1.50×".
    if (lowered.find("share") != std::string::npos || lowered.find("fraction") != std::string::npos) {
      return share(value);
    }
    return CLocale::printed("%.2f\u00D7", value);
  }
  return number(value) + " " + std::string(unit);
}

std::string pressureLevel(int64_t level) {
  // Only 1, 2 and 4 have names; 3 and every other value print their number.
  switch (level) {
    case 1:
      return "normal";
    case 2:
      return "warning";
    case 4:
      return "critical";
    default:
      return "level " + std::to_string(level);
  }
}

}  // namespace Format
