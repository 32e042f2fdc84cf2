#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "base/UnicodeText.h"

// Small rules shared by the usage report and the timeline.
namespace ReportMath {

// numerator / denominator; none unless the denominator is above 0.
inline std::optional<double> ratio(double numerator, double denominator) {
  if (denominator > 0) {
    return numerator / denominator;
  }
  return std::nullopt;
}

// part / total; 0 unless the total is above 0.
inline double share(double part, double total) { return total > 0 ? part / total : 0; }

// Ranks figures largest first; a figure that is not a number ranks last, so
// sorting stays a strict weak order whatever was stored.
inline double rankValue(double value) {
  return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
}

// What a key used in a period: the energy that ranks it and the CPU time
// that ranks keys of equal energy (all of them where energy is not measured).
struct EnergyAndCpu {
  double energyJoules = 0;
  double cpuSeconds = 0;

  void add(double joules, double seconds) {
    energyJoules += joules;
    cpuSeconds += seconds;
  }
};

// Energy descending, then CPU seconds descending, then name ascending: the
// order of the report's lists and the rule that picks a top app or process.
inline bool rankedBefore(const EnergyAndCpu& a, std::string_view nameA, const EnergyAndCpu& b,
                         std::string_view nameB) {
  if (rankValue(a.energyJoules) != rankValue(b.energyJoules)) {
    return rankValue(a.energyJoules) > rankValue(b.energyJoules);
  }
  if (rankValue(a.cpuSeconds) != rankValue(b.cpuSeconds)) {
    return rankValue(a.cpuSeconds) > rankValue(b.cpuSeconds);
  }
  return UnicodeText::isOrderedBefore(nameA, nameB);
}

}  // namespace ReportMath
