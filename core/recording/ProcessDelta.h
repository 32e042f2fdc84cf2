#pragma once

#include <cstdint>
#include <optional>

#include "core/sampling/ProcessGroup.h"

// One process's change over an interval: the recorder's working value for the
// per-app totals. It points at its sample's group, which outlives it, so that
// a reading of hundreds of processes copies no group.
struct ProcessDelta {
  const ProcessGroup* group = nullptr;
  std::optional<uint64_t> coalitionID;
  // CPU time, energy and bytes written during the interval.
  uint64_t cpuNs = 0;
  uint64_t energyNj = 0;
  uint64_t diskWrittenBytes = 0;
  // Whether the process is listed in the record.
  bool recorded = false;
  // Footprint at the end of the interval.
  uint64_t footprintBytes = 0;

  friend bool operator==(const ProcessDelta&, const ProcessDelta&) = default;
};
