/*
 * Tests LiveFrame::make, which turns two readings built with the recorder fixtures into one frame
 * of per-second rates grouped by app, and the frame's derived figures. Helpers build process
 * samples in plain units, and makeFrame requires make to succeed. The cases cover when no frame is
 * made, which processes take part, how kernel coalition counters take the place of process sums,
 * the sort orders of apps and processes, sleep blockers and display state from power snapshots,
 * and the fallbacks for system watts and other CPU.
 */
#include "ui/foundations/live/LiveFrame.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/recording/RecorderFixtures.h"

using namespace RecorderFixtures;

namespace live_frame_test {

// make copies this date into frame.date unchanged.
const Date frameDate = dateFromUnixSeconds(1'700'000'100.0);

// A group with an explicit bundle id and owner, user by default. As the expectations show, keys
// read "owner|n:name" without a bundle id and "owner|b:bundle" with one.
ProcessGroup bundled(const std::string& name, std::optional<std::string> bundleID,
                     GroupOwner owner = GroupOwner::user) {
  return ProcessGroup(name, std::move(bundleID), owner, std::nullopt);
}

// A process sample whose counters are given in plain units over a 2 s
// interval: seconds of CPU, joules, bytes.
ProcessSample sample(int32_t pid, const ProcessGroup& group, double cpuSeconds, double joules = 0,
                     uint64_t written = 0, uint64_t footprint = 0, uint64_t startTime = 100) {
  // Usage takes CPU nanoseconds, nanojoules, footprint and written bytes, in that order. The
  // counters are cumulative, so rates are differences over the interval: for example 1 s then 2 s
  // of CPU over 2 s gives 50%. A pid is matched together with its startTime.
  return process(pid, startTime,
                 Usage{static_cast<uint64_t>(cpuSeconds * 1e9), static_cast<uint64_t>(joules * 1e9), footprint,
                       written},
                 group);
}

ProcessSample idle(int32_t pid, const ProcessGroup& group, uint64_t startTime = 100) {
  return process(pid, startTime, Usage{}, group);
}

std::vector<std::string> appNames(const LiveFrame& frame) {
  std::vector<std::string> names;
  for (const auto& app : frame.apps) {
    names.push_back(app.group.key());
  }
  return names;
}

// value_or keeps the test going after a failed expectation, so later checks still report.
LiveFrame makeFrame(const Reading& previous, const Reading& current) {
  const auto frame = LiveFrame::make(previous, current, frameDate);
  EXPECT_TRUE(frame.has_value());
  return frame.value_or(LiveFrame{});
}


// The current uptime must be strictly later than the previous one. Equal or earlier gives no
// frame, and one nanosecond later already gives one.
TEST(LiveFrameTest, NoFrameWithoutAMeasurableInterval) {
  const Reading base = reading(10 * secondNs, {idle(1, app("a"))});
  struct Case {
    const char* name;
    uint64_t currentUptimeNs;
  };
  for (const Case& c : {Case{"identical readings", 10 * secondNs}, Case{"current earlier", 9 * secondNs}}) {
    const Reading current = reading(c.currentUptimeNs, {idle(1, app("a"))});
    EXPECT_FALSE(LiveFrame::make(base, current, frameDate).has_value()) << c.name;
  }
  EXPECT_TRUE(LiveFrame::make(base, reading(10 * secondNs + 1, {idle(1, app("a"))}), frameDate).has_value());
}

TEST(LiveFrameTest, RatesPerSecondOfTheIntervalAndOnlyProcessesOfBothReadings) {
  const ProcessGroup editor = app("Editor");
  const Reading previous = reading(10 * secondNs, {sample(10, editor, 1.0, 3.0, 1000, 0), sample(11, editor, 0),
                                                   sample(12, app("Reused"), 0, 0, 0, 0, 100)});
  // pid 10: (2 − 1) s / 2 s = 50%, (7 − 3) J / 2 s = 2 W, (5000 − 1000) B / 2 s = 2000 B/s. pid
  // 11: 0.5 s / 2 s = 25%. pid 12 changed its start time from 100 to 200, so it is a different
  // process, and pid 13 is new.
  Reading current = reading(12 * secondNs, {sample(10, editor, 2.0, 7.0, 5000, 4096), sample(11, editor, 0.5, 0, 0, 100),
                                            sample(12, app("Reused"), 1.0, 0, 0, 0, 200),
                                            sample(13, app("Newcomer"), 5.0, 5.0)});
  // Passed through to the frame as unreadableProcessCount.
  current.processes.unreadableCount = 3;
  const LiveFrame frame = makeFrame(previous, current);

  EXPECT_EQ(frame.date, frameDate);
  EXPECT_DOUBLE_EQ(frame.intervalSeconds, 2.0);
  // No coalition samples, so hasAppTotals is false.
  EXPECT_FALSE(frame.hasAppTotals);
  EXPECT_EQ(frame.unreadableProcessCount, 3);
  // The newcomer and the process whose pid was reused are in no app.
  ASSERT_EQ(appNames(frame), (std::vector<std::string>{"user|n:Editor"}));
  const LiveApp& app = frame.apps[0];
  ASSERT_EQ(app.processes.size(), 2u);
  EXPECT_EQ(app.processes[0], (LiveProcess{10, "proc10", 50.0, 2.0, 4096, 2000.0}));
  EXPECT_EQ(app.processes[1], (LiveProcess{11, "proc11", 25.0, 0.0, 100, 0.0}));
  // Without kernel counters an app's figures are its processes' sums.
  EXPECT_DOUBLE_EQ(app.cpuPercent, 75.0);
  EXPECT_DOUBLE_EQ(app.watts, 2.0);
  EXPECT_DOUBLE_EQ(app.diskWrittenBytesPerSecond, 2000.0);
  // 4096 + 100 from the current readings of pids 10 and 11.
  EXPECT_EQ(app.footprintBytes, 4196u);
  EXPECT_DOUBLE_EQ(frame.diskWrittenBytesPerSecond, 2000.0);
  EXPECT_DOUBLE_EQ(frame.appsCpuPercent(), 75.0);
  // Figures that the readings do not carry stay unset.
  EXPECT_FALSE(frame.sleepBlockers.has_value());
  EXPECT_FALSE(frame.displayOn.has_value());
  EXPECT_FALSE(frame.telemetry.has_value());
  EXPECT_FALSE(frame.gpuUtilizationPercent.has_value());
}

TEST(LiveFrameTest, KernelCountersGiveTheAppFiguresAndAGroupWithoutListedProcessesHasNone) {
  const ProcessGroup browser = bundled("Browser", "org.example.browser");
  const ProcessGroup daemon = app("daemon");
  CoalitionCounters browserBefore;
  CoalitionCounters browserAfter;
  browserAfter.cpuTimeNs = 3 * secondNs;
  browserAfter.energyNj = 8 * secondNs;
  browserAfter.diskWrittenBytes = 4000;
  browserAfter.physFootprintBytes = 999 * MiB;
  CoalitionCounters daemonAfter;
  daemonAfter.cpuTimeNs = secondNs;
  // The browser coalition goes from 0 to 3 s CPU, 8 J and 4000 B, which is 150%, 4 W and 2000 B/s
  // over 2 s. Its process alone would show 1 W.
  const Reading previous =
      reading(10 * secondNs, {process(20, 100, Usage{}, browser, 1)},
              std::vector<CoalitionSample>{coalition(1, browser, browserBefore), coalition(2, daemon, {})});
  const Reading current =
      reading(12 * secondNs, {process(20, 100, Usage{secondNs, 2 * secondNs, 512 * MiB, 0}, browser, 1)},
              std::vector<CoalitionSample>{coalition(1, browser, browserAfter), coalition(2, daemon, daemonAfter)});
  const LiveFrame frame = makeFrame(previous, current);

  EXPECT_TRUE(frame.hasAppTotals);
  ASSERT_EQ(appNames(frame), (std::vector<std::string>{"user|b:org.example.browser", "user|n:daemon"}));
  const LiveApp& top = frame.apps[0];
  EXPECT_DOUBLE_EQ(top.cpuPercent, 150.0);
  EXPECT_DOUBLE_EQ(top.watts, 4.0);
  EXPECT_DOUBLE_EQ(top.diskWrittenBytesPerSecond, 2000.0);
  // The footprint is its listed processes', not the kernel's.
  EXPECT_EQ(top.footprintBytes, 512 * MiB);
  ASSERT_EQ(top.processes.size(), 1u);
  EXPECT_EQ(top.processes[0].pid, 20);

  const LiveApp& quiet = frame.apps[1];
  EXPECT_TRUE(quiet.processes.empty());
  EXPECT_EQ(quiet.footprintBytes, 0u);
  // The daemon lists no process, yet it gets 1 s / 2 s = 50% from its counters.
  EXPECT_DOUBLE_EQ(quiet.cpuPercent, 50.0);
  EXPECT_DOUBLE_EQ(quiet.watts, 0.0);
  // Only the browser wrote anything, so the frame's 2000 B/s is its total.
  EXPECT_DOUBLE_EQ(frame.diskWrittenBytesPerSecond, 2000.0);
}

TEST(LiveFrameTest, AnAppCountsItsProcessesSeenInOnlyOneOfTheReadings) {
  const ProcessGroup browser = bundled("Browser", "org.example.browser");
  const ProcessGroup daemon = app("daemon");
  CoalitionCounters after;
  after.cpuTimeNs = 3 * secondNs;
  const Reading previous =
      reading(10 * secondNs,
              {idle(20, browser), idle(21, browser), idle(22, browser, 100), idle(30, daemon), idle(31, daemon)},
              std::vector<CoalitionSample>{coalition(1, browser, {}), coalition(2, daemon, {})});
  // 21 and 30 ended, 22 is another process by now, 23 is new.
  const Reading current = reading(
      12 * secondNs, {sample(20, browser, 1), idle(22, browser, 200), idle(23, browser), idle(31, daemon)},
      std::vector<CoalitionSample>{coalition(1, browser, after), coalition(2, daemon, after)});
  const LiveFrame frame = makeFrame(previous, current);
  ASSERT_EQ(appNames(frame), (std::vector<std::string>{"user|b:org.example.browser", "user|n:daemon"}));
  EXPECT_EQ(frame.apps[0].startedOrEndedCount, 4);
  EXPECT_EQ(frame.apps[1].startedOrEndedCount, 1);
  // Its listed processes are those of both readings.
  ASSERT_EQ(frame.apps[0].processes.size(), 1u);
  // Only pid 20 appears in both readings with the same start time.
  EXPECT_EQ(frame.apps[0].processes[0].pid, 20);
}

TEST(LiveFrameTest, AppsByWattsThenCpuThenNameBundleAndOwner) {
  std::vector<ProcessSample> before;
  std::vector<ProcessSample> after;
  int32_t pid = 100;
  auto add = [&](const ProcessGroup& group, double cpuSeconds, double joules) {
    before.push_back(idle(pid, group));
    after.push_back(sample(pid, group, cpuSeconds, joules));
    ++pid;
  };
  // Added in an order unlike the expected one.
  add(bundled("Same", std::nullopt, GroupOwner::otherUser), 1, 1);
  add(bundled("Same", "b.id"), 1, 1);
  add(bundled("Same", std::nullopt, GroupOwner::system), 1, 1);
  add(bundled("Same", "a.id"), 1, 1);
  add(bundled("Alpha", std::nullopt), 1, 1);
  add(bundled("Same", std::nullopt, GroupOwner::user), 1, 1);
  add(bundled("Zed busier", std::nullopt), 2, 1);
  add(bundled("Zed hungrier", std::nullopt), 0, 3);
  const LiveFrame frame = makeFrame(reading(10 * secondNs, before), reading(12 * secondNs, after));
  EXPECT_EQ(appNames(frame), (std::vector<std::string>{
                                 "user|n:Zed hungrier",
                                 "user|n:Zed busier",
                                 "user|n:Alpha",
                                 "user|n:Same",
                                 "system|n:Same",
                                 "other-user|n:Same",
                                 "user|b:a.id",
                                 "user|b:b.id",
                             }));
}

TEST(LiveFrameTest, ProcessesByWattsThenCpuThenLowerPid) {
  const ProcessGroup group = app("Tool");
  const std::vector<ProcessSample> before{idle(5, group), idle(3, group), idle(4, group), idle(9, group), idle(2, group)};
  // pid 9 has 1 W. pid 4 has 0.5 W at 100%. pids 3 and 5 tie at 0.5 W and 50%, and the lower pid
  // goes first. pid 2 has nothing.
  const std::vector<ProcessSample> after{sample(5, group, 1, 1), sample(3, group, 1, 1), sample(4, group, 2, 1),
                                         sample(9, group, 0, 2), sample(2, group, 0, 0)};
  const LiveFrame frame = makeFrame(reading(10 * secondNs, before), reading(12 * secondNs, after));
  ASSERT_EQ(frame.apps.size(), 1u);
  std::vector<int32_t> pids;
  for (const auto& process : frame.apps[0].processes) {
    pids.push_back(process.pid);
  }
  EXPECT_EQ(pids, (std::vector<int32_t>{9, 4, 3, 5, 2}));
}

TEST(LiveFrameTest, SleepBlockersNamedByTheCurrentTableOrTheAssertionAndOldestFirst) {
  const ProcessGroup player = bundled("Player", "org.example.player");
  const double now = 1'700'000'000.0;
  // Age is counted back from the snapshot's wallClockSeconds, so createdAt = now − age.
  auto assertion = [&](int32_t pid, std::string type, std::optional<std::string> name, double age) {
    PowerAssertion result;
    result.pid = pid;
    result.type = std::move(type);
    result.processName = std::move(name);
    result.createdAt = now - age;
    result.level = 255;
    return result;
  };
  Reading previous = reading(10 * secondNs, {idle(40, player)});
  Reading current = reading(12 * secondNs, {idle(40, player)});
  PowerSnapshot power;
  power.wallClockSeconds = now;
  previous.power = power;
  power.display = DisplayState{std::nullopt, 0};
  // Display-sleep assertions give the display kind and system-sleep ones the system kind. The
  // blockers come oldest first: 7200, 600, then 30 s.
  power.assertions = std::vector<PowerAssertion>{
      assertion(40, "PreventUserIdleDisplaySleep", "player", 30),
      assertion(77, "PreventUserIdleSystemSleep", "backupd", 7200),
      assertion(78, "PreventUserIdleSystemSleep", std::nullopt, 600),
      assertion(79, "PreventUserIdleSystemSleep", "young", 5),
  };
  current.power = power;
  const LiveFrame frame = makeFrame(previous, current);

  ASSERT_TRUE(frame.sleepBlockers.has_value());
  // pid 40 is in the current process table and takes its group. pid 77 takes the name from its
  // assertion. pid 78 has no name and gets "(unknown process)". The 5 s old assertion "young" is
  // left out.
  const std::vector<LiveBlocker> expected{
      {bundled("backupd", std::nullopt), SleepBlockerKind::system, 7200, 1},
      {bundled("(unknown process)", std::nullopt), SleepBlockerKind::system, 600, 1},
      {player, SleepBlockerKind::display, 30, 1},
  };
  EXPECT_EQ(*frame.sleepBlockers, expected);
  EXPECT_EQ((*frame.sleepBlockers)[0].group.name, "backupd");
  EXPECT_EQ((*frame.sleepBlockers)[1].group.name, "(unknown process)");
  // No built-in reading and no external display: off, not unknown.
  EXPECT_EQ(frame.displayOn, false);

  // An empty list gives an empty set of blockers, while no list at all gives none.
  current.power->assertions = std::vector<PowerAssertion>{};
  // Per the comment above, a 1 in the second field turns displayOn to true.
  current.power->display = DisplayState{std::nullopt, 1};
  const LiveFrame empty = makeFrame(previous, current);
  EXPECT_EQ(empty.sleepBlockers, std::vector<LiveBlocker>{});
  EXPECT_EQ(empty.displayOn, true);

  current.power->assertions.reset();
  EXPECT_FALSE(makeFrame(previous, current).sleepBlockers.has_value());
}

TEST(LiveFrameTest, SystemWattsFromTheGaugeElseFromTheBatteryOnBattery) {
  struct Case {
    const char* name;
    std::optional<PowerTelemetry> telemetry;
    std::optional<BatteryState> battery;
    std::optional<double> expected;
  };
  // The first field is the system figure. noSystem lacks it, so the result falls back to the
  // battery.
  const PowerTelemetry noSystem{std::nullopt, 30.0, 50.0, 40.0, 120.0};
  const PowerTelemetry withSystem{12.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // The battery is used only when it is on battery and draining: 0 W gives none, and charging does
  // not matter.
  const std::vector<Case> cases{
      {"gauge without system figure, on battery", noSystem, BatteryState{80, true, false, 7.5}, 7.5},
      {"gauge without system figure, on power", noSystem, BatteryState{80, false, false, 7.5}, std::nullopt},
      {"gauge with system figure", withSystem, BatteryState{80, true, false, 7.5}, 12.5},
      {"no gauge, on battery, charging plays no part", std::nullopt, BatteryState{80, true, true, 3.0}, 3.0},
      {"on battery, not draining", std::nullopt, BatteryState{80, true, false, 0.0}, std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    LiveFrame frame;
    frame.telemetry = c.telemetry;
    frame.battery = c.battery;
    EXPECT_EQ(frame.systemWatts(), c.expected) << c.name;
  }
}

TEST(LiveFrameTest, OtherCpuIsTheSystemBeyondTheAppsAndNeverNegative) {
  LiveFrame frame;
  // 60 + 35 = 95% for the apps. A system figure of 80 gives max(0, 80 − 95) = 0, and 120 gives 25.
  frame.apps = {LiveApp{app("a"), 60, 0, 0, 0, {}}, LiveApp{app("b"), 35, 0, 0, 0, {}}};
  frame.systemCpuPercent = 80;
  EXPECT_DOUBLE_EQ(frame.appsCpuPercent(), 95);
  EXPECT_DOUBLE_EQ(frame.otherCpuPercent(), 0);
  frame.systemCpuPercent = 120;
  EXPECT_DOUBLE_EQ(frame.otherCpuPercent(), 25);
}

}  // namespace live_frame_test
