/*
 * Builds usage reports for time periods from a store. For each period it loads the daily and
 * hourly rollup totals, reads the remaining minute totals for all periods in one pass, and merges
 * the two into one running total from which the report fields are derived. App entries, process
 * names and sleep blockers are then ranked, cut to the limit, and joined by diagnostic report
 * totals queried straight from SQL. usageReports checks its arguments and runs everything inside
 * one readTransaction call through reportsIn. minuteTotals and keepUsageHours build the same
 * MinutePeriod setup from the reader's path, mode, file, cache and connection count.
 */
#include <algorithm>
#include <compare>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/reader/MinutePeriod.h"
#include "core/reader/ReaderArguments.h"
#include "core/reader/ReportApps.h"
#include "core/reader/ReportMath.h"
#include "core/reader/ReportTiers.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/reader/StoreReader.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/ProcessSet.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/SaturatingUInt64.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

namespace {

// A process name within one entry of the app list.
struct NameInGroup {
  int64_t nameID = 0;
  // Index into the ReportApps list (from apps.index), not the stored group ID, so several group
  // IDs that map to one entry share a key.
  size_t group = 0;
  friend bool operator==(const NameInGroup&, const NameInGroup&) = default;
};

// One entry of the app list and one assertion kind.
struct BlockerInGroup {
  // Also an index into the ReportApps list, as in NameInGroup.
  size_t group = 0;
  std::string kind;
  friend bool operator==(const BlockerInGroup&, const BlockerInGroup&) = default;
};

struct NameInGroupHash {
  size_t operator()(const NameInGroup& key) const noexcept {
    // Scales the first hash by 31 and adds the second; keys equal under the defaulted operator==
    // always hash equal.
    return std::hash<int64_t>{}(key.nameID) * 31 + std::hash<size_t>{}(key.group);
  }
};

struct BlockerInGroupHash {
  size_t operator()(const BlockerInGroup& key) const noexcept {
    // Same combination as NameInGroupHash, with the kind's string hash first.
    return std::hash<std::string>{}(key.kind) * 31 + std::hash<size_t>{}(key.group);
  }
};

using ReportMath::rankValue;
using ReportMath::ratio;
using ReportMath::share;

using ReportMath::EnergyAndCpu;
using ReportMath::rankedBefore;

// Picks energy and CPU time from any total that has both members, as the key that rankedBefore
// compares.
template <typename Total>
EnergyAndCpu usedBy(const Total& total) {
  return {total.energyJoules, total.cpuSeconds};
}

size_t limited(size_t count, int64_t limit) {
  // The smaller of count and limit, compared as unsigned: count 12 with limit 5 gives 5, count 3
  // with limit 5 gives 3.
  return static_cast<uint64_t>(limit) < count ? static_cast<size_t>(limit) : count;
}

// Returns nullopt both when the stored schema version is below 5 (or unknown, read as 0) and when
// no row matches, so the report cannot tell these cases apart.
std::optional<std::vector<DiagnosticReportTotal>> diagnosticReports(Connection& connection, int64_t since,
                                                                    int64_t until, int64_t limit) {
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  if (version < 5) {
    return std::nullopt;
  }
  // Minute rows grouped per name, kind, origin and device, with samples counted as distinct
  // timestamps in the half-open range (since, until].
  std::string parts =
      "SELECT name_id, kind, origin, simulator_device, sum(reports) AS reports,\n"
      "       min(first_report_at) AS first_report_at, max(last_report_at) AS last_report_at,\n"
      "       count(DISTINCT ts) AS samples\n"
      "FROM diagnostic_report WHERE ts > ?1 AND ts <= ?2\n"
      "GROUP BY name_id, kind, origin, simulator_device";
  // From version 6 the hourly and daily rollup rows are added, each picked by its period's end in
  // the same range; UNION ALL keeps every row so the outer query can sum across tiers.
  if (version >= 6) {
    for (const char* tier : {"hourly", "daily"}) {
      parts += std::string("\nUNION ALL\n") +
               "SELECT r.name_id, r.kind, r.origin, r.simulator_device, r.reports, r.first_report_at,\n"
               "       r.last_report_at, r.samples\n"
               "FROM diagnostic_report_" +
               tier + " AS r JOIN sample_" + tier +
               " AS p ON p.period_start = r.period_start\n"
               "WHERE p.period_end > ?1 AND p.period_end <= ?2";
    }
  }
  // Expression for the ninth selected column, the device name; columnsFrom receives the stored
  // version and 9 along with the lookup subquery.
  const std::string deviceName = StoredRowReaders::columnsFrom(
      version, 9, "(SELECT d.name FROM simulator_device AS d WHERE d.udid = r.simulator_device)");
  // Regroups by name text rather than name_id, summing reports and samples across tiers; the text
  // columns after reports break ties so equal counts always come out in the same order before
  // LIMIT ?3 cuts them.
  Statement statement = connection.prepare(
      "SELECT n.name, r.kind, r.origin, r.simulator_device, sum(r.reports) AS reports,\n"
      "       min(r.first_report_at), max(r.last_report_at), sum(r.samples),\n       " +
      deviceName + "\nFROM (" + parts +
      ") AS r JOIN process_name AS n ON n.id = r.name_id\n"
      "GROUP BY n.name, r.kind, r.origin, r.simulator_device\n"
      "ORDER BY reports DESC, n.name, r.kind, r.origin, r.simulator_device LIMIT ?3");
  // The same three values serve every ?1, ?2 and ?3 in both the inner union and the outer query.
  statement.bindInt64(since, 1);
  statement.bindInt64(until, 2);
  statement.bindInt64(limit, 3);
  std::vector<DiagnosticReportTotal> totals;
  while (statement.step()) {
    DiagnosticReportTotal total;
    total.name = statement.text(0);
    total.kind = statement.text(1);
    total.origin = statement.text(2);
    // NULL in this column gives an empty optional.
    total.simulatorDevice = statement.optionalText(3);
    total.reports = statement.int64(4);
    total.firstReportedAt = statement.int64(5);
    total.lastReportedAt = statement.int64(6);
    total.sampleCount = statement.int64(7);
    total.simulatorDeviceName = statement.optionalText(8);
    totals.push_back(std::move(total));
  }
  if (totals.empty()) {
    return std::nullopt;
  }
  return totals;
}

// The app rows of the report, ranked, with the system sums of all of them.
struct GroupRanking {
  std::vector<GroupTotal> groups;
  // Summed over every merged entry before the limit cut, so entries dropped from the list still
  // count here.
  double systemCpuSeconds = 0;
  double systemEnergyJoules = 0;
};

// Merges app totals per list entry, counts distinct processes per entry, sums the non-user
// entries, then sorts with rankedBefore, keeps the first limit entries and builds one GroupTotal
// for each.
GroupRanking rankGroups(const SpanTotals& running, const MinuteTotals& minutes, const ReportApps& apps,
                        int64_t limit) {
  // Indexed by list entry; an entry left empty had no usage and is skipped below, so it never
  // appears in the ranking.
  std::vector<std::optional<AppTotal>> merged(apps.size());
  for (const auto& [groupID, app] : running.apps) {
    std::optional<AppTotal>& entry = merged[apps.index(groupID)];
    if (!entry) {
      entry = app;
    } else {
      entry->merge(app);
    }
  }
  // One set per entry, so a process seen under several group IDs of the same entry is counted once
  // in processCount.
  std::vector<ProcessSet> processes(apps.size());
  for (const auto& [groupID, keys] : minutes.processesByGroup) {
    processes[apps.index(groupID)].insert(keys);
  }

  GroupRanking ranking;
  std::vector<size_t> order;
  for (size_t index = 0; index < merged.size(); ++index) {
    if (!merged[index]) {
      continue;
    }
    order.push_back(index);
    const ProcessGroup* group = apps.group(index);
    // Only entries that have a group whose owner is not user add to the system sums; an index
    // without a group adds nothing.
    if (group != nullptr && group->owner != GroupOwner::user) {
      ranking.systemCpuSeconds += merged[index]->cpuSeconds;
      ranking.systemEnergyJoules += merged[index]->energyJoules;
    }
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rankedBefore(usedBy(*merged[a]), apps.name(a), usedBy(*merged[b]), apps.name(b));
  });
  // The cut happens after the full sort, so the kept entries are the top ones by energy, then CPU,
  // then name.
  order.resize(limited(order.size(), limit));

