#pragma once

#include "core/sampling/PowerSampler.h"
#include "core/sampling/ProcessSampler.h"
#include "core/sampling/SystemSampler.h"
#include "ui/foundations/live/LiveSampling.h"

// Reads this machine through the core's samplers. Its process sampler keeps
// caches between passes, so the app makes one for its whole life. Overlapping
// reads run one after the other inside the process sampler.
class SystemLiveSampler final : public LiveSampling {
 public:
  // The process sampler with the core defaults: other users' processes and
  // per-app kernel counters read, idle coalitions re-read every 10 s.
  SystemLiveSampler() = default;

  // Processes, then system, then power. Never polls diagnostic reports;
  // telemetry and GPU come from their own calls.
  Reading read() override;
  std::optional<PowerTelemetry> telemetry() override;
  std::optional<double> gpuUtilization() override;

 private:
  ProcessSampler processes_;
  SystemSampler system_;
  PowerSampler power_;
};
