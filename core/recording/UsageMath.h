#pragma once

#include <vector>

#include "core/sampling/ProcessUsage.h"
#include "core/sampling/Snapshot.h"
#include "core/sampling/SystemGroupUsage.h"

// Live rates between two process snapshots. Both functions give an empty
// list when the later snapshot's awake clock is not ahead of the earlier one.
namespace UsageMath {

// Every process present in both snapshots with the same pid and start time,
// by watts, then CPU percent (both descending), then pid.
std::vector<ProcessUsage> processes(const Snapshot& previous, const Snapshot& current);

// The apps owned by "system" or "other-user" with a coalition present in
// both snapshots, by watts, then CPU percent (both descending), then the app
// order. Empty when either snapshot has no coalition table.
std::vector<SystemGroupUsage> systemGroups(const Snapshot& previous, const Snapshot& current);

}  // namespace UsageMath
