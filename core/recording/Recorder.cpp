/*
 * Builds the record of one interval from two readings. `record` derives the interval from the
 * awake clocks and turns each process with a baseline into a ProcessDelta that points into the
 * current reading. It then lists that process or folds it into the quiet totals. `groupTotals`
 * merges coalition counters with those deltas per app, and `powerUsage` derives sleep and blocker
 * figures. Both readings must outlive the call, because deltas and the app map hold pointers into
 * them.
 */
#include "core/recording/Recorder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/Numeric.h"
#include "core/recording/CoalitionDelta.h"
#include "core/sampling/SleepBlocking.h"
#include "core/sampling/SystemSampler.h"

namespace Recorder {

namespace {

constexpr double nanosPerSecond = 1'000'000'000.0;
constexpr uint64_t oneSecondNs = 1'000'000'000;

// Also used for nanojoules: dividing by 1e9 turns nJ into J just as it turns ns into s.
double seconds(uint64_t nanos) { return static_cast<double>(nanos) / nanosPerSecond; }

// The later reading's whole-system figures, every floating-point figure finite.
SystemUsage systemUsage(const SystemSnapshot& previous, const SystemSnapshot& current) {
  SystemUsage usage = SystemMath::usage(previous, current);
  usage.cpuPercent = Numeric::finiteOrZero(usage.cpuPercent);
  if (usage.battery) {
    usage.battery->percent = Numeric::finiteOrZero(usage.battery->percent);
    usage.battery->dischargeWatts = Numeric::finiteOrZero(usage.battery->dischargeWatts);
  }
  return usage;
}

std::optional<double> gpuPercent(const std::optional<double>& reading) {
  if (!reading) {
    return std::nullopt;
  }
  // A non-finite reading becomes 0 and the result is clamped to 0..100, so 130 gives 100.
  return std::clamp(Numeric::finiteOrZero(*reading), 0.0, 100.0);
}

std::optional<double> systemWatts(const std::optional<PowerTelemetry>& telemetry) {
  if (!telemetry || !telemetry->systemWatts) {
    return std::nullopt;
  }
  return Numeric::finiteOrZero(*telemetry->systemWatts);
}

// An optional figure that becomes present with the first addend.
void addPresent(std::optional<double>& total, const std::optional<double>& addend) {
  // An absent addend leaves the total as it was, even when the total is absent; an absent total
  // plus 2.0 gives 2.0.
  if (addend) {
    total = total.value_or(0.0) + *addend;
  }
}

// One app while its totals are summed. Groups are told apart by their
// identity keys, so the key is the map's key and the first group seen for it
// is the one recorded.
struct AppTotals {
  // Points into a reading, at the first group met for this key.
  const ProcessGroup* group = nullptr;
  GroupMath::Sum sum;
  // Set when any process of the app passed the process minimums, which lists the app whatever its
  // own sums are.
  bool hasListedProcess = false;
};

// GPU totals stay absent until some quiet app carries GPU figures.
void addQuiet(QuietGroups& quiet, const GroupMath::Sum& sum) {
  quiet.count += 1;
  quiet.cpuSeconds += sum.cpuSeconds;
  quiet.energyJoules += sum.energyJoules;
  addPresent(quiet.gpuSeconds, sum.gpuSeconds);
  addPresent(quiet.gpuEnergyJoules, sum.gpuEnergyJoules);
}

// Footprint and tasksStarted are not looked at, so an app that only holds memory counts into no
// quiet total.
bool didSomething(const GroupMath::Sum& sum) {
  return sum.cpuSeconds > 0 || sum.energyJoules > 0 || sum.gpuSeconds.value_or(0) > 0 ||
         sum.gpuEnergyJoules.value_or(0) > 0 || sum.diskWrittenBytes > 0;
}

}  // namespace

// Returns nullopt at once when the current coalition table is absent; the previous table may be
// absent.
std::optional<GroupTotals> groupTotals(const std::optional<GroupMath::CoalitionTable>& previousCoalitions,
                                       const std::optional<GroupMath::CoalitionTable>& currentCoalitions,
                                       uint64_t intervalNs, const std::vector<ProcessDelta>& deltas,
                                       const RecordingPolicy& policy, bool hasOtherProcesses) {
  if (!currentCoalitions) {
    return std::nullopt;
  }
  const double intervalSeconds = seconds(intervalNs);
  // By group, compared by key; the groups live in the readings.
  struct SameGroup {
    bool operator()(const ProcessGroup* a, const ProcessGroup* b) const { return *a == *b; }
  };
  struct GroupHash {
    size_t operator()(const ProcessGroup* group) const { return std::hash<ProcessGroup>{}(*group); }
  };
  // Keys are pointers but are hashed and compared through the pointed-to group, so equal groups
  // from coalitions and from process samples share one entry.
  std::unordered_map<const ProcessGroup*, AppTotals, GroupHash, SameGroup> apps;
  auto appOf = [&apps](const ProcessGroup& group) -> AppTotals& {
    // operator[] inserts `&group` as the key on first sight; the entry then keeps that first
    // group.
    AppTotals& app = apps[&group];
    if (app.group == nullptr) {
      app.group = &group;
    }
    return app;
  };

  // Coalitions: their change since the previous reading, or the whole
  // counters of one first seen that was non-empty no longer than the
  // interval plus a second (older ones would charge work done before it).
  const uint64_t newCoalitionLimit = Numeric::saturatingAdd(intervalNs, oneSecondNs);
  std::unordered_set<uint64_t> counted;
  counted.reserve(currentCoalitions->size());
  for (const auto& [id, coalition] : *currentCoalitions) {
    CoalitionCounters change;
    // A default iterator stands in when there is no previous table; the check below never compares
    // it.
    const auto earlier = previousCoalitions ? previousCoalitions->find(id) : GroupMath::CoalitionTable::const_iterator{};
    if (previousCoalitions && earlier != previousCoalitions->end()) {
      change = delta(coalition.counters, earlier->second.counters);
    } else if (coalition.counters.nonemptyNs <= newCoalitionLimit) {
      change = coalition.counters;
    } else {
      continue;
    }
    // Holds only the ids whose counters were charged, so their processes are not charged again.
    counted.insert(id);
    GroupMath::Sum& sum = appOf(coalition.group).sum;
    sum.cpuSeconds += seconds(change.cpuTimeNs);
    sum.energyJoules += seconds(change.energyNj);
    // GPU sums become present with the first coalition that reports them.
    if (change.gpuTimeNs) {
      sum.gpuSeconds = sum.gpuSeconds.value_or(0.0) + seconds(*change.gpuTimeNs);
    }
    if (change.gpuEnergyNj) {
      sum.gpuEnergyJoules = sum.gpuEnergyJoules.value_or(0.0) + seconds(*change.gpuEnergyNj);
    }
    sum.diskWrittenBytes = Numeric::saturatingAdd(sum.diskWrittenBytes, change.diskWrittenBytes);
    sum.tasksStarted = Numeric::saturatingAdd(sum.tasksStarted, change.tasksStarted);
  }

  // Processes: a process inside a counted coalition is already in its
  // counters and adds nothing, but a listed one still lists its app.
  std::vector<GroupMath::FootprintEntry> footprintEntries;
  footprintEntries.reserve(deltas.size());
  for (const ProcessDelta& process : deltas) {
    // Every delta, listed or not, feeds the footprint before any skip.
    footprintEntries.push_back(GroupMath::FootprintEntry{process.group, process.coalitionID, process.footprintBytes});
    const bool inCountedCoalition = process.coalitionID && counted.contains(*process.coalitionID);
    // Such a process has nothing to add and cannot list its app.
    if (inCountedCoalition && !process.recorded) {
      continue;
    }
    // A listed process inside a counted coalition still creates its app's entry and marks it
    // listed.
    AppTotals& app = appOf(*process.group);
    if (!inCountedCoalition) {
      app.sum.cpuSeconds += seconds(process.cpuNs);
      app.sum.energyJoules += seconds(process.energyNj);
      app.sum.diskWrittenBytes = Numeric::saturatingAdd(app.sum.diskWrittenBytes, process.diskWrittenBytes);
    }
    app.hasListedProcess = app.hasListedProcess || process.recorded;
  }

  const auto footprints = GroupMath::footprintByGroup(currentCoalitions, footprintEntries);

  GroupTotals totals;
  // Without other users' or system processes there is no system quiet total, and unlisted system
  // apps are dropped below.
  if (hasOtherProcesses) {
    totals.quietSystem = QuietGroups::zero;
  }
  for (const auto& [key, app] : apps) {
    const GroupMath::Sum& sum = app.sum;
    const auto footprint = footprints.find(*app.group);
    const std::optional<uint64_t> footprintBytes =
        footprint == footprints.end() ? std::nullopt : std::optional<uint64_t>(footprint->second);
    // Needs intervalNs above 0. Over 10 s, 0.02 CPU seconds is 0.2 %, which reaches the standard
    // 0.1 % and lists the app.
    const bool listed = app.hasListedProcess || policy.minCPUPercent <= sum.cpuSeconds / intervalSeconds * 100.0 ||
                        policy.minCPUPercent <= sum.gpuSeconds.value_or(0.0) / intervalSeconds * 100.0 ||
                        sum.diskWrittenBytes >= policy.minDiskWrittenBytes ||
                        footprintBytes.value_or(0) >= policy.minAppFootprintBytes;
    if (listed) {
      totals.groups.push_back(GroupRecord{*app.group, sum.cpuSeconds, sum.energyJoules, sum.gpuSeconds,
                                          sum.gpuEnergyJoules, sum.diskWrittenBytes, sum.tasksStarted,
                                          footprintBytes});
    } else if (didSomething(sum)) {
      // User apps go to `quiet`; others go to `quietSystem` only when it is present.
      if (app.group->isUser()) {
        addQuiet(totals.quiet, sum);
      } else if (totals.quietSystem) {
        addQuiet(*totals.quietSystem, sum);
      }
    }
  }
  // The hash map's iteration order is unspecified, so this sort fixes the listed order by
  // ProcessGroup::isOrderedBefore.
  std::stable_sort(totals.groups.begin(), totals.groups.end(), [](const GroupRecord& a, const GroupRecord& b) {
    return ProcessGroup::isOrderedBefore(a.group, b.group);
  });
  return totals;
}

std::optional<PowerUsage> powerUsage(const Reading& previous, const Reading& current, double intervalSeconds) {
  if (!previous.power || !current.power) {
    return std::nullopt;
  }
  const PowerSnapshot& now = *current.power;
  PowerUsage usage;
  usage.asleepSeconds = SleepBlocking::asleepSeconds(*previous.power, now);
  usage.display = now.display;
  if (now.userIdleNs) {
    usage.userIdleSeconds = seconds(*now.userIdleNs);
  }
  // Both branches of the conditional are const lvalues of one type, so the snapshot's list passes
  // by reference and is not copied.
  static const std::vector<PowerAssertion> noAssertions;
  usage.sleepBlockers = SleepBlocking::blockers(now.assertions ? *now.assertions : noAssertions, current.processes,
                                                now.wallClockSeconds, intervalSeconds);
  return usage;
}

std::optional<IntervalRecord> record(const Reading& previous, const Reading& current, int64_t timestamp,
                                     const RecordingPolicy& policy) {
  const uint64_t earlierUptime = previous.processes.uptimeNs;
  const uint64_t laterUptime = current.processes.uptimeNs;
  // Equal or reversed clocks give no interval; this also keeps intervalNs above 0 for every
  // division that follows.
  if (laterUptime <= earlierUptime) {
    return std::nullopt;
  }
  const uint64_t intervalNs = laterUptime - earlierUptime;

  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = seconds(intervalNs);

  // Processes: only one present in both readings with the same start time
  // has a baseline; one that started during the interval, or a reused pid,
  // counts nowhere.
  std::vector<ProcessDelta> deltas;
  deltas.reserve(current.processes.processes.size());
  forEachProcessChange(previous.processes, current.processes, [&](const ProcessChange& change) {
    const ProcessSample& sample = *change.sample;
    // 50 ms of CPU over a 10 s interval is 0.5 %.
    const double cpuPercent = static_cast<double>(change.cpuNs) / static_cast<double>(intervalNs) * 100.0;
    const bool listed = policy.minCPUPercent <= cpuPercent || policy.minDiskWrittenBytes <= change.diskWrittenBytes ||
                        policy.minFootprintBytes <= sample.footprintBytes;
    // Every process with a baseline gets a delta, whether listed or not, so groupTotals sees all
    // their work.
    deltas.push_back(ProcessDelta{&sample.group, sample.coalitionID, change.cpuNs, change.energyNj,
                                  change.diskWrittenBytes, listed, sample.footprintBytes});
    if (listed) {
      record.processes.push_back(ProcessRecord{change.pid, sample.name, sample.group, seconds(change.cpuNs),
                                               seconds(change.energyNj), sample.footprintBytes,
                                               change.diskWrittenBytes});
    } else {
      // Quiet processes add only their count, CPU and energy; their writes and footprint are not
      // summed.
      record.quiet.count += 1;
      record.quiet.cpuSeconds += seconds(change.cpuNs);
      record.quiet.energyJoules += seconds(change.energyNj);
    }
  });
  // forEachProcessChange follows the table's order, so sorting by pid gives a fixed listing order.
  std::sort(record.processes.begin(), record.processes.end(),
            [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; });

  record.system = systemUsage(previous.system, current.system);
  record.unreadableProcessCount = current.processes.unreadableCount;
  record.groupTotals = groupTotals(previous.processes.coalitions, current.processes.coalitions, intervalNs, deltas,
                                   policy,
                                   !current.processes.otherProcesses.empty() || current.processes.listsEveryProcess);
  record.power = powerUsage(previous, current, record.intervalSeconds);
  // Counts are left absent when the pass did not look for reports, which differs from an empty
  // list.
  if (current.diagnosticReports) {
    record.diagnosticReports = DiagnosticReportCount::counts(*current.diagnosticReports);
  }
  record.systemPowerWatts = systemWatts(current.powerTelemetry);
  record.gpuUtilizationPercent = gpuPercent(current.gpuUtilizationPercent);
  return record;
}

}  // namespace Recorder
