#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/recording/GroupMath.h"
#include "core/recording/IntervalRecord.h"
#include "core/recording/ProcessDelta.h"
#include "core/recording/Reading.h"
#include "core/recording/RecordingPolicy.h"

// Turns two readings into the record of the interval between them. Pure
// functions over values: no state, no I/O, nothing thrown.
namespace Recorder {

// The record of the interval from `previous` to `current`, or none when the
// current reading's awake clock is not ahead of the previous one. Only a
// process present in both readings with the same pid and start time counts;
// counters that went backwards count 0 and sums saturate.
std::optional<IntervalRecord> record(const Reading& previous, const Reading& current, int64_t timestamp,
                                     const RecordingPolicy& policy);

// The per-app totals: absent without a current coalition table (an absent
// previous table counts as empty). `intervalNs` is the awake interval (above
// 0); `hasOtherProcesses` tells whether the current reading lists other
// users' or system processes, or holds every process of the machine (a
// collector run by root), which decides whether `quietSystem` is present.
std::optional<GroupTotals> groupTotals(const std::optional<GroupMath::CoalitionTable>& previousCoalitions,
                                       const std::optional<GroupMath::CoalitionTable>& currentCoalitions,
                                       uint64_t intervalNs, const std::vector<ProcessDelta>& deltas,
                                       const RecordingPolicy& policy, bool hasOtherProcesses);

// Sleep, displays, idle time and sleep blockers: absent unless both readings
// carry a power snapshot.
std::optional<PowerUsage> powerUsage(const Reading& previous, const Reading& current, double intervalSeconds);

}  // namespace Recorder
