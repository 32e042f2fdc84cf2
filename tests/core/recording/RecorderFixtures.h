/*
 * Builders that let each recorder test state a reading in one line: app makes a process group from
 * a name and owner, and process and coalition wrap samples whose other fields are fixed. reading
 * puts processes, an optional coalition table and other processes into the process snapshot at a
 * given uptime. The unit constants let thresholds be written as whole figures.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/recording/Reading.h"

// Small builders for readings in the recorder's tests.
namespace RecorderFixtures {

inline constexpr uint64_t secondNs = 1'000'000'000;
inline constexpr uint64_t minuteNs = 60 * secondNs;
inline constexpr uint64_t MiB = 1048576;
inline constexpr uint64_t GiB = 1073741824;

inline ProcessGroup app(const std::string& name, GroupOwner owner = GroupOwner::user) {
  return ProcessGroup(name, std::nullopt, owner, std::nullopt);
}

// Cumulative counters of one process, in the order brace lists use, so {secondNs, 0, 0, 0} is one
// second of CPU and nothing else.
struct Usage {
  uint64_t cpuNs = 0;
  uint64_t energyNj = 0;
  uint64_t footprintBytes = 0;
  uint64_t diskWrittenBytes = 0;
};

inline ProcessSample process(int32_t pid, uint64_t startTime, Usage usage, const ProcessGroup& group,
                             std::optional<uint64_t> coalitionID = std::nullopt) {
  return ProcessSample(pid, "proc" + std::to_string(pid), startTime, usage.cpuNs, usage.energyNj, usage.footprintBytes,
                       usage.diskWrittenBytes, 1, group, coalitionID);
}

inline CoalitionSample coalition(uint64_t id, const ProcessGroup& group, CoalitionCounters counters) {
  return CoalitionSample{id, group, counters};
}

inline OtherProcess otherProcess(int32_t pid, const ProcessGroup& group) {
  return OtherProcess(pid, "other" + std::to_string(pid), 0, 0, std::nullopt, group);
}

inline Reading reading(uint64_t uptimeNs, const std::vector<ProcessSample>& processes,
                       const std::optional<std::vector<CoalitionSample>>& coalitions = std::nullopt,
                       const std::vector<OtherProcess>& others = {}) {
  Reading result;
  result.processes = Snapshot(uptimeNs, processes, 0, coalitions, others);
  return result;
}

}  // namespace RecorderFixtures
