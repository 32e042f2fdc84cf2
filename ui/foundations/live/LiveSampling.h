#pragma once

#include <optional>

#include "core/recording/Reading.h"
#include "core/sampling/PowerTelemetry.h"

// Where the live view's readings come from. The app uses SystemLiveSampler;
// tests pass fakes. The live monitor calls these on background threads, and
// calls of overlapping runs may overlap. None of them throws.
class LiveSampling {
 public:
  LiveSampling() = default;
  LiveSampling(const LiveSampling&) = delete;
  LiveSampling& operator=(const LiveSampling&) = delete;
  virtual ~LiveSampling() = default;

  // One full reading: processes, system and power.
  virtual Reading read() = 0;
  // The battery gauge's values; none without a gauge.
  virtual std::optional<PowerTelemetry> telemetry() = 0;
  // GPU busy percent, 0 to 100; none without GPU statistics.
  virtual std::optional<double> gpuUtilization() = 0;
};
