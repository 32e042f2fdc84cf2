#pragma once

#include <cmath>
#include <limits>
#include <optional>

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

}  // namespace ReportMath
