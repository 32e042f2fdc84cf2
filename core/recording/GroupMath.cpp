/*
 * Sums physical footprints per app, first from coalitions that report one and then from processes
 * outside those coalitions.
 */
#include "core/recording/GroupMath.h"

#include <unordered_set>

#include "base/Numeric.h"

namespace GroupMath {

std::unordered_map<ProcessGroup, uint64_t> footprintByGroup(const std::optional<CoalitionTable>& coalitions,
                                                           const std::vector<FootprintEntry>& processes) {
  std::unordered_map<ProcessGroup, uint64_t> footprints;
  if (!coalitions) {
    return footprints;
  }
  std::unordered_set<uint64_t> counted;
  for (const auto& [id, coalition] : *coalitions) {
    if (!coalition.counters.physFootprintBytes) {
      continue;
    }
    auto [entry, inserted] = footprints.try_emplace(coalition.group, 0);
    entry->second = Numeric::saturatingAdd(entry->second, *coalition.counters.physFootprintBytes);
    // Only coalitions that contributed are marked, so processes of a coalition without a footprint
    // still count toward their app.
    counted.insert(id);
  }
  for (const FootprintEntry& process : processes) {
    if (process.coalitionID && counted.contains(*process.coalitionID)) {
      continue;
    }
    // process.group must point at a group. For example, an app whose coalition A reports 100 bytes
    // skips a process of A and adds a coalition-less process of 30 bytes, for 130.
    const auto entry = footprints.find(*process.group);
    if (entry != footprints.end()) {
      entry->second = Numeric::saturatingAdd(entry->second, process.footprintBytes);
    }
  }
  return footprints;
}

}  // namespace GroupMath
