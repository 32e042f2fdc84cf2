#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/sampling/CoalitionCounters.h"
#include "core/sampling/OtherProcess.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/ProcessSample.h"

// One sample of all processes. Counters are cumulative, so two snapshots of
// one sampler can be subtracted; `uptimeNs` is the awake clock (it stops
// during sleep) at the start of the sample.
struct Snapshot {
  uint64_t uptimeNs = 0;
  // The current user's readable processes, by pid.
  std::unordered_map<int32_t, ProcessSample> processes;
  // Processes whose counters were not read.
  int64_t unreadableCount = 0;
  // By coalition id; absent when the sampler has no coalition reader.
  std::optional<std::unordered_map<uint64_t, CoalitionSample>> coalitions;
  // Other users' and system processes, by pid; empty when not read.
  std::unordered_map<int32_t, OtherProcess> otherProcesses;
  // Whether `processes` already holds every process of the machine (a
  // sampler run by root lists them all as its own), so that no other
  // processes are left to read.
  bool listsEveryProcess = false;
  // Whether the processes' and coalitions' energy counters measure
  // anything: false where the system measures no CPU energy (they stay 0).
  bool energyMeasured = true;

  Snapshot() = default;
  // Builds the maps from lists: process samples and other processes keyed by
  // pid, coalition samples (when given) by id. A later entry with the same
  // key replaces an earlier one.
  Snapshot(uint64_t uptimeNs, const std::vector<ProcessSample>& processes, int64_t unreadableCount,
           const std::optional<std::vector<CoalitionSample>>& coalitions = std::nullopt,
           const std::vector<OtherProcess>& otherProcesses = {});

  // The group of a pid: the process sample's, else the other process's, else none.
  std::optional<ProcessGroup> group(int32_t pid) const;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
