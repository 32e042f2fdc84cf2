#pragma once

#include <cstdint>
#include <optional>

#include "core/sampling/ProcessGroup.h"

// The kernel's running totals of one resource coalition (a group of processes
// that the grouping attributes to one app). Every counter is cumulative since
// the coalition was created, so two readings can be subtracted.
struct CoalitionCounters {
  uint64_t cpuTimeNs = 0;
  uint64_t energyNj = 0;
  // Present whenever a record was read.
  std::optional<uint64_t> gpuTimeNs;
  // Absent on kernels whose record is too short.
  std::optional<uint64_t> gpuEnergyNj;
  uint64_t diskWrittenBytes = 0;
  uint64_t tasksStarted = 0;
  uint64_t tasksExited = 0;
  uint64_t nonemptyNs = 0;
  // Absent on kernels whose record is too short.
  std::optional<uint64_t> physFootprintBytes;

  friend bool operator==(const CoalitionCounters&, const CoalitionCounters&) = default;
};

// One coalition's totals in a snapshot, with the app group they count for.
struct CoalitionSample {
  uint64_t id = 0;
  ProcessGroup group;
  CoalitionCounters counters;

  // Groups compare by their identity key.
  friend bool operator==(const CoalitionSample&, const CoalitionSample&) = default;
};
