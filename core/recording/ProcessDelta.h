#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/sampling/ProcessGroup.h"
#include "core/sampling/ProcessSample.h"
#include "core/sampling/Snapshot.h"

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

// One process's counters between two snapshots, as the recorder and the live
// rates both take them. It points at the later sample, which outlives it.
struct ProcessChange {
  int32_t pid = 0;
  const ProcessSample* sample = nullptr;
  uint64_t cpuNs = 0;
  uint64_t energyNj = 0;
  uint64_t diskWrittenBytes = 0;
};

// Hands `body` the change of every process of `current` that `previous` holds
// with the same pid and start time, in the order of `current`'s table: one
// that started during the interval, or a reused pid, has no baseline and
// counts nowhere. A counter that went backwards changes by 0.
void forEachProcessChange(const Snapshot& previous, const Snapshot& current,
                          const std::function<void(const ProcessChange&)>& body);