  for (const size_t index : order) {
    const AppTotal& app = *merged[index];
    GroupTotal total = GroupTotal::derived({
        .name = std::string(apps.name(index)),
        .owner = apps.owner(index),
        .bundleID = apps.bundleID(index),
        .cpuSeconds = app.cpuSeconds,
        .energyJoules = app.energyJoules,
        .energyShare = share(app.energyJoules, running.energyJoules),
        .maxFootprintBytes = saturatingUInt64(app.maxFootprintBytes),
        .samplesWithAppFootprint = app.samplesWithAppFootprint,
        .diskWrittenBytes = saturatingUInt64(app.diskWrittenBytes),
        .processCount = static_cast<int64_t>(processes[index].size()),
        .sampleCount = app.sampleCount,
        .ungrouped = index == ReportApps::ungrouped,
        .unlistedCpuSeconds = app.unlistedCpuSeconds,
        .gpuSeconds = app.gpuSeconds,
        .gpuEnergyJoules = app.gpuEnergyJoules,
        .tasksStarted = app.samplesWithTotals > 0 ? std::optional<int64_t>(Numeric::roundToInt64(app.tasksStarted))
                                                  : std::nullopt,
        .samplesWithTotals = app.samplesWithTotals,
    });
    // Averaged only when footprint samples exist, which avoids dividing by zero; a sum of 3e9
    // bytes over 3 samples gives 1e9.
    if (app.footprintSamples > 0) {
      total.averageFootprintBytes =
          saturatingUInt64(app.footprintByteSum / static_cast<double>(app.footprintSamples));
    }
    ranking.groups.push_back(std::move(total));
  }
  return ranking;
}

