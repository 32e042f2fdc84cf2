/*
 * Builds a snapshot's pid- and id-keyed maps from sampled lists, and answers pid-to-group queries
 * across the user's processes and the other processes.
 */
#include "core/sampling/Snapshot.h"

Snapshot::Snapshot(uint64_t uptimeNs, const std::vector<ProcessSample>& processes, int64_t unreadableCount,
                   const std::optional<std::vector<CoalitionSample>>& coalitions,
                   const std::vector<OtherProcess>& otherProcesses)
    : uptimeNs(uptimeNs), unreadableCount(unreadableCount) {
  this->processes.reserve(processes.size());
  for (const ProcessSample& sample : processes) {
    // insert_or_assign makes the last sample of a repeated pid win.
    this->processes.insert_or_assign(sample.pid, sample);
  }
  if (coalitions) {
    // emplace first turns the absent map into an empty one, so a list that is given but empty
    // yields a present empty map, unlike nullopt.
    auto& byID = this->coalitions.emplace();
    byID.reserve(coalitions->size());
    for (const CoalitionSample& sample : *coalitions) {
      byID.insert_or_assign(sample.id, sample);
    }
  }
  this->otherProcesses.reserve(otherProcesses.size());
  for (const OtherProcess& other : otherProcesses) {
    this->otherProcesses.insert_or_assign(other.pid, other);
  }
}

std::optional<ProcessGroup> Snapshot::group(int32_t pid) const {
  // The user's processes are checked first, so a pid found in both maps takes the process sample's
  // group.
  if (auto found = processes.find(pid); found != processes.end()) {
    return found->second.group;
  }
  if (auto found = otherProcesses.find(pid); found != otherProcesses.end()) {
    return found->second.group;
  }
  return std::nullopt;
}
