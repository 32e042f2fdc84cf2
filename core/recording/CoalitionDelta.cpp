/*
 * Subtracts two readings of one coalition's counters field by field. Each cumulative counter goes
 * through Numeric::counterDelta, and the optional GPU counters go through a wrapper around it.
 */
#include "core/recording/CoalitionDelta.h"

#include "base/Numeric.h"

namespace {

std::optional<uint64_t> optionalDelta(const std::optional<uint64_t>& earlier, const std::optional<uint64_t>& later) {
  // A GPU counter missing from either reading gives no delta rather than 0.
  if (!earlier || !later) {
    return std::nullopt;
  }
  return Numeric::counterDelta(*earlier, *later);
}

}  // namespace

CoalitionCounters delta(const CoalitionCounters& current, const CoalitionCounters& since) {
  using Numeric::counterDelta;
  CoalitionCounters change;
  change.cpuTimeNs = counterDelta(since.cpuTimeNs, current.cpuTimeNs);
  change.energyNj = counterDelta(since.energyNj, current.energyNj);
  change.gpuTimeNs = optionalDelta(since.gpuTimeNs, current.gpuTimeNs);
  change.gpuEnergyNj = optionalDelta(since.gpuEnergyNj, current.gpuEnergyNj);
  change.diskWrittenBytes = counterDelta(since.diskWrittenBytes, current.diskWrittenBytes);
  change.tasksStarted = counterDelta(since.tasksStarted, current.tasksStarted);
  change.tasksExited = counterDelta(since.tasksExited, current.tasksExited);
  change.nonemptyNs = counterDelta(since.nonemptyNs, current.nonemptyNs);
  // The footprint is a current level, not a cumulative counter, so it is copied instead of
  // subtracted.
  change.physFootprintBytes = current.physFootprintBytes;
  return change;
}