// The app in which a process name used the most energy (at equal energy the
// most CPU time), and how many apps it ran in.
struct MainApp {
  std::optional<size_t> group;
  EnergyAndCpu used;
  // Number of distinct non-ungrouped entries the name ran in, added with saturation.
  int64_t groupCount = 0;
};

// Per-name totals come from the minute totals plus every rolled-up (name, group) row folded onto
// its name. The main app of each name comes from running.names, grouped by list entry.
std::vector<ProcessTotal> rankProcesses(const SpanTotals& running, const SpanTotals& rolled,
                                        const MinuteTotals& minutes, const ReportApps& apps,
                                        const std::unordered_map<int64_t, std::string>& names, int64_t limit) {
  std::unordered_map<int64_t, UsageTotal> byName;
  byName.reserve(minutes.byName.size());
  for (const auto& [nameID, usage] : minutes.byName) {
    // The copy takes footprintMaximum() as its maximum and has its current timestamp and footprint
    // cleared, so it carries no in-progress footprint into the merges below.
    UsageTotal closed = usage;
    closed.maxFootprintBytes = usage.footprintMaximum();
    closed.currentTimestamp.reset();
    closed.currentFootprintBytes = 0;
    byName.emplace(nameID, closed);
  }
  for (const auto& [key, usage] : rolled.names) {
    // operator[] creates a default total for names seen only in the rollups.
    byName[key.nameID].merge(usage);
  }

  // Energy and CPU per name per list entry, summed over all group IDs that map to that entry.
  std::unordered_map<NameInGroup, EnergyAndCpu, NameInGroupHash> usedInGroup;
  for (const auto& [key, usage] : running.names) {
    usedInGroup[NameInGroup{key.nameID, apps.index(key.groupID)}].add(usage.energyJoules, usage.cpuSeconds);
  }
  std::unordered_map<int64_t, MainApp> mainApps;
  for (const auto& [key, used] : usedInGroup) {
    // Ungrouped usage adds neither to groupCount nor to the choice of main app.
    if (key.group == ReportApps::ungrouped) {
      continue;
    }
    MainApp& main = mainApps[key.nameID];
    main.groupCount = Numeric::saturatingAdd(main.groupCount, int64_t{1});
    // The first entry seen is taken, then replaced whenever another ranks before it; ties fall to
    // the app name through rankedBefore, so the pick does not depend on hash map order.
    if (!main.group || rankedBefore(used, apps.name(key.group), main.used, apps.name(*main.group))) {
      main.group = key.group;
      main.used = used;
    }
  }

  // Unknown IDs get a function-static empty string, so the returned reference stays valid after
  // the lambda returns.
  const auto nameOf = [&](int64_t nameID) -> const std::string& {
    static const std::string unknown;
    const auto found = names.find(nameID);
    return found == names.end() ? unknown : found->second;
  };
  // Holds pointers into byName, which is not changed again, so they stay valid while sorting and
  // copying.
  std::vector<std::pair<int64_t, const UsageTotal*>> order;
  order.reserve(byName.size());
  for (const auto& [nameID, usage] : byName) {
    order.emplace_back(nameID, &usage);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return rankedBefore(usedBy(*a.second), nameOf(a.first), usedBy(*b.second), nameOf(b.first));
  });
  order.resize(limited(order.size(), limit));

  std::vector<ProcessTotal> processes;
  processes.reserve(order.size());
  for (const auto& [nameID, usage] : order) {
    ProcessTotal total;
    total.name = nameOf(nameID);
    total.cpuSeconds = usage->cpuSeconds;
    total.energyJoules = usage->energyJoules;
    total.energyShare = share(usage->energyJoules, running.energyJoules);
    total.maxFootprintBytes = saturatingUInt64(usage->maxFootprintBytes);
    total.diskWrittenBytes = saturatingUInt64(usage->diskWrittenBytes);
    total.sampleCount = usage->sampleCount;
    // Names that ran only ungrouped, or had no running usage, get no groupName or groupCount.
    if (const auto main = mainApps.find(nameID); main != mainApps.end() && main->second.group) {
      total.groupName = std::string(apps.name(*main->second.group));
      total.groupCount = main->second.groupCount;
    }
    processes.push_back(std::move(total));
  }
  return processes;
}

