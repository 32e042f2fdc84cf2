/*
 * Pairs each process of `current` with its earlier sample when pid and start time both match, then
 * passes `body` the later sample and the CPU, energy and write changes that Numeric::counterDelta
 * computes.
 */
#include "core/recording/ProcessDelta.h"

#include "base/Numeric.h"

void forEachProcessChange(const Snapshot& previous, const Snapshot& current,
                          const std::function<void(const ProcessChange&)>& body) {
  for (const auto& [pid, sample] : current.processes) {
    const auto earlier = previous.processes.find(pid);
    // A different start time means the pid now belongs to another process, so the earlier counters
    // are no baseline.
    if (earlier == previous.processes.end() || earlier->second.startTime != sample.startTime) {
      continue;
    }
    const ProcessSample& before = earlier->second;
    body(ProcessChange{pid, &sample, Numeric::counterDelta(before.cpuTimeNs, sample.cpuTimeNs),
                       Numeric::counterDelta(before.energyNj, sample.energyNj),
                       Numeric::counterDelta(before.diskWrittenBytes, sample.diskWrittenBytes)});
  }
}
