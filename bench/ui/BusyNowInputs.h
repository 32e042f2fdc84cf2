// The inputs of a busy machine's five minutes, shared by the benchmarks of
// the Now builders: 150 live history points of 200 apps each (every fifth a
// system service), an hour of stored points, a frame of 200 apps with sleep
// blockers, three findings and a usual baseline for every app.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/foundations/live/PopoverNowInputs.h"

namespace BusyNowInputs {

// Every group list here has this many entries: the groups, each history point's watts, and the
// frame's apps; the baseline covers only the even indices, 100 of them.
inline constexpr int appCount = 200;
inline constexpr int historyCount = 150;
// All dates below are derived from this fixed Unix-seconds value, so every run builds the same
// inputs.
inline constexpr double now = 1794571200;

inline Date at(double seconds) { return dateFromUnixSeconds(seconds); }

// Every fifth index (4, 9, 14…) is a system service with no bundle id; the rest are user apps,
// with a bundle id only on even indices, so index 3 is "Application 3" with none and index 4 is
// "service4".
inline ProcessGroup groupNumber(int index) {
  if (index % 5 == 4) {
    return ProcessGroup("service" + std::to_string(index), std::nullopt, GroupOwner::system, std::nullopt);
  }
  std::optional<std::string> bundleID;
  if (index % 2 == 0) {
    bundleID = "org.example.application" + std::to_string(index);
  }
  return ProcessGroup("Application " + std::to_string(index), bundleID, GroupOwner::user, std::nullopt);
}

inline PopoverNowPresentation::Inputs busyInputs() {
  std::vector<ProcessGroup> groups;
  for (int index = 0; index < appCount; ++index) {
    groups.push_back(groupNumber(index));
  }

  std::vector<LiveHistoryPoint> history;
  for (int step = 0; step < historyCount; ++step) {
    LiveHistoryPoint point;
    // Points are 2 s apart and oldest first: step 0 lies at now − 298 s and step 149 at now.
    point.date = at(now - 2.0 * (historyCount - 1 - step));
    for (int index = 0; index < appCount; ++index) {
      // The watts take one of 50 values, from 0.01 (remainder 0) to 0.157 (remainder 49), shifting
      // with both the app and the step.
      point.wattsByApp.emplace(groups[index], 0.01 + 0.003 * ((index * 7 + step) % 50));
    }
    point.systemCpuPercent = 250 + step % 40;
    point.systemWatts = 14 + step % 7;
    point.gpuPercent = 20;
    point.memoryUsedBytes = 12e9;
    history.push_back(std::move(point));
  }

  LiveFrame frame;
  // The frame sits on the newest history point, that is at `now`.
  frame.date = history.back().date;
  frame.battery = BatteryState{64, true, false, 17};
  frame.telemetry = PowerTelemetry{};
  frame.telemetry->systemWatts = 17;
  frame.telemetry->fullChargeWattHours = 72;
  frame.telemetry->remainingWattHours = 46;
  for (int index = 0; index < appCount; ++index) {
    frame.apps.push_back(LiveApp{groups[index], 3, 0.05, 0, 0, {}});
  }
  // Indices 3 and 8 are both user apps (remainder 3 modulo 5), one without a bundle id and one
  // with.
  frame.sleepBlockers = std::vector<LiveBlocker>{LiveBlocker{groups[3], SleepBlockerKind::display, 400, 1},
                                                 LiveBlocker{groups[8], SleepBlockerKind::system, 2400, 2}};

  std::vector<TimelinePoint> stored;
  // Counting down from 60 keeps the minutes oldest first; the last one ends exactly at `now`.
  for (int minute = 60; minute > 0; --minute) {
    TimelinePoint point;
    point.start = at(now - 60.0 * minute);
    point.end = at(now - 60.0 * (minute - 1));
    point.cpuPercent = 180;
    point.systemWatts = 10 + minute % 9;
    point.topApp = minute % 3 == 0 ? "WindowServer" : "Application " + std::to_string(minute);
    stored.push_back(std::move(point));
  }

  UsualBaseline baseline;
  baseline.label = "Fridays at 12:00";
  baseline.usableWindows = 4;
  baseline.recordedSeconds = 14400;
  // Only even indices get a baseline, so half the apps, services among them (for example 14), have
  // no usual value.
  for (int index = 0; index < appCount; index += 2) {
    baseline.wattsByApp.emplace(groups[index], 0.3);
  }

  std::vector<Finding> findings;
  for (const FindingRule rule : {FindingRule::fastDrain, FindingRule::highBackground, FindingRule::sleepPrevented}) {
    Finding finding;
    // The size before each push numbers the ids finding-0 to finding-2.
    finding.id = "finding-" + std::to_string(findings.size());
    finding.rule = rule;
    finding.title = "Something used a lot of energy";
    finding.period.ongoing = false;
    finding.cost = {FindingValue("energy", "Energy", 3.5, "Wh")};
    findings.push_back(std::move(finding));
  }

  // The presentation's `now` is one second after the last history point and the frame.
  return PopoverNowPresentation::Inputs{.frame = std::move(frame),
                                        .history = std::move(history),
                                        .baseline = std::move(baseline),
                                        .findings = std::move(findings),
                                        .range = NowRange::oneHour,
                                        .stored = std::move(stored),
                                        .now = at(now + 1),
                                        .forecastWatts = 15};
}

}  // namespace BusyNowInputs