std::optional<SleepSummary> sleepSummary(const SpanTotals& running, const ReportApps& apps, int64_t limit) {
  const SampleAccumulator& system = running.system;
  // No sleep summary at all unless at least one sample carried power data.
  if (system.samplesWithPower < 1) {
    return std::nullopt;
  }
  std::unordered_map<BlockerInGroup, BlockerTotal, BlockerInGroupHash> merged;
  for (const auto& [key, blocker] : running.blockers) {
    // Blockers of several group IDs that map to the same entry and kind are merged into one row.
    merged[BlockerInGroup{apps.index(key.groupID), key.kind}].merge(blocker);
  }
  // Pointers into merged; unordered_map elements do not move once inserted, so they stay valid
  // through the sort.
  std::vector<std::pair<const BlockerInGroup*, const BlockerTotal*>> order;
  order.reserve(merged.size());
  for (const auto& [key, total] : merged) {
    order.emplace_back(&key, &total);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    // Longest held first, then app name by canonical Unicode order, then kind.
    if (rankValue(a.second->heldSeconds) != rankValue(b.second->heldSeconds)) {
      return rankValue(a.second->heldSeconds) > rankValue(b.second->heldSeconds);
    }
    const std::strong_ordering byName = UnicodeText::compareCanonically(apps.name(a.first->group),
                                                                        apps.name(b.first->group));
    if (byName != std::strong_ordering::equal) {
      return byName == std::strong_ordering::less;
    }
    return UnicodeText::isOrderedBefore(a.first->kind, b.first->kind);
  });
  order.resize(limited(order.size(), limit));

  SleepSummary summary;
  summary.samplesWithPowerData = system.samplesWithPower;
  summary.asleepSeconds = system.asleepSeconds;
  summary.awakeSeconds = system.awakeSecondsWithPower;
  summary.awakeDisplayOffSeconds = system.awakeDisplayOffSeconds;
  summary.awakeDisplayOnUnattendedSeconds = system.awakeDisplayOnUnattendedSeconds;
  for (const auto& [key, total] : order) {
    SleepBlockerTotal blocker;
    blocker.name = std::string(apps.name(key->group));
    blocker.bundleID = apps.bundleID(key->group);
    blocker.kind = key->kind;
    blocker.heldSeconds = total->heldSeconds;
    blocker.heldDisplayOffSeconds = total->heldDisplayOffSeconds;
    blocker.longestHeldSeconds = total->longestHeldSeconds;
    blocker.sampleCount = total->sampleCount;
    blocker.lastSeenAt = total->lastSeenAt;
    summary.sleepBlockers.push_back(std::move(blocker));
  }
  return summary;
}

}  // namespace

