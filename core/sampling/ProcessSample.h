#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sampling/ProcessGroup.h"

// One process of the current user at one instant. Counters are cumulative
// since the process started; `startTime` (the kernel's raw start time,
// unconverted) tells a reused pid from the process that had it before.
struct ProcessSample {
  int32_t pid = 0;
  // 0 when the process's BSD information could not be read.
  int32_t parentPid = 0;
  std::string name;
  ProcessGroup group;
  uint64_t startTime = 0;
  uint64_t cpuTimeNs = 0;
  uint64_t energyNj = 0;
  uint64_t footprintBytes = 0;
  uint64_t diskWrittenBytes = 0;
  std::optional<uint64_t> coalitionID;

  ProcessSample() = default;
  // Without a group the sample's group is named after the process: its name,
  // no bundle id, owner user, no device.
  ProcessSample(int32_t pid, std::string name, uint64_t startTime, uint64_t cpuTimeNs, uint64_t energyNj,
                uint64_t footprintBytes, uint64_t diskWrittenBytes, int32_t parentPid,
                std::optional<ProcessGroup> group = std::nullopt,
                std::optional<uint64_t> coalitionID = std::nullopt);

  // All ten fields; groups compare by their identity key.
  friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};
