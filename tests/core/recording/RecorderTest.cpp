/*
 * Checks Recorder::record, which turns two successive readings into one interval record:
 * per-process changes, per-app totals from coalitions and loose processes, quiet summaries, and
 * system, power, GPU and report figures. Each test builds readings with the fixtures, calls record
 * through recordOf or directly, and compares fields of the result. recordOf expects a record to be
 * made and passes a fixed timestamp and, unless told otherwise, the standard policy. findGroup
 * looks up one app's totals by name and gives null when there are none.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/recording/Recorder.h"
#include "tests/core/recording/RecorderFixtures.h"

namespace recorder_test {

using namespace RecorderFixtures;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t u64max = std::numeric_limits<uint64_t>::max();

IntervalRecord recordOf(const Reading& previous, const Reading& current,
                        const RecordingPolicy& policy = RecordingPolicy::standard) {
  auto record = Recorder::record(previous, current, 1700000000, policy);
  EXPECT_TRUE(record.has_value());
  // Falling back to an empty record lets the test go on after the failed expectation, so later
  // checks fail with their own messages instead of value() throwing.
  return record.value_or(IntervalRecord{});
}

const GroupRecord* findGroup(const IntervalRecord& record, const std::string& name) {
  // A record made without any coalition table has no group totals, so the lookup answers null,
  // just as it does for an app that was not listed.
  if (!record.groupTotals) {
    return nullptr;
  }
  for (const GroupRecord& group : record.groupTotals->groups) {
    if (group.group.name == name) {
      return &group;
    }
  }
  return nullptr;
}

TEST(RecorderTest, NoRecordUnlessTheAwakeClockAdvanced) {
  const ProcessGroup a = app("A");
  // The later uptime is equal to, one nanosecond below, or zero against the previous minute; none
  // of them advances, so none may give a record.
  for (uint64_t later : {minuteNs, minuteNs - 1, uint64_t{0}}) {
    const Reading previous = reading(minuteNs, {process(1, 5, {}, a)});
    const Reading current = reading(later, {process(1, 5, {secondNs, 0, 0, 0}, a)});
    EXPECT_FALSE(Recorder::record(previous, current, 0, RecordingPolicy::standard).has_value()) << later;
  }
  // One nanosecond of advance is enough. The timestamp argument 42 is copied into the record, and
  // intervalSeconds is the uptime difference in seconds: 1 ns gives 1e-9.
  const auto record = Recorder::record(reading(minuteNs, {}), reading(minuteNs + 1, {}), 42, RecordingPolicy::standard);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->timestamp, 42);
  EXPECT_DOUBLE_EQ(record->intervalSeconds, 1e-9);
}

TEST(RecorderTest, OnlyAProcessWithTheSamePidAndStartTimeCounts) {
  const ProcessGroup a = app("A");
  const ProcessGroup b = app("B");
  // An empty coalition table, unlike an absent one, makes the record carry group totals, which the
  // end of this test checks.
  const Reading previous = reading(0, {process(10, 100, {}, a), process(11, 100, {}, b)}, std::vector<CoalitionSample>{});
  // pid 10 kept its process; pid 11 was reused by a new process of app B;
  // pid 12 started during the interval.
  const Reading current = reading(minuteNs,
                                  {process(10, 100, {secondNs, 2 * secondNs, 0, 0}, a),
                                   process(11, 200, {30 * secondNs, 0, 2 * GiB, 5 * MiB}, b),
                                   process(12, 300, {30 * secondNs, 0, 2 * GiB, 5 * MiB}, b)},
                                  std::vector<CoalitionSample>{});
  // Pid 10 changes by 1 s of CPU and 2e9 nJ, which is 2 J. One second in a 60 s interval is far
  // above the 0.1 % listing threshold, so pid 10 is listed rather than quiet.
  const IntervalRecord record = recordOf(previous, current);

  ASSERT_EQ(record.processes.size(), 1u);
  EXPECT_EQ(record.processes[0].pid, 10);
  EXPECT_EQ(record.processes[0].name, "proc10");
  EXPECT_EQ(record.processes[0].group, a);
  EXPECT_DOUBLE_EQ(record.processes[0].cpuSeconds, 1.0);
  EXPECT_DOUBLE_EQ(record.processes[0].energyJoules, 2.0);
  // Pids 11 and 12 are neither listed nor counted as quiet, despite their 2 GiB footprint and 5
  // MiB of writes, because neither has a matching baseline.
  EXPECT_EQ(record.quiet, QuietProcesses{});
  EXPECT_DOUBLE_EQ(record.intervalSeconds, 60.0);
  // App B's processes had no baseline, so it has no sums at all.
  ASSERT_TRUE(record.groupTotals.has_value());
  ASSERT_EQ(record.groupTotals->groups.size(), 1u);
  EXPECT_EQ(record.groupTotals->groups[0].group, a);
  EXPECT_EQ(record.groupTotals->quiet, QuietGroups::zero);
}

// Each process alone, against the default policy over one minute.
struct ListingCase {
  const char* what;
  Usage change;
  bool listed;
};

// Traced for the 60 s interval: 0.1 % of 60 s is 60,000,000 ns of CPU, disk writes must reach 1
// MiB, and footprint must reach 1 GiB. One unit less of each stays quiet.
TEST(RecorderTest, ListingThresholdsAreReachedAtTheMinimum) {
  const ListingCase cases[] = {
      {"cpu at 0.1 %", {60'000'000, 0, 0, 0}, true},
      {"cpu just below", {59'999'999, 0, 0, 0}, false},
      {"disk at 1 MiB", {0, 0, 0, MiB}, true},
      {"disk just below", {0, 0, 0, MiB - 1}, false},
      {"footprint at 1 GiB", {0, 0, GiB, 0}, true},
      {"footprint just below", {0, 0, GiB - 1, 0}, false},
      {"nothing", {0, 0, 0, 0}, false},
  };
  const ProcessGroup a = app("A");
  for (const ListingCase& c : cases) {
    // CPU, energy and disk start at 1000, so only the difference, not the raw counter, can reach a
    // threshold.
    const Reading previous = reading(minuteNs, {process(7, 1, {1000, 1000, 0, 1000}, a)});
    const Reading current =
        reading(2 * minuteNs, {process(7, 1,
                                       {1000 + c.change.cpuNs, 1000 + c.change.energyNj, c.change.footprintBytes,
                                        1000 + c.change.diskWrittenBytes},
                                       a)});
    const IntervalRecord record = recordOf(previous, current);
    EXPECT_EQ(record.processes.size(), c.listed ? 1u : 0u) << c.what;
    // Every process that is not listed must show up in the quiet count, so each process is counted
    // exactly once.
    EXPECT_EQ(record.quiet.count, c.listed ? 0 : 1) << c.what;
  }
}

TEST(RecorderTest, CountersThatWentBackwardsCountZero) {
  const ProcessGroup a = app("A");
  const Reading previous = reading(0, {process(3, 1, {10 * secondNs, 5 * secondNs, 0, 4 * MiB}, a)});
  // CPU drops from 10 s to 1 s and is recorded as 0 rather than wrapping. Energy rises from 5e9 to
  // 6e9 nJ, giving 1 J, and disk rises from 4 to 6 MiB, giving 2 MiB. The footprint is the current
  // 100 bytes.
  const Reading current = reading(minuteNs, {process(3, 1, {secondNs, 6 * secondNs, 100, 6 * MiB}, a)});
  const IntervalRecord record = recordOf(previous, current);
  ASSERT_EQ(record.processes.size(), 1u);
  EXPECT_EQ(record.processes[0], (ProcessRecord{3, "proc3", a, 0.0, 1.0, 100, 2 * MiB}));
}

TEST(RecorderTest, QuietProcessesAreSummedAndListedOnesSortedByPid) {
  const ProcessGroup a = app("A");
  std::vector<ProcessSample> before;
  std::vector<ProcessSample> after;
  // Pids are added out of order, so the listed ones must come back sorted as 3, 17, 40.
  for (int32_t pid : {40, 3, 17, 25, 8}) {
    before.push_back(process(pid, 9, {}, a));
    // Pids 3, 17 and 40 write 2 MiB; 8 and 25 only use a little CPU and energy.
    const bool busy = pid == 3 || pid == 17 || pid == 40;
    // Each quiet process adds 1,000,000 ns, or 0.001 s, of CPU and 3,000,000 nJ, or 0.003 J. Two
    // of them sum to 0.002 s and 0.006 J, and 1 ms in 60 s is below the 0.1 % CPU threshold.
    const Usage usage = busy ? Usage{0, 0, 0, 2 * MiB} : Usage{1'000'000, 3'000'000, 0, 0};
    after.push_back(process(pid, 9, usage, a));
  }
  const IntervalRecord record = recordOf(reading(0, before), reading(minuteNs, after));
  ASSERT_EQ(record.processes.size(), 3u);
  EXPECT_EQ(record.processes[0].pid, 3);
  EXPECT_EQ(record.processes[1].pid, 17);
  EXPECT_EQ(record.processes[2].pid, 40);
  EXPECT_EQ(record.quiet.count, 2);
  EXPECT_DOUBLE_EQ(record.quiet.cpuSeconds, 0.002);
  EXPECT_DOUBLE_EQ(record.quiet.energyJoules, 0.006);
  // Without a coalition table there are no per-app totals.
  EXPECT_FALSE(record.groupTotals.has_value());
}

TEST(RecorderTest, ACoalitionFirstSeenCountsWholeOnlyWhenNoOlderThanTheIntervalPlusASecond) {
  const ProcessGroup a = app("A");
  // Coalition 77 is missing from the previous table, so it was first seen in this interval. A
  // nonemptyNs of exactly 61 s, the interval plus one second, lets its whole counters count; one
  // nanosecond more drops it.
  for (const auto& [nonemptyNs, counted] :
       std::vector<std::pair<uint64_t, bool>>{{minuteNs + secondNs, true}, {minuteNs + secondNs + 1, false}}) {
    CoalitionCounters counters;
    counters.cpuTimeNs = 30 * secondNs;
    counters.energyNj = 4 * secondNs;
    counters.gpuTimeNs = 6 * secondNs;
    counters.diskWrittenBytes = 3 * MiB;
    counters.tasksStarted = 5;
    counters.nonemptyNs = nonemptyNs;
    const Reading previous = reading(minuteNs, {}, std::vector<CoalitionSample>{});
    const Reading current = reading(2 * minuteNs, {}, std::vector<CoalitionSample>{coalition(77, a, counters)});
    const IntervalRecord record = recordOf(previous, current);
    const GroupRecord* group = findGroup(record, "A");
    if (!counted) {
      EXPECT_EQ(group, nullptr);
      // A coalition that is not counted is not quiet either. The group totals are still present
      // because both readings had tables, but their quiet sums stay zero.
      EXPECT_EQ(record.groupTotals->quiet, QuietGroups::zero);
      continue;
    }
    ASSERT_NE(group, nullptr);
    // The whole counters become seconds and joules: 30 s CPU, 4e9 nJ = 4 J, 6 s GPU, absent GPU
    // energy, 3 MiB written, 5 tasks and no footprint.
    EXPECT_EQ(*group, (GroupRecord{a, 30.0, 4.0, 6.0, std::nullopt, 3 * MiB, 5, std::nullopt}));
  }
}

TEST(RecorderTest, AnAbsentPreviousCoalitionTableCountsAsEmpty) {
  const ProcessGroup a = app("A");
  CoalitionCounters young;
  young.cpuTimeNs = 30 * secondNs;
  young.nonemptyNs = secondNs;
  CoalitionCounters old = young;
  old.nonemptyNs = 3 * minuteNs;
  const Reading previous = reading(0, {});
  // The previous reading has no table, yet the current one is still used as if the previous were
  // empty. Young, nonempty for 1 s, counts whole; old, at 3 minutes, is past the 61 s limit and is
  // dropped, so only A appears.
  const Reading current =
      reading(minuteNs, {}, std::vector<CoalitionSample>{coalition(1, a, young), coalition(2, app("B"), old)});
  const IntervalRecord record = recordOf(previous, current);
  ASSERT_TRUE(record.groupTotals.has_value());
  ASSERT_EQ(record.groupTotals->groups.size(), 1u);
  EXPECT_DOUBLE_EQ(record.groupTotals->groups[0].cpuSeconds, 30.0);
}

TEST(RecorderTest, CoalitionChangesAreTakenCounterByCounter) {
  const ProcessGroup a = app("A");
  CoalitionCounters before;
  before.cpuTimeNs = 50 * secondNs;
  before.energyNj = 9 * secondNs;
  before.gpuTimeNs = secondNs;
  before.gpuEnergyNj = 4 * secondNs;
  before.diskWrittenBytes = 10 * MiB;
  before.tasksStarted = 8;
  before.nonemptyNs = 10 * minuteNs;
  CoalitionCounters after = before;
  after.cpuTimeNs = 40 * secondNs;  // went backwards: 0
  after.energyNj = 12 * secondNs;
  after.gpuTimeNs = 3 * secondNs;
  after.gpuEnergyNj.reset();        // absent now: absent in the change
  after.diskWrittenBytes = 12 * MiB;
  after.tasksStarted = 11;
  after.nonemptyNs = 11 * minuteNs;
  after.physFootprintBytes = 300 * MiB;
  const Reading previous = reading(minuteNs, {}, std::vector<CoalitionSample>{coalition(9, a, before)});
  const Reading current = reading(2 * minuteNs, {}, std::vector<CoalitionSample>{coalition(9, a, after)});
  const IntervalRecord record = recordOf(previous, current);
  const GroupRecord* group = findGroup(record, "A");
  ASSERT_NE(group, nullptr);
  // Energy goes from 9 to 12 s of nJ, giving 3 J; GPU goes from 1 to 3 s, giving 2 s. Disk adds 2
  // MiB and tasks add 3. The footprint is the current 300 MiB, not a difference.
  EXPECT_EQ(*group, (GroupRecord{a, 0.0, 3.0, 2.0, std::nullopt, 2 * MiB, 3, 300 * MiB}));
}

// Coalition 5 is in both tables, so its own change is what counts for app A. Pids 20 and 21 run
// inside it and add nothing. Pid 22's coalition 6 is absent from the table, so its own change
// counts toward Loose.
TEST(RecorderTest, ProcessesInACountedCoalitionAddNothingButStillListTheirApp) {
  const ProcessGroup a = app("A");
  const ProcessGroup helper = app("Helper");
  const ProcessGroup loose = app("Loose");
  CoalitionCounters before;
  before.cpuTimeNs = 10 * secondNs;
  before.gpuTimeNs = 0;
  before.nonemptyNs = 5 * minuteNs;
  CoalitionCounters after = before;
  after.cpuTimeNs = 13 * secondNs;
  after.physFootprintBytes = 100 * MiB;
  // pid 20 (app A) and pid 21 (app Helper) run inside coalition 5 of app A;
  // pid 22 (app Loose) is in a coalition that is not in the table.
  const Reading previous =
      reading(0,
              {process(20, 1, {}, a, 5), process(21, 1, {}, helper, 5), process(22, 1, {}, loose, 6)},
              std::vector<CoalitionSample>{coalition(5, a, before)});
  const Reading current = reading(
      minuteNs,
      {process(20, 1, {2 * secondNs, secondNs, 10 * MiB, 0}, a, 5),
       process(21, 1, {0, 0, 2 * GiB, 0}, helper, 5),
       process(22, 1, {secondNs, 0, 20 * MiB, 0}, loose, 6)},
      std::vector<CoalitionSample>{coalition(5, a, after)});
  const IntervalRecord record = recordOf(previous, current);
  // All three processes are listed on their own figures: pid 20 by 2 s of CPU, pid 21 by its 2 GiB
  // footprint and pid 22 by 1 s of CPU.
  ASSERT_EQ(record.processes.size(), 3u);

  const GroupRecord* groupA = findGroup(record, "A");
  ASSERT_NE(groupA, nullptr);
  // Only the coalition's change; the footprint is the coalition's, the
  // processes inside it are not added twice.
  EXPECT_EQ(*groupA, (GroupRecord{a, 3.0, 0.0, 0.0, std::nullopt, 0, 0, 100 * MiB}));

  // Listed only through its 2 GiB process, with nothing attributed to it.
  const GroupRecord* helperGroup = findGroup(record, "Helper");
  ASSERT_NE(helperGroup, nullptr);
  EXPECT_EQ(*helperGroup, (GroupRecord{helper, 0.0, 0.0, std::nullopt, std::nullopt, 0, 0, std::nullopt}));

  // A process outside any counted coalition adds its own figures.
  const GroupRecord* looseGroup = findGroup(record, "Loose");
  ASSERT_NE(looseGroup, nullptr);
  EXPECT_DOUBLE_EQ(looseGroup->cpuSeconds, 1.0);
  // Loose's own 20 MiB process footprint does not give the app a footprint figure.
  EXPECT_FALSE(looseGroup->footprintBytes.has_value());
}

// A's footprint is its coalition's 200 MiB plus 56 MiB from pid 31, which is outside any
// coalition, giving 256 MiB. Pid 30's 10 MiB lies inside the coalition figure and is not added
// again.
TEST(RecorderTest, AppFootprintsComeFromCoalitionsPlusProcessesOutsideThem) {
  const ProcessGroup a = app("A");
  const ProcessGroup b = app("B");
  CoalitionCounters withFootprint;
  withFootprint.nonemptyNs = 10 * minuteNs;
  withFootprint.physFootprintBytes = 200 * MiB;
  CoalitionCounters withoutFootprint;
  withoutFootprint.nonemptyNs = 10 * minuteNs;
  const std::vector<CoalitionSample> coalitions{coalition(1, a, withFootprint), coalition(2, b, withoutFootprint)};
  const std::vector<ProcessSample> processes{
      process(30, 1, {0, 0, 10 * MiB, 0}, a, 1),            // inside the counted coalition
      process(31, 1, {0, 0, 56 * MiB, 0}, a, std::nullopt),  // outside: added
      process(32, 1, {0, 0, 500 * MiB, 0}, b, 2),
  };
  // Both readings are identical, so every change is zero and only footprints can get an app
  // listed.
  const Reading previous = reading(0, processes, coalitions);
  const Reading current = reading(minuteNs, processes, coalitions);

  const IntervalRecord standard = recordOf(previous, current);
  const GroupRecord* groupA = findGroup(standard, "A");
  ASSERT_NE(groupA, nullptr);
  EXPECT_EQ(groupA->footprintBytes, 256 * MiB);
  // B's coalition reports no footprint, so B has none and is not listed.
  EXPECT_EQ(findGroup(standard, "B"), nullptr);

  RecordingPolicy anyFootprint = RecordingPolicy::standard;
  // With the app footprint threshold at 0, B is listed even though it has no footprint figure at
  // all.
  anyFootprint.minAppFootprintBytes = 0;
  const IntervalRecord all = recordOf(previous, current, anyFootprint);
  const GroupRecord* groupB = findGroup(all, "B");
  ASSERT_NE(groupB, nullptr);
  EXPECT_FALSE(groupB->footprintBytes.has_value());
}

// Traced for 60 s: CPU or GPU needs 60,000,000 ns, disk needs 1 MiB and footprint needs 256 MiB.
// Tasks alone never list an app. Apps whose CPU, GPU and disk did not change, such as footprint
// below and tasks only, are neither listed nor quiet.
TEST(RecorderTest, AppsAreListedByCpuGpuDiskOrFootprintAndOtherwiseQuiet) {
  struct AppCase {
    const char* name;
    CoalitionCounters change;
    bool listed;
    bool quiet;
  };
  auto counters = [](uint64_t cpu, std::optional<uint64_t> gpu, uint64_t disk, uint64_t tasks,
                     std::optional<uint64_t> footprint) {
    CoalitionCounters c;
    c.cpuTimeNs = cpu;
    c.energyNj = cpu;
    c.gpuTimeNs = gpu;
    c.diskWrittenBytes = disk;
    c.tasksStarted = tasks;
    c.physFootprintBytes = footprint;
    return c;
  };
  const std::vector<AppCase> cases{
      {"cpu", counters(60'000'000, 0, 0, 0, std::nullopt), true, false},
      {"cpu below", counters(59'999'999, 0, 0, 0, std::nullopt), false, true},
      {"gpu", counters(0, 60'000'000, 0, 0, std::nullopt), true, false},
      {"gpu below", counters(0, 59'999'999, 0, 0, std::nullopt), false, true},
      {"disk", counters(0, std::nullopt, MiB, 0, std::nullopt), true, false},
      {"disk below", counters(0, std::nullopt, MiB - 1, 0, std::nullopt), false, true},
      {"footprint", counters(0, std::nullopt, 0, 0, 256 * MiB), true, false},
      {"footprint below", counters(0, std::nullopt, 0, 0, 256 * MiB - 1), false, false},
      {"tasks only", counters(0, std::nullopt, 0, 1000, std::nullopt), false, false},
  };
  std::vector<CoalitionSample> before;
  std::vector<CoalitionSample> after;
  uint64_t id = 100;
  for (const AppCase& c : cases) {
    CoalitionCounters start;
    // The starting GPU counter is 0 where the change has a GPU figure and absent otherwise, so
    // only apps given GPU time get a GPU change.
    start.gpuTimeNs = c.change.gpuTimeNs ? std::optional<uint64_t>(0) : std::nullopt;
    before.push_back(coalition(id, app(c.name), start));
    after.push_back(coalition(id, app(c.name), c.change));
    ++id;
  }
  const IntervalRecord record = recordOf(reading(0, {}, before), reading(minuteNs, {}, after));
  int64_t expectedQuiet = 0;
  for (const AppCase& c : cases) {
    EXPECT_EQ(findGroup(record, c.name) != nullptr, c.listed) << c.name;
    expectedQuiet += c.quiet ? 1 : 0;
  }
  const QuietGroups& quiet = record.groupTotals->quiet;
  EXPECT_EQ(quiet.count, expectedQuiet);
  // Quiet CPU comes only from cpu below: 59,999,999 ns is 0.059999999 s. Quiet GPU likewise comes
  // only from gpu below. No app reports GPU energy, so that sum stays absent.
  EXPECT_NEAR(quiet.cpuSeconds, 0.059999999, 1e-12);
  EXPECT_NEAR(quiet.gpuSeconds.value_or(-1), 0.059999999, 1e-12);
  EXPECT_FALSE(quiet.gpuEnergyJoules.has_value());
  // Listed apps come in the app order: by name.
  const auto& groups = record.groupTotals->groups;
  for (size_t i = 1; i < groups.size(); ++i) {
    EXPECT_TRUE(ProcessGroup::isOrderedBefore(groups[i - 1].group, groups[i].group));
  }
}

// Two system-side apps each gain 1000 ns of CPU, which makes them quiet. Their sum appears in
// quietSystem only when the current reading has other processes or lists every process. Without
// that, the field is absent and they are not put into the ordinary quiet totals either.
TEST(RecorderTest, QuietSystemAppsNeedOtherProcessesInTheCurrentReading) {
  const ProcessGroup daemon = app("daemon", GroupOwner::system);
  const ProcessGroup guest = app("Other users", GroupOwner::otherUser);
  CoalitionCounters before;
  before.nonemptyNs = 10 * minuteNs;
  CoalitionCounters after = before;
  after.cpuTimeNs = 1000;
  const std::vector<CoalitionSample> earlier{coalition(1, daemon, before), coalition(2, guest, before)};
  const std::vector<CoalitionSample> later{coalition(1, daemon, after), coalition(2, guest, after)};

  const IntervalRecord without = recordOf(reading(0, {}, earlier), reading(minuteNs, {}, later));
  EXPECT_FALSE(without.groupTotals->quietSystem.has_value());
  EXPECT_EQ(without.groupTotals->quiet, QuietGroups::zero);

  const IntervalRecord with =
      recordOf(reading(0, {}, earlier), reading(minuteNs, {}, later, {otherProcess(90, daemon)}));
  ASSERT_TRUE(with.groupTotals->quietSystem.has_value());
  EXPECT_EQ(with.groupTotals->quietSystem->count, 2);
  // Each of the two coalitions adds 1000 ns, so the count is 2 and the sum is 2000 ns, or 2e-6 s.
  EXPECT_DOUBLE_EQ(with.groupTotals->quietSystem->cpuSeconds, 2e-6);

  // Other processes but no quiet system app: present with count 0.
  const IntervalRecord idle =
      recordOf(reading(0, {}, earlier), reading(minuteNs, {}, earlier, {otherProcess(90, daemon)}));
  EXPECT_EQ(idle.groupTotals->quietSystem, QuietGroups::zero);

  // A reading of every process (a collector run by root) leaves no other
  // processes to read: its system rows are there, with count 0, so that the
  // period is not taken for one recorded before system rows existed.
  Reading everything = reading(minuteNs, {}, earlier);
  everything.processes.listsEveryProcess = true;
  const IntervalRecord root = recordOf(reading(0, {}, earlier), everything);
  EXPECT_EQ(root.groupTotals->quietSystem, QuietGroups::zero);
}

TEST(RecorderTest, SumsSaturate) {
  const ProcessGroup a = app("A");
  CoalitionCounters huge;
  // With nonemptyNs at 0 both newly seen coalitions count whole. Together with two processes
  // outside any coalition, each writing u64max - 5, the disk and task sums would overflow; instead
  // they stop at u64max.
  huge.diskWrittenBytes = u64max - 1;
  huge.tasksStarted = u64max - 1;
  huge.nonemptyNs = 0;
  const std::vector<ProcessSample> before{process(1, 1, {}, a), process(2, 1, {}, a)};
  const std::vector<ProcessSample> after{process(1, 1, {0, 0, 0, u64max - 5}, a),
                                         process(2, 1, {0, 0, 0, u64max - 5}, a)};
  const Reading previous = reading(0, before, std::vector<CoalitionSample>{});
  const Reading current = reading(minuteNs, after,
                                  std::vector<CoalitionSample>{coalition(1, a, huge), coalition(2, a, huge)});
  const IntervalRecord record = recordOf(previous, current);
  const GroupRecord* group = findGroup(record, "A");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->diskWrittenBytes, u64max);
  EXPECT_EQ(group->tasksStarted, u64max);
}

TEST(RecorderTest, OutsideFiguresAreMadeFinite) {
  struct GpuCase {
    std::optional<double> reading;
    std::optional<double> recorded;
  };
  // GPU utilization is clamped to 0–100 and NaN becomes 0; an absent value stays absent.
  const GpuCase gpuCases[] = {{150.0, 100.0}, {-3.0, 0.0}, {nan, 0.0}, {42.5, 42.5}, {std::nullopt, std::nullopt}};
  for (const GpuCase& c : gpuCases) {
    Reading current = reading(minuteNs, {});
    current.gpuUtilizationPercent = c.reading;
    EXPECT_EQ(recordOf(reading(0, {}), current).gpuUtilizationPercent, c.recorded);
  }

  struct WattsCase {
    std::optional<PowerTelemetry> telemetry;
    std::optional<double> recorded;
  };
  // The first telemetry figure becomes systemPowerWatts. It is not clamped, so -2 stays, but NaN
  // and infinity become 0. A default telemetry gives no figure.
  const WattsCase wattsCases[] = {
      {std::nullopt, std::nullopt},
      {PowerTelemetry{}, std::nullopt},
      {PowerTelemetry{7.25, 30.0, std::nullopt, std::nullopt, std::nullopt}, 7.25},
      {PowerTelemetry{-2.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, -2.0},
      {PowerTelemetry{nan, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 0.0},
      {PowerTelemetry{INFINITY, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 0.0},
  };
  for (const WattsCase& c : wattsCases) {
    Reading current = reading(minuteNs, {});
    current.powerTelemetry = c.telemetry;
    EXPECT_EQ(recordOf(reading(0, {}), current).systemPowerWatts, c.recorded);
  }

  Reading previous = reading(0, {});
  previous.system.cpuCount = 4;
  // The tick counters change by 50, 50 and 100 across the readings; with four CPUs, the record's
  // first system figure is 200.
  previous.system.cpuTicks = CPUTicks{100, 100, 100, 0, false};
  Reading current = reading(minuteNs, {});
  current.system.cpuCount = 4;
  current.system.cpuTicks = CPUTicks{150, 150, 200, 0, false};
  // The NaN and negative-infinity battery figures both become 0, while memory and thermal state
  // pass through as read.
  current.system.battery = BatteryState{nan, true, false, -INFINITY};
  current.system.memory = MemoryState{5, 6, 7, 2};
  current.system.thermalState = 1;
  const IntervalRecord record = recordOf(previous, current);
  EXPECT_EQ(record.system, (SystemUsage{200.0, BatteryState{0, true, false, 0}, MemoryState{5, 6, 7, 2}, 1}));
  // Nothing the recorder makes holds a NaN: the record equals itself.
  EXPECT_EQ(record, record);
}

TEST(RecorderTest, PowerUsageNeedsBothSnapshots) {
  PowerSnapshot earlier{100 * secondNs, 100 * secondNs, 1700000000.0, std::nullopt, std::nullopt, std::nullopt};
  PowerSnapshot later{160 * secondNs, 1960 * secondNs, 1700001860.0, DisplayState{true, 1}, 2 * secondNs, std::nullopt};
  Reading previous = reading(0, {});
  Reading current = reading(minuteNs, {});
  // A power usage needs a power snapshot in both readings; a snapshot on either side alone gives
  // none.
  current.power = later;
  EXPECT_FALSE(recordOf(previous, current).power.has_value());
  previous.power = earlier;
  current.power.reset();
  EXPECT_FALSE(recordOf(previous, current).power.has_value());

  current.power = later;
  const auto power = recordOf(previous, current).power;
  ASSERT_TRUE(power.has_value());
  // The awake clock advanced 60 s and the continuous one 1860 s, so asleepSeconds is 1860 - 60 =
  // 1800. The 2 s user idle time and the display state come from the later snapshot.
  EXPECT_EQ(*power, (PowerUsage{1800.0, DisplayState{true, 1}, 2.0, {}}));
}

TEST(RecorderTest, AsleepTimeBelowAMillisecondIsZero) {
  struct AsleepCase {
    uint64_t continuousAdvanceNs;
    double asleep;
  };
  // Against 60 s awake, a continuous advance 0.5 ms longer rounds to 0 s, exactly 1 ms longer
  // gives 0.001 s, and an equal or shorter advance gives 0.
  const AsleepCase cases[] = {{minuteNs + 500'000, 0.0}, {minuteNs + 1'000'000, 0.001}, {minuteNs, 0.0},
                              {minuteNs - secondNs, 0.0}};
  for (const AsleepCase& c : cases) {
    Reading previous = reading(0, {});
    previous.power = PowerSnapshot{minuteNs, minuteNs, 0.0, std::nullopt, std::nullopt, std::nullopt};
    Reading current = reading(minuteNs, {});
    current.power =
        PowerSnapshot{2 * minuteNs, minuteNs + c.continuousAdvanceNs, 60.0, std::nullopt, std::nullopt, std::nullopt};
    const auto power = recordOf(previous, current).power;
    ASSERT_TRUE(power.has_value());
    EXPECT_DOUBLE_EQ(power->asleepSeconds, c.asleep) << c.continuousAdvanceNs;
    EXPECT_FALSE(power->userIdleSeconds.has_value());
  }
  // A continuous clock that went backwards gives 0 as well.
  Reading previous = reading(0, {});
  previous.power = PowerSnapshot{minuteNs, 5 * minuteNs, 0.0, std::nullopt, std::nullopt, std::nullopt};
  Reading current = reading(minuteNs, {});
  current.power = PowerSnapshot{2 * minuteNs, 4 * minuteNs, 60.0, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(recordOf(previous, current).power->asleepSeconds, 0.0);
}

TEST(RecorderTest, SleepBlockersAreChargedToTheCurrentReadingsApps) {
  const ProcessGroup player = app("player");
  const ProcessGroup daemon = app("zdaemon", GroupOwner::system);
  const double now = 1700000000.0;
  Reading previous = reading(0, {process(50, 1, {}, player)});
  previous.power = PowerSnapshot{0, 0, now - 60, std::nullopt, std::nullopt, std::vector<PowerAssertion>{}};
  // Assertion pids are resolved in the current reading: 50 is among its processes and 60 among its
  // other processes. Each blocker is charged to that process's app.
  Reading current = reading(minuteNs, {process(50, 1, {}, player)}, std::nullopt, {otherProcess(60, daemon)});
  current.power = PowerSnapshot{
      minuteNs, minuteNs, now, std::nullopt, std::nullopt,
      std::vector<PowerAssertion>{
          PowerAssertion{50, std::nullopt, "PreventUserIdleDisplaySleep", "player", now - 700, std::nullopt, 255},
          PowerAssertion{60, std::nullopt, "PreventSystemSleep", "daemon", now - 30, std::nullopt, 255}}};
  const auto power = recordOf(previous, current).power;
  ASSERT_TRUE(power.has_value());
  ASSERT_EQ(power->sleepBlockers.size(), 2u);
  // An assertion held for 700 s is charged only the 60 s interval but keeps its 700 s age. One
  // begun 30 s ago is charged 30 s. The assertion type chooses display or system.
  EXPECT_EQ(power->sleepBlockers[0], (SleepBlocker{player, SleepBlockerKind::display, 60.0, 1, 700.0}));
  EXPECT_EQ(power->sleepBlockers[1], (SleepBlocker{daemon, SleepBlockerKind::system, 30.0, 1, 30.0}));

  // An absent assertion list counts as empty.
  current.power->assertions.reset();
  EXPECT_TRUE(recordOf(previous, current).power->sleepBlockers.empty());
}

TEST(RecorderTest, ReportCountsComeFromTheCurrentReadingOnly) {
  Reading previous = reading(0, {});
  previous.diagnosticReports =
      std::vector<DiagnosticReport>{DiagnosticReport{"old", DiagnosticReportKind::hang, DiagnosticReportOrigin::mac,
                                                     std::nullopt, std::nullopt, 10}};
  Reading current = reading(minuteNs, {});
  // Only the current reading's reports count: an absent list gives absent counts even though the
  // previous reading had a report.
  EXPECT_FALSE(recordOf(previous, current).diagnosticReports.has_value());

  current.diagnosticReports = std::vector<DiagnosticReport>{};
  const auto empty = recordOf(previous, current).diagnosticReports;
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  const DiagnosticReport crash{"Editor", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac,
                               std::nullopt, std::nullopt, 100};
  DiagnosticReport later = crash;
  later.reportedAt = 160;
  // Two reports with the same name, kind and origin merge into one count of 2. The earlier time,
  // 100, and the later, 160, are kept whichever comes first in the list.
  current.diagnosticReports = std::vector<DiagnosticReport>{later, crash};
  const auto counted = recordOf(previous, current).diagnosticReports;
  ASSERT_TRUE(counted.has_value());
  ASSERT_EQ(counted->size(), 1u);
  EXPECT_EQ(counted->front(), (DiagnosticReportCount{"Editor", DiagnosticReportKind::crash,
                                                     DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, 2, 100,
                                                     160}));
}

TEST(RecorderTest, UnreadableCountIsTheCurrentReadings) {
  Reading previous = reading(0, {});
  previous.processes.unreadableCount = 9;
  Reading current = reading(minuteNs, {});
  current.processes.unreadableCount = 4;
  // The previous reading's 9 is ignored; the count is not a difference.
  EXPECT_EQ(recordOf(previous, current).unreadableProcessCount, 4);
}

}  // namespace recorder_test