std::vector<MinuteTotals> StoreReader::minuteTotals(Connection& connection,
                                                    const std::vector<MinutePeriod::Period>& periods,
                                                    const std::unordered_set<int64_t>& nonUserGroupIDs,
                                                    const Alongside& alongside) {
  // One connection reads the same stretches as several, so that the
  // totals do not depend on how many there are.
  const int connections = SnapshotWorkers::connectionsFor(scanConnections_);
  const MinutePeriod::Setup setup{path_, openMode_, file_, usageTotalsCache_.get(), connections};
  // Without a callback readMany runs alone; with one, each batch of fed stretches is handed to
  // alongside together with the same connection and setup.
  if (!alongside) {
    return MinutePeriod::readMany(connection, setup, periods, nonUserGroupIDs);
  }
  return MinutePeriod::readMany(connection, setup, periods, nonUserGroupIDs,
                                [&](MinutePeriod::FedStretches& fed) { alongside(connection, setup, fed); });
}

UsageReport StoreReader::usageReport(int64_t since, int64_t until, int64_t limit) {
  // One period in gives one report out, so front() has an element.
  return std::move(usageReports({Period{since, until}}, limit).front());
}

std::vector<UsageReport> StoreReader::usageReports(const std::vector<Period>& periods, int64_t limit) {
  return usageReports(periods, limit, nullptr);
}

std::vector<UsageReport> StoreReader::usageReports(const std::vector<Period>& periods, int64_t limit,
                                                   const Alongside& alongside) {
  // Every period and the limit are checked before any transaction is opened.
  for (const Period& period : periods) {
    ReaderArguments::checkPeriod(period.since, period.until);
  }
  ReaderArguments::checkLimit(limit);
  return readTransaction([&](Connection& connection) { return reportsIn(connection, periods, limit, alongside); });
}

size_t StoreReader::keepUsageHours(int64_t since, int64_t until, size_t mostHours) {
  ReaderArguments::checkPeriod(since, until);
  // Without a usage totals cache there is nothing to keep, and 0 is returned.
  if (!usageTotalsCache_) {
    return 0;
  }
  return readTransaction([&](Connection& connection) {
    const MinutePeriod::Setup setup{path_, openMode_, file_, usageTotalsCache_.get(),
                                    SnapshotWorkers::connectionsFor(scanConnections_)};
    return MinutePeriod::keepHours(connection, setup, since, until, mostHours);
  });
}

