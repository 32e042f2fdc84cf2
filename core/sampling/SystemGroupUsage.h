#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/sampling/ProcessGroup.h"

// The live rates of an app owned by "system" or "other-user", from its
// coalitions' counters.
struct SystemGroupUsage {
  ProcessGroup group;
  // CPU time of the app's coalitions in the interval as a percent of the interval.
  double cpuPercent = 0;
  // Average power of the app's coalitions over the interval.
  double watts = 0;
  // The sum of the current footprints of the app's coalitions that report
  // one; absent when none does.
  std::optional<uint64_t> footprintBytes;
  // Processes of the later snapshot's other-process table that belong to the app.
  int64_t processCount = 0;

  friend bool operator==(const SystemGroupUsage&, const SystemGroupUsage&) = default;
};

// JSON form (encoding only): "group", "cpuPercent", "watts", "footprintBytes"
// (left out when absent), "processCount".
void to_json(nlohmann::json& json, const SystemGroupUsage& usage);
void to_json(nlohmann::ordered_json& json, const SystemGroupUsage& usage);
