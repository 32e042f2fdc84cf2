#pragma once

#include <optional>
#include <string>

#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/SystemSnapshot.h"

// How energy rates are shown: in watts, or, while running on a battery of
// known capacity, as the percent of the battery used per hour.
struct RateFormat {
  // Present only on battery with a known capacity above 0.
  std::optional<double> fullChargeWattHours;

  RateFormat() = default;
  explicit RateFormat(std::optional<double> fullChargeWattHours) : fullChargeWattHours(fullChargeWattHours) {}
  // Percent per hour when the battery state says "on battery" and the
  // telemetry knows a full charge above 0 Wh; otherwise watts.
  RateFormat(const std::optional<BatteryState>& battery, const std::optional<PowerTelemetry>& telemetry);

  // The format without a capacity.
  static RateFormat watts() { return RateFormat(); }

  bool usesPercent() const { return fullChargeWattHours.has_value(); }

  // The number `valueText` writes for `watts`, before rounding.
  double shownValue(double watts) const;
  // "<0.1 W", "2.5 W", "0 W"; "4.0%/h" with a capacity.
  std::string valueText(double watts) const;
  // For spoken labels: the watts text, or "4.0 percent of the battery per hour".
  std::string spokenText(double watts) const;

  friend bool operator==(const RateFormat&, const RateFormat&) = default;
};
