#pragma once

#include <optional>

#include "platform/PropertyValue.h"
#include "platform/ServiceRegistry.h"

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

  // The battery service's telemetry; none without a battery service or when
  // it has neither telemetry dictionary.
  static std::optional<PowerTelemetry> read(platform::ServiceRegistry& registry = platform::machineServiceRegistry());
  // The decoding step of `read`, from the service's "PowerTelemetryData",
  // "BatteryData", "Voltage" and "AvgTimeToEmpty" properties.
  static std::optional<PowerTelemetry> decode(const platform::PropertyValue::Dictionary& properties);

  friend bool operator==(const PowerTelemetry&, const PowerTelemetry&) = default;
};