std::vector<UsageReport> StoreReader::reportsIn(Connection& connection, const std::vector<Period>& periods,
                                                int64_t limit, const Alongside& alongside) {
  // Each period's rolled-up hours and days, and the reading before its minutes.
  std::vector<SpanTotals> rolledSpans(periods.size());
  std::vector<std::vector<RollupSpan>> dailySpans;
  std::vector<std::vector<RollupSpan>> hourlySpans;
  std::vector<MinutePeriod::Period> minutePeriods;
  for (size_t index = 0; index < periods.size(); ++index) {
    const auto [since, until] = periods[index];
    // Daily and hourly spans both add their totals into the same rolledSpans entry; the span lists
    // are kept for the tier breakdown.
    dailySpans.push_back(loadRollupSpans(connection, RollupTier::daily, since, until, rolledSpans[index]));
    hourlySpans.push_back(loadRollupSpans(connection, RollupTier::hourly, since, until, rolledSpans[index]));
    minutePeriods.push_back(MinutePeriod::Period{since, until, rolledSpans[index].system.lastBatteryPercent});
  }
  // Loaded once and shared by the minute reads of all periods.
  const std::unordered_set<int64_t> nonUserGroupIDs = StoredRowReaders::loadNonUserGroupIDs(connection);
  // Minutes for all periods are read in one call before any report is built.
  std::vector<MinuteTotals> minuteSpans = minuteTotals(connection, minutePeriods, nonUserGroupIDs, alongside);

  // The app list and the name table are loaded once and shared by every period.
  const ReportApps apps(StoredRowReaders::loadProcessGroups(connection));
  const std::unordered_map<int64_t, std::string> names = StoredRowReaders::loadProcessNames(connection);
  std::vector<UsageReport> reports;
  reports.reserve(periods.size());
  for (size_t index = 0; index < periods.size(); ++index) {
    const auto [since, until] = periods[index];
    const SpanTotals& rolled = rolledSpans[index];
    const std::vector<RollupSpan>& daily = dailySpans[index];
    const std::vector<RollupSpan>& hourly = hourlySpans[index];
    // Each period's minutes go once its report is made.
    const MinuteTotals minutes = std::move(minuteSpans[index]);

    SpanTotals running = rolled;
    // The running total is rollups plus minutes; rolled is still used alone for the process
    // totals.
    running.merge(minutes.spanTotals());

    const SampleAccumulator& system = running.system;

    UsageReport report;
    report.since = since;
    report.until = until;
    report.sampleCount = system.count;
    report.firstSampleAt = system.firstTimestamp;
    report.lastSampleAt = system.lastTimestamp;
    report.recordedSeconds = system.recordedSeconds;
    report.onBatterySeconds = system.onBatterySeconds;
    // Battery fields are set only when a first battery reading exists; otherwise they keep their
    // defaults.
    if (system.firstBatteryPercent) {
      report.batteryPercentAtStart = system.firstBatteryPercent;
      report.batteryPercentAtEnd = system.lastBatteryPercent;
      report.batteryPercentDroppedOnBattery = system.batteryPercentDropped;
    }
    report.averageDischargeWattsOnBattery = ratio(system.dischargeWattSeconds, system.onBatterySeconds);
    report.averageCpuPercent = ratio(system.cpuPercentSeconds, system.recordedSeconds);
    report.maxMemoryPressureLevel = system.maxMemoryPressureLevel;
    report.maxSwapUsedBytes = system.maxSwapUsedBytes;
    report.totalCpuSeconds = running.cpuSeconds;
    report.totalEnergyJoules = running.energyJoules;
    report.quietCpuSeconds = system.quietCpuSeconds;
    report.quietEnergyJoules = system.quietEnergyJoules;
    report.quietGroupsCpuSeconds = system.quietAppsCpuSeconds;
    report.quietGroupsEnergyJoules = system.quietAppsEnergyJoules;
    report.totalGpuSeconds = running.gpuSeconds;
    report.totalGpuEnergyJoules = running.gpuEnergyJoules;
    report.samplesWithGroupTotals = system.samplesWithAppTotals;

    GroupRanking groups = rankGroups(running, minutes, apps, limit);
    report.groups = std::move(groups.groups);
    report.processes = rankProcesses(running, rolled, minutes, apps, names, limit);
    report.sleep = sleepSummary(running, apps, limit);
    report.diagnosticReports = diagnosticReports(connection, since, until, limit);
    report.tiers = ReportTiers::spans(daily, hourly, minutes.system);

    report.samplesWithSystemGroups = system.samplesWithSystemGroups;
    report.quietSystemGroupsCpuSeconds = system.quietSystemCpuSeconds;
    report.quietSystemGroupsEnergyJoules = system.quietSystemEnergyJoules;
    // System totals are the quiet system amounts plus the non-user entries summed in rankGroups
    // before the limit cut.
    report.systemCpuSeconds = system.quietSystemCpuSeconds + groups.systemCpuSeconds;
    report.systemEnergyJoules = system.quietSystemEnergyJoules + groups.systemEnergyJoules;
    // Whatever remains after listed, quiet and system CPU time, floored at 0: 100 total, 60
    // listed, 10 quiet and 20 system leave 10; with 80 listed the result would be -10 and becomes
    // 0.
    report.unlistedCpuSeconds = std::max(0.0, running.cpuSeconds - running.listedCpuSeconds -
                                                  system.quietCpuSeconds - report.systemCpuSeconds);
    report.unlistedEnergyJoules = std::max(0.0, running.energyJoules - running.listedEnergyJoules -
                                                    system.quietEnergyJoules - report.systemEnergyJoules);
    report.averageSystemWatts = ratio(system.systemEnergyJoules, system.systemPowerSeconds);
    report.averageSystemWattsOnBattery = ratio(system.systemEnergyOnBatteryJoules, system.systemPowerOnBatterySeconds);
    // External power is the total minus the on-battery part, for both energy and time: 3600 J over
    // 1800 s in all, with 1200 J over 600 s on battery, gives 2400 J over 1200 s, so 2 W.
    report.averageSystemWattsOnExternalPower =
        ratio(system.systemEnergyJoules - system.systemEnergyOnBatteryJoules,
              system.systemPowerSeconds - system.systemPowerOnBatterySeconds);
    report.systemPowerSeconds = system.systemPowerSeconds;
    report.averageGpuUtilizationPercent = ratio(system.gpuUtilizationPercentSeconds, system.gpuUtilizationSeconds);
    report.samplesReportsChecked = system.samplesReportsChecked;
    reports.push_back(std::move(report));
  }
  return reports;
}
