#pragma once

#include <cstdint>
#include <optional>

#include "core/reader/BatteryDrawHistory.h"
#include "core/sampling/PowerTelemetry.h"

// The estimate of the time left on the battery: the blend of the recent and
// the usual draw, the rule that keeps a shown estimate steady, and the hours
// left from the gauge and a draw. Pure functions; every comparison is false
// for a value that is not a number, so such a value falls through to the
// next rule.
namespace BatteryForecast {

// Most seconds taken into the recent draw.
inline constexpr double recentWindowSeconds = 1800.0;
// Least recent seconds for a blended draw.
inline constexpr double minimumRecentSeconds = 600.0;
// Lookback of the draw history in days.
inline constexpr int64_t usualWindowDays = 14;
// Weight of the recent draw in the blend; the usual draw gets the rest.
inline constexpr double recentWeight = 0.7;
// Relative change below which the earlier estimate stays.
inline constexpr double changeThreshold = 0.15;

// The recent draw blended with the usual one; absent without a recent draw
// over at least `minimumRecentSeconds`, the recent draw alone without a usual one.
std::optional<double> blendedWatts(const BatteryDrawHistory& history);

// The estimate to show: the new one unless the earlier one is positive and
// the new one differs from it by less than `changeThreshold` of it.
std::optional<double> stableWatts(std::optional<double> previous, std::optional<double> latest);

// Hours left: the remaining energy over the draw (at least 0.5 W), else the
// gauge's own estimate, else the remaining energy over the fallback draw.
std::optional<double> hoursLeft(const std::optional<PowerTelemetry>& telemetry, std::optional<double> watts,
                                std::optional<double> fallbackWatts);

}  // namespace BatteryForecast
