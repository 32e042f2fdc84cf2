#pragma once

#include <optional>

// Time-left arithmetic on the battery's figures.
namespace BatteryEstimate {
// remainingWattHours ÷ watts when both are present, watts is at least 0.5 and
// remainingWattHours is greater than 0.
std::optional<double> hours(std::optional<double> remainingWattHours, std::optional<double> watts);
}  // namespace BatteryEstimate
