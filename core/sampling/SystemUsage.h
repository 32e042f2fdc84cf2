#pragma once

#include <cstdint>
#include <optional>

#include "core/sampling/SystemSnapshot.h"

// The whole-system figures of one interval.
struct SystemUsage {
  // Whole-system CPU percent between the two readings, 100 per fully busy core.
  double cpuPercent = 0;
  // The later reading's battery, memory and thermal state.
  std::optional<BatteryState> battery;
  MemoryState memory;
  int64_t thermalState = 0;

  friend bool operator==(const SystemUsage&, const SystemUsage&) = default;
};
