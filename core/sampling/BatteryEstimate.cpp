/*
 * Hours left as remaining watt-hours over watts; negated comparisons also reject NaN. For example,
 * 50 Wh at 10 W gives 5.
 */
#include "core/sampling/BatteryEstimate.h"

std::optional<double> BatteryEstimate::hours(std::optional<double> remainingWattHours, std::optional<double> watts) {
  if (!remainingWattHours || !watts || !(*watts >= 0.5) || !(*remainingWattHours > 0)) {
    return std::nullopt;
  }
  return *remainingWattHours / *watts;
}
