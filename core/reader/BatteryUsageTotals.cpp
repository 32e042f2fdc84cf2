#include "core/reader/BatteryUsageTotals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/UnicodeText.h"

namespace {

// Most energy first, then names in canonical order. A sum that is not a
// number (outside figures can add up to one) goes last, so the order stays
// strict.
template <typename Entry>
bool isRankedBefore(const Entry& a, const Entry& b) {
  const bool aIsNumber = !std::isnan(a.energyJoules);
  const bool bIsNumber = !std::isnan(b.energyJoules);
  if (aIsNumber != bIsNumber) {
    return aIsNumber;
  }
  if (aIsNumber && a.energyJoules != b.energyJoules) {
    return a.energyJoules > b.energyJoules;
  }
  return UnicodeText::isOrderedBefore(a.name, b.name);
}

// One app of the result while its group ids are merged.
struct MergedApp {
  int64_t shownID = 0;
  const ProcessGroup* shown = nullptr;
  double energyJoules = 0;
};

}  // namespace

size_t BatteryUsageTotals::ProcessKeyHash::operator()(const ProcessKey& key) const noexcept {
  size_t hash = std::hash<int64_t>{}(key.nameID);
  const size_t groupHash = key.groupID ? std::hash<int64_t>{}(*key.groupID) : 0x9e3779b97f4a7c15ULL;
  return hash ^ (groupHash + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

void BatteryUsageTotals::addSample(const SampleRow& row) {
  const bool onBattery = row.onBattery.value_or(false);
  if (onBattery) {
    onBatteryTimestamps.insert(row.timestamp);
    if (!onBatteryPeriods.empty() && row.timestamp - onBatteryPeriods.back().second <= runGapSeconds) {
      onBatteryPeriods.back().second = row.timestamp;
    } else {
      onBatteryPeriods.emplace_back(row.timestamp - 1, row.timestamp);
    }

    if (row.quietGroups) {
      withTotals.insert(row.timestamp);
      otherAppsJoules += row.quietGroups->energyJoules + row.quietGroups->gpuEnergyJoules.value_or(0);
    } else {
      otherAppsJoules += row.quietEnergyJoules;
    }
    if (row.quietSystem) {
      otherAppsJoules += row.quietSystem->energyJoules + row.quietSystem->gpuEnergyJoules.value_or(0);
    }

    // A charging or missing reading draws nothing.
    const double watts = row.dischargeWatts && *row.dischargeWatts >= 0 ? *row.dischargeWatts : 0;
    const double joules = row.intervalSeconds * watts;
    awakeSeconds += row.intervalSeconds;
    drainedJoules += joules;

    // The first sample of the period and one after external power have no
    // interval on battery behind them to measure.
    if (previous && previous->onBattery) {
      const double asleep = row.asleepSeconds && *row.asleepSeconds >= 0 ? *row.asleepSeconds : 0;
      asleepSeconds += asleep;
      double drop = 0;
      if (previous->percent && row.batteryPercent) {
        drop = *previous->percent - *row.batteryPercent;
        // A rise counts as no drop.
        if (!(drop > 0)) {
          drop = 0;
        }
      }
      if (asleep > 0) {
        wakeDrop += drop;
        wakeJoules += joules;
      } else {
        plainDrop += drop;
        plainJoules += joules;
      }
    }
  }
  previous = PreviousSample{onBattery, row.batteryPercent};
}

void BatteryUsageTotals::addGroupUsage(const GroupUsageRow& row) {
  if (onBatteryTimestamps.contains(row.timestamp)) {
    groupJoules[row.groupID] += row.energyJoules + row.gpuEnergyJoules.value_or(0);
  }
}

void BatteryUsageTotals::addProcessUsage(const ProcessUsageRow& row) {
  if (!onBatteryTimestamps.contains(row.timestamp)) {
    return;
  }
  processJoules[ProcessKey{row.nameID, row.groupID}] += row.energyJoules;
  // A sample with app totals has its app energy in group_usage already.
  if (!withTotals.contains(row.timestamp)) {
    if (row.groupID) {
      groupJoules[*row.groupID] += row.energyJoules;
    } else {
      otherAppsJoules += row.energyJoules;
    }
  }
}

BatteryUsage BatteryUsageTotals::usage(int64_t since, int64_t until,
                                       const std::unordered_map<int64_t, ProcessGroup>& groups,
                                       const std::unordered_map<int64_t, std::string>& names) const {
  BatteryUsage result;
  result.since = since;
  result.until = until;
  result.awakeSeconds = awakeSeconds;
  result.asleepSeconds = asleepSeconds;
  result.drainedJoules = drainedJoules;
  result.otherAppsJoules = otherAppsJoules;

  // The charge lost per joule awake without sleep, applied to the joules
  // drawn awake in the intervals with sleep; the rest of their drop went
  // while asleep.
  const double awakeShare = plainJoules > 0 ? std::min(plainDrop / plainJoules * wakeJoules, wakeDrop) : 0;
  result.percentUsedAwake = plainDrop + awakeShare;
  result.percentUsedAsleep = wakeDrop - awakeShare;

  // Apps by identity, so a renamed app is one entry. The group with the
  // largest id (the latest one written) gives the name shown.
  std::unordered_map<std::string, MergedApp> apps;
  for (const auto& [groupID, joules] : groupJoules) {
    const auto group = groups.find(groupID);
    if (group == groups.end()) {
      continue;
    }
    MergedApp& app = apps[group->second.key()];
    if (app.shown == nullptr || groupID > app.shownID) {
      app.shownID = groupID;
      app.shown = &group->second;
    }
    app.energyJoules += joules;
  }

  std::unordered_map<std::string, std::unordered_set<int64_t>> appNameIDs;
  // Processes by app name and process name, canonically composed so that
  // equivalent texts meet.
  std::unordered_map<std::string, BatteryProcessUsage> processes;
  for (const auto& [key, joules] : processJoules) {
    const ProcessGroup* group = nullptr;
    if (key.groupID) {
      const auto found = groups.find(*key.groupID);
      if (found != groups.end()) {
        group = &found->second;
        appNameIDs[group->key()].insert(key.nameID);
      }
    }
    const auto name = names.find(key.nameID);
    const std::string processName = name != names.end() ? name->second : std::string();
    std::string mergeKey = UnicodeText::canonicallyComposed(group != nullptr ? group->name : std::string());
    mergeKey.push_back('\0');
    mergeKey += UnicodeText::canonicallyComposed(processName);
    auto [entry, inserted] = processes.try_emplace(std::move(mergeKey));
    if (inserted) {
      entry->second.name = processName;
      if (group != nullptr) {
        entry->second.groupName = group->name;
      }
    }
    entry->second.energyJoules += joules;
  }

  result.groups.reserve(apps.size());
  for (const auto& [identity, app] : apps) {
    const auto nameIDs = appNameIDs.find(identity);
    const int64_t processCount = nameIDs != appNameIDs.end() ? static_cast<int64_t>(nameIDs->second.size()) : 0;
    result.groups.push_back(
        BatteryGroupUsage{app.shown->name, app.shown->bundleID, app.shown->owner, app.energyJoules, processCount});
  }
  result.processes.reserve(processes.size());
  for (auto& [mergeKey, process] : processes) {
    result.processes.push_back(std::move(process));
  }
  std::sort(result.groups.begin(), result.groups.end(), isRankedBefore<BatteryGroupUsage>);
  std::sort(result.processes.begin(), result.processes.end(), isRankedBefore<BatteryProcessUsage>);
  return result;
}
