/*
 * Builds one live frame from two consecutive readings. make asks the recorder for the interval's
 * per-process record and groups the processes by group key. It then builds one app per record
 * group total, giving each group's processes to the first total of that key, and adds an app for
 * each group without a total, summing its processes. All rates are per second of the interval.
 * Apps, and each app's processes, are ordered by watts, then by CPU, then by a fixed tie-break.
 * Sleep blockers and the count of processes that started or ended come from the raw readings.
 */
#include "ui/foundations/live/LiveFrame.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/Numeric.h"
#include "core/recording/Recorder.h"
#include "core/sampling/SleepBlocking.h"

namespace {

// Highest watts first, then highest CPU, then lowest pid, so distinct pids never tie.
bool processBefore(const LiveProcess& a, const LiveProcess& b) {
  if (a.watts != b.watts) {
    return a.watts > b.watts;
  }
  if (a.cpuPercent != b.cpuPercent) {
    return a.cpuPercent > b.cpuPercent;
  }
  return a.pid < b.pid;
}

bool appBefore(const LiveApp& a, const LiveApp& b) {
  if (a.watts != b.watts) {
    return a.watts > b.watts;
  }
  if (a.cpuPercent != b.cpuPercent) {
    return a.cpuPercent > b.cpuPercent;
  }
  return ProcessGroup::isOrderedBefore(a.group, b.group);
}

// The processes of one group, in the order the group was first met.
struct GroupEntry {
  ProcessGroup group;
  std::vector<LiveProcess> processes;
  bool taken = false;
};

// The sum saturates at the largest uint64_t instead of wrapping.
uint64_t footprintSum(const std::vector<LiveProcess>& processes) {
  uint64_t sum = 0;
  for (const auto& process : processes) {
    sum = Numeric::saturatingAdd(sum, process.footprintBytes);
  }
  return sum;
}

std::vector<LiveBlocker> blockersOf(const std::vector<PowerAssertion>& assertions, const Snapshot& snapshot,
                                    double now) {
  // Only the current user's process table names groups; other users' pids
  // and unknown pids fall back to the assertion's process name.
  const SleepBlocking::GroupLookup groupOf = [&snapshot](int32_t pid) -> std::optional<ProcessGroup> {
    if (const auto found = snapshot.processes.find(pid); found != snapshot.processes.end()) {
      return found->second.group;
    }
    return std::nullopt;
  };
  auto blockers = SleepBlocking::blockers(assertions, groupOf, now, std::numeric_limits<double>::max());
  // Oldest blocker first; the stable sort keeps the order SleepBlocking gave among equal ages.
  std::stable_sort(blockers.begin(), blockers.end(), [](const SleepBlocker& a, const SleepBlocker& b) {
    return a.oldestAgeSeconds > b.oldestAgeSeconds;
  });
  std::vector<LiveBlocker> result;
  result.reserve(blockers.size());
  for (auto& blocker : blockers) {
    result.push_back(LiveBlocker{std::move(blocker.group), blocker.kind, blocker.oldestAgeSeconds,
                                 blocker.assertionCount});
  }
  return result;
}

// By group key: the processes of one reading that the other does not hold
// (by pid and start time), counted for each group they belonged to.
void countUnmatched(const Snapshot& from, const Snapshot& other, std::unordered_map<std::string, int64_t>& counts) {
  for (const auto& [pid, sample] : from.processes) {
    const auto found = other.processes.find(pid);
    // A reused pid with a different start time counts as a different process: it is counted once
    // from each reading.
    if (found == other.processes.end() || found->second.startTime != sample.startTime) {
      ++counts[sample.group.key()];
    }
  }
}

int64_t countOf(const std::unordered_map<std::string, int64_t>& counts, const std::string& key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

std::optional<LiveFrame> LiveFrame::make(const Reading& previous, const Reading& current, Date date) {
  auto record = Recorder::record(previous, current, 0, livePolicy);
  if (!record) {
    return std::nullopt;
  }
  const double interval = record->intervalSeconds;
  // The rates below divide by the interval, so a frame with a zero, negative or NaN interval is
  // not built.
  if (!(interval > 0)) {
    return std::nullopt;
  }

  std::unordered_map<std::string, int64_t> startedOrEnded;
  countUnmatched(previous.processes, current.processes, startedOrEnded);
  // Both directions are counted: ended processes exist only in previous and started ones only in
  // current, and both add to one count per group key.
  countUnmatched(current.processes, previous.processes, startedOrEnded);

  std::vector<GroupEntry> entries;
  std::unordered_map<std::string, size_t> entryOfKey;
  entryOfKey.reserve(record->processes.size());
  for (auto& process : record->processes) {
    // A process without a group gets a user group named after the process, so it stands as its own
    // app.
    ProcessGroup group = process.group ? std::move(*process.group)
                                       : ProcessGroup(process.name, std::nullopt, GroupOwner::user, std::nullopt);
    // The first process of a key fixes its entry's position, so entries keep the order in which
    // groups were first met.
    auto [found, inserted] = entryOfKey.try_emplace(group.key(), entries.size());
    if (inserted) {
      entries.push_back(GroupEntry{std::move(group), {}, false});
    }
    // CPU seconds over the interval times 100 give percent of one core, so 0.5 seconds over 2
    // seconds is 25%; joules per second are watts.
    entries[found->second].processes.push_back(LiveProcess{
        process.pid,
        std::move(process.name),
        process.cpuSeconds / interval * 100,
        process.energyJoules / interval,
        process.footprintBytes,
        static_cast<double>(process.diskWrittenBytes) / interval,
    });
  }
  for (auto& entry : entries) {
    std::stable_sort(entry.processes.begin(), entry.processes.end(), processBefore);
  }

  std::vector<LiveApp> apps;
  // Reserved for both passes: one app per group total, plus one per group without a total.
  apps.reserve(entries.size() + (record->groupTotals ? record->groupTotals->groups.size() : 0));
  if (record->groupTotals) {
    for (auto& total : record->groupTotals->groups) {
      std::vector<LiveProcess> processes;
      if (const auto found = entryOfKey.find(total.group.key()); found != entryOfKey.end()) {
        GroupEntry& entry = entries[found->second];
        // taken gives a group's processes only to the first total with its key; a later total of
        // the same key gets an empty list, and the group is skipped in the pass below.
        if (!entry.taken) {
          entry.taken = true;
          processes = std::move(entry.processes);
        }
      }
      const uint64_t footprint = footprintSum(processes);
      const int64_t unmatched = countOf(startedOrEnded, total.group.key());
      // The app's CPU, watts and disk rate come from the group total, while its footprint is the
      // sum over the processes it was given.
      apps.push_back(LiveApp{std::move(total.group), total.cpuSeconds / interval * 100, total.energyJoules / interval,
                             static_cast<double>(total.diskWrittenBytes) / interval, footprint,
                             std::move(processes), unmatched});
    }
  }
  // Groups that no total claimed become apps whose rates are the sums of their processes' rates.
  for (auto& entry : entries) {
    if (entry.taken) {
      continue;
    }
    const int64_t unmatched = countOf(startedOrEnded, entry.group.key());
    LiveApp app{std::move(entry.group), 0, 0, 0, footprintSum(entry.processes), std::move(entry.processes), unmatched};
    for (const auto& process : app.processes) {
      app.cpuPercent += process.cpuPercent;
      app.watts += process.watts;
      app.diskWrittenBytesPerSecond += process.diskWrittenBytesPerSecond;
    }
    apps.push_back(std::move(app));
  }
  // Sorting after both passes puts the total-based apps and the summed apps into one order.
  std::stable_sort(apps.begin(), apps.end(), appBefore);

  LiveFrame frame;
  frame.date = date;
  frame.intervalSeconds = interval;
  frame.systemCpuPercent = record->system.cpuPercent;
  frame.battery = record->system.battery;
  frame.memory = record->system.memory;
  frame.thermalState = record->system.thermalState;
  // The frame's disk rate is the sum of the apps' rates, so it follows whichever source each app
  // used.
  for (const auto& app : apps) {
    frame.diskWrittenBytesPerSecond += app.diskWrittenBytesPerSecond;
  }
  frame.apps = std::move(apps);
  frame.unreadableProcessCount = record->unreadableProcessCount;
  // Blockers need the current reading's assertions; without them sleepBlockers keeps its default.
  if (current.power && current.power->assertions) {
    frame.sleepBlockers = blockersOf(*current.power->assertions, current.processes, current.power->wallClockSeconds);
  }
  // displayOn keeps its default when the record carries no display state.
  if (record->power && record->power->display) {
    frame.displayOn = record->power->display->anyOn();
  }
  frame.hasAppTotals = record->groupTotals.has_value();
  // Energy counts as measured only when both readings of the interval measured it.
  frame.energyMeasured = previous.processes.energyMeasured && current.processes.energyMeasured;
  return frame;
}

double LiveFrame::appsCpuPercent() const {
  double sum = 0;
  for (const auto& app : apps) {
    sum += app.cpuPercent;
  }
  return sum;
}

double LiveFrame::otherCpuPercent() const {
  // Clamped at 0: if the apps' CPU adds up to more than the system's, such as 210 against 200,
  // other is 0, not -10.
  const double other = systemCpuPercent - appsCpuPercent();
  return other < 0 ? 0 : other;
}

std::optional<double> LiveFrame::systemWattsOf(const std::optional<PowerTelemetry>& telemetry,
                                               const std::optional<BatteryState>& battery) {
  // The whole machine's telemetry wins. Battery discharge is the fallback only while on battery
  // and discharging at more than 0 watts.
  if (telemetry && telemetry->systemWatts) {
    return telemetry->systemWatts;
  }
  if (battery && battery->onBattery && battery->dischargeWatts > 0) {
    return battery->dischargeWatts;
  }
  return std::nullopt;
}
