#pragma once

#include <optional>

// What the battery's gauge reports about the whole machine's power. A field is
// absent when its source is missing or out of its accepted range.
struct PowerTelemetry {
  // What the whole machine draws now (W).
  std::optional<double> systemWatts;
  // Power coming in from the adapter now (W).
  std::optional<double> adapterWatts;
  // Energy of a full charge at the pack's nominal voltage (Wh).
  std::optional<double> fullChargeWattHours;
  // Energy left at the pack's nominal voltage (Wh).
  std::optional<double> remainingWattHours;
  // The gauge's average time-to-empty estimate (minutes).
  std::optional<double> gaugeMinutesToEmpty;

  // A full charge spread evenly over 24 hours, in watts.
  std::optional<double> fullDayWatts() const {
    if (!fullChargeWattHours) {
      return std::nullopt;
    }
    return *fullChargeWattHours / 24.0;
  }

  friend bool operator==(const PowerTelemetry&, const PowerTelemetry&) = default;
};
