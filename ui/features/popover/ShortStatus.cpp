/*
 * Gives the menu-bar text. The first ongoing fast-drain finding and telemetry showing battery
 * power gate it, BatteryForecast gives the hours, and `hours` shortens them.
 */
#include "ui/features/popover/ShortStatus.h"

#include <algorithm>
#include <cmath>

#include "base/Numeric.h"
#include "core/reader/BatteryForecast.h"

namespace ShortStatus {

namespace {

bool onBattery(const PowerTelemetry& telemetry) {
  // An adapter reading decides whenever present: under 1 W counts as on battery, even when a
  // system draw is also reported.
  if (telemetry.adapterWatts) {
    return *telemetry.adapterWatts < 1;
  }
  return telemetry.systemWatts.has_value();
}

}  // namespace

std::optional<std::string> text(const std::vector<Finding>& rows, const std::optional<PowerTelemetry>& telemetry,
                                std::optional<double> watts) {
  const auto drain = std::find_if(rows.begin(), rows.end(), [](const Finding& finding) {
    return finding.rule == FindingRule::fastDrain && finding.period.ongoing;
  });
  if (drain == rows.end() || !telemetry || !onBattery(*telemetry)) {
    return std::nullopt;
  }
  const std::optional<double> left = BatteryForecast::hoursLeft(telemetry, watts, telemetry->systemWatts);
  if (!left) {
    return std::nullopt;
  }
  return hours(*left);
}

std::string hours(double hours) {
  // The cut-offs sit where rounding changes: from 9.5 whole hours would round to 10, and from 0.95
  // to at least 1.
  if (hours >= 9.5) {
    return "≈9h+";
  }
  if (hours >= 0.95) {
    return "≈" + std::to_string(Numeric::roundToInt64(hours)) + "h";
  }
  // Rounds to the nearest 5 minutes with a floor of 5. For 0.3 h: 18 min / 5 = 3.6, rounded to 4,
  // which gives "≈20m". For 0.02 h the floor gives "≈5m".
  const int64_t minutes = std::max<int64_t>(Numeric::roundToInt64(hours * 60 / 5) * 5, 5);
  return "≈" + std::to_string(minutes) + "m";
}

}  // namespace ShortStatus
