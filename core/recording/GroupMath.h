#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/sampling/CoalitionCounters.h"
#include "core/sampling/ProcessGroup.h"

// The per-app arithmetic of the recorder and of the live rates.
namespace GroupMath {

// A coalition table of a snapshot: coalition id to its sample.
using CoalitionTable = std::unordered_map<uint64_t, CoalitionSample>;

// One app's running totals.
struct Sum {
  double cpuSeconds = 0;
  double energyJoules = 0;
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  uint64_t diskWrittenBytes = 0;
  uint64_t tasksStarted = 0;

  friend bool operator==(const Sum&, const Sum&) = default;
};

// One process's input to the footprint rule. It points at its sample's
// group, which outlives it.
struct FootprintEntry {
  const ProcessGroup* group = nullptr;
  std::optional<uint64_t> coalitionID;
  uint64_t footprintBytes = 0;

  friend bool operator==(const FootprintEntry&, const FootprintEntry&) = default;
};

// The footprint of each app: the sum of its coalitions' footprints, plus the
// processes that are not inside one of those coalitions. Only coalitions
// that report a footprint give an app an entry; processes never create one,
// so an app none of whose coalitions reports a footprint has none at all.
// Without a coalition table the map is empty. Sums saturate.
std::unordered_map<ProcessGroup, uint64_t> footprintByGroup(const std::optional<CoalitionTable>& coalitions,
                                                           const std::vector<FootprintEntry>& processes);

}  // namespace GroupMath
