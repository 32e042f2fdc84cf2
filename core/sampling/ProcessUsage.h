#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/sampling/ProcessGroup.h"

// One process's live rates between two snapshots.
struct ProcessUsage {
  int32_t pid = 0;
  // The name in the later snapshot.
  std::string name;
  ProcessGroup group;
  // CPU time in the interval as a percent of the interval; 100 = one core busy throughout.
  double cpuPercent = 0;
  // Average CPU power over the interval.
  double watts = 0;
  // Physical footprint in the later snapshot.
  uint64_t footprintBytes = 0;
  // Bytes written during the interval.
  uint64_t diskWrittenBytes = 0;
  // The footprint of the process's app; absent when the app has none.
  std::optional<uint64_t> appFootprintBytes;

  friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// JSON form (encoding only): "pid", "name", "group", "cpuPercent", "watts",
// "footprintBytes", "diskWrittenBytes", "appFootprintBytes" (left out when absent).
void to_json(nlohmann::json& json, const ProcessUsage& usage);
void to_json(nlohmann::ordered_json& json, const ProcessUsage& usage);
