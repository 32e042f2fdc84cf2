#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sampling/AppBundle.h"

// What the grouping rules know of one process, read once when the sampler
// first sees it.
struct ProcessFacts {
  int32_t pid = 0;
  // 0 when the kernel's information on the process cannot be read.
  int32_t parentPid = 0;
  std::string name;
  // Only its order and equality matter to grouping.
  uint64_t startTime = 0;
  // Absent when the kernel reports none or reports 0.
  std::optional<uint64_t> coalitionID;
  // Whether its coalition is the app its leader runs now (a process tree),
  // rather than keeping the group it was first given.
  bool coalitionFollowsLeader = false;
  // The process the system holds responsible for this one; absent when
  // unknown or less than 1.
  std::optional<int32_t> responsiblePid;
  // The app bundle of the executable path; absent when the path cannot be
  // read or contains no bundle.
  std::optional<AppBundle> app;
  // The simulator device UDID found in the executable path.
  std::optional<std::string> simulatorDeviceID;
  // Whether it runs no named program (an anonymous memory file, or an empty
  // executable path): such a process never names its group.
  bool anonymous = false;

  friend bool operator==(const ProcessFacts&, const ProcessFacts&) = default;
};
