#include "core/reader/BatteryForecast.h"

#include <cmath>

namespace BatteryForecast {

namespace {

// Below this a draw says more about the sensor than about the battery.
constexpr double minimumUsableWatts = 0.5;

// The remaining energy over a draw, when both are usable.
std::optional<double> hoursAt(const std::optional<double>& remainingWattHours, const std::optional<double>& watts) {
  if (remainingWattHours && watts && *watts >= minimumUsableWatts && *remainingWattHours > 0) {
    return *remainingWattHours / *watts;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> blendedWatts(const BatteryDrawHistory& history) {
  if (!history.recentWatts || !(history.recentSeconds >= minimumRecentSeconds)) {
    return std::nullopt;
  }
  if (!history.usualWatts) {
    return history.recentWatts;
  }
  return recentWeight * *history.recentWatts + (1.0 - recentWeight) * *history.usualWatts;
}

std::optional<double> stableWatts(std::optional<double> previous, std::optional<double> latest) {
  if (!latest) {
    return std::nullopt;
  }
  if (!previous || !(*previous > 0)) {
    return latest;
  }
  if (std::fabs(*latest - *previous) / *previous >= changeThreshold) {
    return latest;
  }
  return previous;
}

std::optional<double> hoursLeft(const std::optional<PowerTelemetry>& telemetry, std::optional<double> watts,
                                std::optional<double> fallbackWatts) {
  if (!telemetry) {
    return std::nullopt;
  }
  if (const auto hours = hoursAt(telemetry->remainingWattHours, watts)) {
    return hours;
  }
  // The telemetry carries the gauge's estimate only within its valid range.
  if (telemetry->gaugeMinutesToEmpty) {
    return *telemetry->gaugeMinutesToEmpty / 60.0;
  }
  return hoursAt(telemetry->remainingWattHours, fallbackWatts);
}

}  // namespace BatteryForecast
