#pragma once

#include <optional>

#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/SystemSnapshot.h"
#include "ui/foundations/environment/AppEnvironment.h"

// What the live view can show at once, before a run has measured an interval.
struct LiveGlance {
  // When it was made.
  Date date;
  // From the run's first full reading.
  std::optional<BatteryState> battery;
  std::optional<PowerTelemetry> telemetry;

  // The same rule as LiveFrame::systemWatts.
  std::optional<double> systemWatts() const;

  friend bool operator==(const LiveGlance&, const LiveGlance&) = default;
};
