/*
 * Constructs one sample from a single reading of a process's counters, moving the name into place
 * before the group is chosen.
 */
#include "core/sampling/ProcessSample.h"

#include <utility>

ProcessSample::ProcessSample(int32_t pid, std::string name, uint64_t startTime, uint64_t cpuTimeNs,
                             uint64_t energyNj, uint64_t footprintBytes, uint64_t diskWrittenBytes,
                             int32_t parentPid, std::optional<ProcessGroup> group,
                             std::optional<uint64_t> coalitionID)
    : pid(pid),
      parentPid(parentPid),
      name(std::move(name)),
      startTime(startTime),
      cpuTimeNs(cpuTimeNs),
      energyNj(energyNj),
      footprintBytes(footprintBytes),
      diskWrittenBytes(diskWrittenBytes),
      coalitionID(coalitionID) {
  // Reads this->name because the name parameter has already been moved from by the initializer
  // list.
  this->group = group ? std::move(*group) : ProcessGroup(this->name, std::nullopt, GroupOwner::user, std::nullopt);
}
