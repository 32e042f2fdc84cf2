#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sampling/ProcessGroup.h"

// One listed process of an interval.
struct ProcessRecord {
  int32_t pid = 0;
  // The name in the later reading.
  std::string name;
  // The process's app; the recorder always sets it.
  std::optional<ProcessGroup> group;
  // CPU time and CPU energy used during the interval.
  double cpuSeconds = 0;
  double energyJoules = 0;
  // Physical footprint at the end of the interval.
  uint64_t footprintBytes = 0;
  // Bytes written during the interval.
  uint64_t diskWrittenBytes = 0;

  friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};

// The sum of the processes that had an earlier sample but were not listed.
struct QuietProcesses {
  int64_t count = 0;
  double cpuSeconds = 0;
  double energyJoules = 0;

  friend bool operator==(const QuietProcesses&, const QuietProcesses&) = default;
};
