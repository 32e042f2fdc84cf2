/*
 * Computes live rates between two snapshots. `processes` first sums app footprints over every
 * current process, then gives each process with a baseline its CPU percent, watts and its app's
 * footprint. It sorts them by watts, then CPU, then pid. `systemGroups` sums the counter changes
 * of non-user coalitions present in both tables by group key, and adds how many other processes
 * each app has.
 */
#include "core/recording/UsageMath.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/Numeric.h"
#include "core/recording/CoalitionDelta.h"
#include "core/recording/GroupMath.h"
#include "core/recording/ProcessDelta.h"

namespace UsageMath {

std::vector<ProcessUsage> processes(const Snapshot& previous, const Snapshot& current) {
  std::vector<ProcessUsage> result;
  // Equal or reversed awake clocks give an empty list, and the divisions below never see 0.
  if (current.uptimeNs <= previous.uptimeNs) {
    return result;
  }
  const double intervalNs = static_cast<double>(current.uptimeNs - previous.uptimeNs);

  std::vector<GroupMath::FootprintEntry> entries;
  entries.reserve(current.processes.size());
  // Processes without a baseline still count into their app's footprint.
  for (const auto& [pid, sample] : current.processes) {
    entries.push_back(GroupMath::FootprintEntry{&sample.group, sample.coalitionID, sample.footprintBytes});
  }
  const auto appFootprints = GroupMath::footprintByGroup(current.coalitions, entries);

  forEachProcessChange(previous, current, [&](const ProcessChange& change) {
    const ProcessSample& sample = *change.sample;
    const auto appFootprint = appFootprints.find(sample.group);
    // Watts are joules over seconds: 2e9 nJ over 4e9 ns is 2 J over 4 s, which is 0.5 W.
    result.push_back(ProcessUsage{
        change.pid, sample.name, sample.group, static_cast<double>(change.cpuNs) / intervalNs * 100.0,
        (static_cast<double>(change.energyNj) / 1e9) / (intervalNs / 1e9), sample.footprintBytes,
        change.diskWrittenBytes,
        appFootprint == appFootprints.end() ? std::nullopt : std::optional<uint64_t>(appFootprint->second)});
  });
  // Watts and CPU sort descending; equal ones fall back to ascending pid.
  std::stable_sort(result.begin(), result.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
    if (a.watts != b.watts) {
      return a.watts > b.watts;
    }
    if (a.cpuPercent != b.cpuPercent) {
      return a.cpuPercent > b.cpuPercent;
    }
    return a.pid < b.pid;
  });
  return result;
}

namespace {

// One system app's coalition figures while they are summed.
struct SystemApp {
  const ProcessGroup* group = nullptr;
  double cpuNs = 0;
  double energyNj = 0;
  std::optional<uint64_t> footprintBytes;
};

}  // namespace

std::vector<SystemGroupUsage> systemGroups(const Snapshot& previous, const Snapshot& current) {
  std::vector<SystemGroupUsage> result;
  // Needs both coalition tables; a coalition missing from the previous one is skipped, not counted
  // in whole.
  if (current.uptimeNs <= previous.uptimeNs || !previous.coalitions || !current.coalitions) {
    return result;
  }
  const double intervalNs = static_cast<double>(current.uptimeNs - previous.uptimeNs);

  // Apps are told apart by their identity keys; the first group seen names the app.
  std::unordered_map<std::string, SystemApp> apps;
  for (const auto& [id, coalition] : *current.coalitions) {
    if (coalition.group.isUser()) {
      continue;
    }
    const auto earlier = previous.coalitions->find(id);
    if (earlier == previous.coalitions->end()) {
      continue;
    }
    const CoalitionCounters change = delta(coalition.counters, earlier->second.counters);
    // String keys merge coalitions of one app; the first group seen names it.
    SystemApp& app = apps[coalition.group.key()];
    if (app.group == nullptr) {
      app.group = &coalition.group;
    }
    app.cpuNs += static_cast<double>(change.cpuTimeNs);
    app.energyNj += static_cast<double>(change.energyNj);
    if (change.physFootprintBytes) {
      // The footprint stays absent until some coalition of the app reports one, and its sum
      // saturates.
      app.footprintBytes = Numeric::saturatingAdd(app.footprintBytes.value_or(0), *change.physFootprintBytes);
    }
  }
  if (apps.empty()) {
    return result;
  }

  std::unordered_map<std::string, int64_t> processCounts;
  for (const auto& [pid, other] : current.otherProcesses) {
    // An app with no matching other process gets a count of 0.
    processCounts[other.group.key()] += 1;
  }

  result.reserve(apps.size());
  for (const auto& [key, app] : apps) {
    const auto count = processCounts.find(key);
    // Nanojoules per nanosecond are already joules per second, so energyNj / intervalNs gives
    // watts.
    result.push_back(SystemGroupUsage{*app.group, app.cpuNs / intervalNs * 100.0, app.energyNj / intervalNs,
                                      app.footprintBytes, count == processCounts.end() ? 0 : count->second});
  }
  std::stable_sort(result.begin(), result.end(), [](const SystemGroupUsage& a, const SystemGroupUsage& b) {
    if (a.watts != b.watts) {
      return a.watts > b.watts;
    }
    if (a.cpuPercent != b.cpuPercent) {
      return a.cpuPercent > b.cpuPercent;
    }
    return ProcessGroup::isOrderedBefore(a.group, b.group);
  });
  return result;
}

}  // namespace UsageMath
