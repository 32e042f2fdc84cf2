/*
 * Tests FindingsData, which holds a recorded period in flat form: samples, with rows, blockers and
 * reports kept in shared vectors and reached through per-sample start offsets, and apps interned
 * once and referred to by index. The same period is written into a fixture database at every
 * schema version, and the loader's result is compared with a copy built by hand. The other tests
 * check that slicing, narrowing and widening, keeping and restoring, replacing and prepending
 * samples, and appending all agree with loading the same period, or undo to the data they started
 * from.
 */
#include "core/findings/FindingsData.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using testing_support::TempDir;
using Sample = FindingsData::Sample;
using AppUsage = FindingsData::AppUsage;

namespace findings_data_test {

// Names the simulator device in the device row, in the simulator group and in one report; from
// version 9 the loaded simulator group must carry the device stored under this UDID.
const std::string deviceUDID = "ABC-123";

// The same recorded period written at any schema version: three samples in
// (940, 1120], one before and one after; groups with a renamed app (ids 1 and
// 3 share a bundle id), a system group and a simulator device's group; rows
// without a group or with an unknown one; a process row without a sample;
// blockers and reports with texts the loader does not know.
void fillPeriod(FixtureDatabase& db) {
  // Each table below is written only from the version that has it, so lower versions load a subset
  // of the same period and the expected data shrink with them.
  const int64_t v = db.version();
  // Load of (940, 1120] excludes this sample because the start is exclusive, and its process row
  // (pid 20, 9 CPU seconds) must not leak into the first loaded sample.
  db.addSample({.timestamp = 940, .cpuPercent = 1});
  db.addSample({.timestamp = 1000,
                .intervalSeconds = 59.5,
                .cpuPercent = 150,
                .onBattery = true,
                .batteryPercent = 80,
                .dischargeWatts = 10.5,
                .memoryPressureLevel = 2,
                .swapUsedBytes = 4096,
                .quietGroups = 3,
                .asleepSeconds = 0.0,
                .displayOn = true,
                .userIdleSeconds = 5.0,
                .diagnosticReportsChecked = 1,
                .quietSystemGroups = 2,
                .quietSystemCpuSeconds = 0.5});
  // Fields left out take the fixture's defaults, and the expected second sample relies on those
  // defaults.
  db.addSample({.timestamp = 1060, .cpuPercent = 20, .displayOn = false, .diagnosticReportsChecked = 0});
  db.addSample({.timestamp = 1120,
                .cpuPercent = 30,
                .onBattery = false,
                .batteryPercent = 90,
                .dischargeWatts = -2,
                .memoryPressureLevel = 4,
                .quietGroups = 1,
                .diagnosticReportsChecked = 2});
  // Lies after the end of (940, 1120], so it and its process row load only for wider periods such
  // as (0, 5000].
  db.addSample({.timestamp = 1180});

  if (v >= 2) {
    if (v >= 9) {
      db.addDevice(deviceUDID, "iPhone 15");
    }
    // Below version 9, groups 1 and 3 share this bundle id, so the loader must merge them into one
    // app that takes group 1's name.
    db.addGroup(1, "Safari", "com.apple.Safari");
    db.addGroup(2, "Mail", std::nullopt);
    if (v < 9) {
      // Version 9 merged such duplicates into the newest group.
      db.addGroup(3, "Safari Technology Preview", "com.apple.Safari");
    }
    // The "system" owner loads as GroupOwner::system only from version 8; before that the expected
    // kernel group is a user group.
    db.addGroup(4, "kernel_task", std::nullopt, "system");
    db.addGroup(5, "iPhone 15 (sim)", std::nullopt, std::nullopt, deviceUDID);
    // A group without rows still becomes an app, the last one in the expected list.
    db.addGroup(6, "Unused", std::nullopt);
  }
  // Belongs to the excluded sample at 940, so its 9 CPU seconds count nowhere in the loaded
  // period.
  db.addProcess({.timestamp = 940, .pid = 20, .name = "Safari", .groupID = 1, .cpuSeconds = 9});
  db.addProcess({.timestamp = 1000, .pid = 20, .name = "Safari", .groupID = 1, .cpuSeconds = 1, .energyJoules = 2,
                 .footprintBytes = 100, .diskWrittenBytes = 10});
  // Below version 9 this process belongs to group 3, yet its rows must still land on the merged
  // Safari app, where pid 10 joins pid 20 as {10, 20}.
  db.addProcess({.timestamp = 1000, .pid = 10, .name = "Safari Web Content", .groupID = v < 9 ? 3 : 1, .cpuSeconds = 0.5,
                 .energyJoules = 1, .footprintBytes = 200, .diskWrittenBytes = 5});
  db.addProcess({.timestamp = 1000, .pid = 30, .name = "Mail", .groupID = 2, .cpuSeconds = 0.25,
                 .energyJoules = 0.5, .footprintBytes = 300, .diskWrittenBytes = 1});
  // Rows without a group here, and with group 99, which no group row defines, appear in no
  // expected row, so the loader must drop both.
  db.addProcess({.timestamp = 1000, .pid = 40, .name = "loose", .cpuSeconds = 7});
  db.addProcess({.timestamp = 1000, .pid = 50, .name = "stray", .groupID = 99, .cpuSeconds = 7});
  // No sample has this timestamp, so the row belongs to no sample and is not loaded.
  db.addProcess({.timestamp = 1030, .pid = 60, .name = "Safari", .groupID = 1, .cpuSeconds = 7});
  db.addProcess({.timestamp = 1060, .pid = 20, .name = "Safari", .groupID = 1, .cpuSeconds = 2, .energyJoules = 3,
                 .footprintBytes = 150, .diskWrittenBytes = 0});
  db.addProcess({.timestamp = 1120, .pid = 70, .name = "SpringBoard", .groupID = 5, .cpuSeconds = 0.75,
                 .energyJoules = 1, .footprintBytes = 50, .diskWrittenBytes = 2});
  db.addProcess({.timestamp = 1180, .pid = 20, .name = "Safari", .groupID = 1, .cpuSeconds = 9});
  if (v >= 3) {
    if (v < 9) {
      // The totals of groups 1 and 3 add up to the single row version 9 stores: 3+1 CPU seconds,
      // 4+1 joules, 30+1 bytes and 7+1 tasks, so the expected Safari row is the same at every
      // version from 3.
      db.addGroupUsage({.timestamp = 1000, .groupID = 1, .cpuSeconds = 3, .energyJoules = 4, .diskWrittenBytes = 30,
                        .tasksStarted = 7, .footprintBytes = 500});
      db.addGroupUsage({.timestamp = 1000, .groupID = 3, .cpuSeconds = 1, .energyJoules = 1, .diskWrittenBytes = 1,
                        .tasksStarted = 1});
    } else {
      db.addGroupUsage({.timestamp = 1000, .groupID = 1, .cpuSeconds = 4, .energyJoules = 5, .diskWrittenBytes = 31,
                        .tasksStarted = 8});
    }
    // The kernel group has totals but no processes, so its expected row has zero listed CPU, no
    // footprint and no pids.
    db.addGroupUsage({.timestamp = 1000, .groupID = 4, .cpuSeconds = 5, .energyJoules = 6, .diskWrittenBytes = 0,
                      .tasksStarted = 2, .footprintBytes = 1000});
    db.addGroupUsage({.timestamp = 1120, .groupID = 5, .cpuSeconds = 2, .energyJoules = 2.5, .diskWrittenBytes = 4,
                      .tasksStarted = 3, .footprintBytes = 70});
  }
  if (v >= 4) {
    db.addBlocker(1000, 2, "system", 59.5, 1, 3600);
    // Only the first and third blockers load: "idle" is a kind the loader does not map, and group
    // 99 has no group row.
    db.addBlocker(1000, 2, "idle", 59.5, 1, 3600);
    db.addBlocker(1120, 4, "display", 60, 2, 120);
    db.addBlocker(1120, 99, "system", 60, 1, 120);
  }
  if (v >= 5) {
    db.addReport(1060, "Mail", "crash", "mac", std::nullopt, std::nullopt, 2, 1030, 1050);
    // Of these four reports only crash/mac and disk-writes/simulator load; "sneeze" and "moon" do
    // not map, so those rows are dropped. All of them attach to the sample at 1060.
    db.addReport(1060, "Mail", "sneeze", "mac", std::nullopt, std::nullopt, 1, 1030, 1030);
    db.addReport(1060, "Xcode", "disk-writes", "simulator", deviceUDID, "com.apple.dt", 1, 1055, 1055);
    db.addReport(1060, "Xcode", "crash", "moon", std::nullopt, std::nullopt, 1, 1055, 1055);
  }
}

// Sets every field of a DiagnosticReportCount, so an expected count compares equal to a loaded one
// in all of its fields.
DiagnosticReportCount reportCount(std::string name, DiagnosticReportKind kind, DiagnosticReportOrigin origin,
                                  std::optional<std::string> device, std::optional<std::string> coalition,
                                  int64_t reports, int64_t first, int64_t last) {
  DiagnosticReportCount count;
  count.processName = std::move(name);
  count.kind = kind;
  count.origin = origin;
  count.simulatorDevice = std::move(device);
  count.coalition = std::move(coalition);
  count.reports = reports;
  count.firstReportedAt = first;
  count.lastReportedAt = last;
  return count;
}

// What the loader must make of fillPeriod at a version, built by hand.
FindingsData expectedData(int64_t v) {
  FindingsData data;
  const ProcessGroup safari("Safari", "com.apple.Safari", GroupOwner::user, std::nullopt);
  const ProcessGroup mail("Mail", std::nullopt, GroupOwner::user, std::nullopt);
  // Owner and device change with the version, as the loader reads them.
  const ProcessGroup kernel("kernel_task", std::nullopt, v >= 8 ? GroupOwner::system : GroupOwner::user, std::nullopt);
  std::optional<SimulatorDevice> device;
  if (v >= 9) {
    device = SimulatorDevice(deviceUDID, "iPhone 15", "iPhone16,1", "iOS 17.2");
    data.simulatorDevices.emplace(deviceUDID, *device);
  }
  const ProcessGroup simulator("iPhone 15 (sim)", std::nullopt, GroupOwner::user, device);
  // Apps are interned before any append so that their indices follow group-id order (Safari, Mail,
  // kernel_task, the simulator, Unused), as the loader's do; append alone would intern them in row
  // order.
  if (v >= 2) {
    for (const ProcessGroup& group :
         {safari, mail, kernel, simulator, ProcessGroup("Unused", std::nullopt, GroupOwner::user, std::nullopt)}) {
      data.internApp(group);
    }
  }

  // App totals exist from version 3, and the power fields (asleep, display, idle) and blockers
  // from version 4.
  const bool totals = v >= 3;
  const bool power = v >= 4;
  Sample first{.timestamp = 1000,
               .intervalSeconds = 59.5,
               .cpuPercent = 150,
               .onBattery = true,
               .batteryPercent = 80,
               .dischargeWatts = 10.5,
               .memoryPressureLevel = 2,
               .swapUsedBytes = 4096,
               .hasAppTotals = totals,
               .asleepSeconds = power ? std::optional(0.0) : std::nullopt,
               .displayOn = power ? std::optional(true) : std::nullopt,
               .userIdleSeconds = power ? std::optional(5.0) : std::nullopt,
               .checkedDiagnosticReports = v >= 5,
               .hasSystemGroups = v >= 8,
               .quietSystemCpuSeconds = v >= 8 ? 0.5 : 0.0};
  std::vector<std::pair<ProcessGroup, AppUsage>> firstRows;
  std::vector<SleepBlocker> firstBlockers;
  if (v >= 2) {
    // From version 3 a row takes CPU, energy, disk and tasks from the group totals, while listed
    // CPU, footprint and pids still come from processes: Safari lists pid 20's 1 second plus pid
    // 10's 0.5, and 100 plus 200 bytes make 300.
    if (totals) {
      // Safari sums groups 1 and 3; group 3's footprint is NULL, so the
      // kernel's footprint of the app is unknown (and before version 7 so is
      // every one).
      firstRows.emplace_back(safari, AppUsage(4, 5, 31, 8, 1.5, 300, {10, 20}, std::nullopt));
      // No app-totals row of its own: its recorded processes and 0 tasks.
      firstRows.emplace_back(mail, AppUsage(0.25, 0.5, 1, 0.0, 0.25, 300, {30}));
      firstRows.emplace_back(kernel, AppUsage(5, 6, 0, 2, 0.0, std::nullopt, {},
                                              v >= 7 ? std::optional(1000.0) : std::nullopt));
    } else {
      // Without totals every figure sums the processes (CPU 1 + 0.5, energy 2 + 1, disk 10 + 5),
      // and the task count is unknown.
      firstRows.emplace_back(safari, AppUsage(1.5, 3, 15, std::nullopt, 1.5, 300, {10, 20}));
      firstRows.emplace_back(mail, AppUsage(0.25, 0.5, 1, std::nullopt, 0.25, 300, {30}));
    }
  }
  if (v >= 4) {
    firstBlockers.push_back(SleepBlocker{mail, SleepBlockerKind::system, 59.5, 1, 3600});
  }
  // The blockers are bound to this sample; the reports, stamped 1060, go with the second one.
  data.append(first, firstRows, firstBlockers);

  // No group totals were written at 1060, so hasAppTotals stays unset here even from version 3,
  // and Safari's task count below is unknown.
  Sample second{.timestamp = 1060,
                .intervalSeconds = 60,
                .cpuPercent = 20,
                .memoryPressureLevel = 1,
                .displayOn = power ? std::optional(false) : std::nullopt};
  std::vector<std::pair<ProcessGroup, AppUsage>> secondRows;
  if (v >= 2) {
    // Only pid 20 is in a group at 1060; pid 60 at 1030 had no sample of its own.
    secondRows.emplace_back(safari, AppUsage(2, 3, 0, std::nullopt, 2.0, 150, {20}));
  }
  std::vector<DiagnosticReportCount> reports;
  if (v >= 5) {
    reports.push_back(reportCount("Mail", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac, std::nullopt,
                                  std::nullopt, 2, 1030, 1050));
    reports.push_back(reportCount("Xcode", DiagnosticReportKind::diskWrites, DiagnosticReportOrigin::simulator,
                                  deviceUDID, "com.apple.dt", 1, 1055, 1055));
  }
  data.append(second, secondRows, {}, reports);

  Sample third{.timestamp = 1120,
               .intervalSeconds = 60,
               .cpuPercent = 30,
               .onBattery = false,
               .batteryPercent = 90,
               .dischargeWatts = -2,
               .memoryPressureLevel = 4,
               .hasAppTotals = totals};
  std::vector<std::pair<ProcessGroup, AppUsage>> thirdRows;
  std::vector<SleepBlocker> thirdBlockers;
  if (v >= 2) {
    // From version 3, group 5's totals replace pid 70's figures (2 CPU seconds against 0.75
    // listed), and its footprint total of 70 is expected only from version 7.
    thirdRows.emplace_back(simulator, totals ? AppUsage(2, 2.5, 4, 3, 0.75, 50, {70},
                                                        v >= 7 ? std::optional(70.0) : std::nullopt)
                                             : AppUsage(0.75, 1, 2, std::nullopt, 0.75, 50, {70}));
  }
  if (v >= 4) {
    thirdBlockers.push_back(SleepBlocker{kernel, SleepBlockerKind::display, 60, 2, 120});
  }
  data.append(third, thirdRows, thirdBlockers);
  return data;
}

// The filled period written at the schema version under test.
class FindingsDataLoadTest : public ::testing::TestWithParam<int64_t> {
 protected:
  // Each parameter gets a fresh database in its own temporary directory, filled before the test
  // body runs.
  void SetUp() override { fillPeriod(db_); }

  TempDir dir_;
  // Declared after dir_, so the directory already exists when this member opens the database
  // inside it, because members are built in declaration order.
  FixtureDatabase db_{dir_ / "collector.sqlite", GetParam()};
};

TEST_P(FindingsDataLoadTest, LoadsThePeriodInItsFlatForm) {
  const FindingsData loaded = FindingsData::load(db_.connection(), 940, 1120);
  const FindingsData expected = expectedData(GetParam());
  // Field by field first, so a difference names its field.
  EXPECT_EQ(loaded.samples, expected.samples);
  EXPECT_EQ(loaded.apps, expected.apps);
  EXPECT_EQ(loaded.rows, expected.rows);
  EXPECT_EQ(loaded.rowStart, expected.rowStart);
  EXPECT_EQ(loaded.blockers, expected.blockers);
  EXPECT_EQ(loaded.blockerStart, expected.blockerStart);
  EXPECT_EQ(loaded.reports, expected.reports);
  EXPECT_EQ(loaded.reportStart, expected.reportStart);
  EXPECT_EQ(loaded.simulatorDevices, expected.simulatorDevices);
  EXPECT_EQ(loaded, expected);
}

// Runs the parameterized tests once per schema version, 1 to 9.
INSTANTIATE_TEST_SUITE_P(SchemaVersions, FindingsDataLoadTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9));

TEST(FindingsDataLoadTest, RenamedAppKeepsTheNameOfItsSmallestGroupID) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 8);
  fillPeriod(db);
  const FindingsData loaded = FindingsData::load(db.connection(), 940, 1120);
  ASSERT_FALSE(loaded.apps.empty());
  EXPECT_EQ(loaded.apps[0].name, "Safari");
  // Looking up group 3's name also gives index 0, so the key finds the one merged app by its
  // shared bundle id whatever the name.
  EXPECT_EQ(loaded.appIndex.at(ProcessGroup("Safari Technology Preview", "com.apple.Safari", GroupOwner::user,
                                            std::nullopt)),
            0u);
}

TEST(FindingsDataLoadTest, DatabaseWithoutVersionReadsOnlyTheFirstTables) {
  TempDir dir;
  // The version-1 tables without the version: the loader must not touch
  // process_group, which is not there.
  FixtureDatabase db(dir / "collector.sqlite", 1);
  // With user_version 0 the loader must read the data as version 1 rather than fail.
  db.execute("PRAGMA user_version = 0");
  db.addSample({.timestamp = 100});
  db.addProcess({.timestamp = 100, .pid = 1, .name = "a", .cpuSeconds = 1});
  const FindingsData loaded = FindingsData::load(db.connection(), 0, 200);
  ASSERT_EQ(loaded.samples.size(), 1u);
  EXPECT_TRUE(loaded.apps.empty());
  EXPECT_TRUE(loaded.rows.empty());
  // One sample and no rows still give two offsets, 0 and 0, because offsets hold one entry more
  // than there are samples.
  EXPECT_EQ(loaded.rowStart, (std::vector<size_t>{0, 0}));
}

TEST(FindingsDataLoadTest, EmptyPeriodGivesTheEmptyData) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 1);
  fillPeriod(db);
  // Every written sample lies before 2000, so the load must equal a default-constructed
  // FindingsData, its empty offsets included.
  EXPECT_EQ(FindingsData::load(db.connection(), 2000, 3000), FindingsData());
}

TEST(FindingsDataLoadTest, MissingTableFailsWithSQLiteError) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  // Removes sleep_blocker together with the views and rollup tables tied to it; the load must then
  // fail with StoreError's SQLite kind rather than return data.
  db.execute("DROP VIEW usage; DROP VIEW app_usage; DROP VIEW app_history; DROP VIEW sleep_blocker_usage; "
             "DROP VIEW sleep_blocker_history; DROP TABLE sleep_blocker_hourly; DROP TABLE sleep_blocker_daily; "
             "DROP TABLE sleep_blocker");
  try {
    FindingsData::load(db.connection(), 0, 100);
    FAIL() << "loaded without the sleep_blocker table";
  } catch (const StoreError& error) {
    EXPECT_TRUE(error.is<StoreError::Sqlite>()) << error.what();
  }
}

// Periods cut out of the filled period: inside, at either end, outside and
// empty.
const std::vector<std::pair<int64_t, int64_t>> kCutPeriods{
    {0, 5000}, {940, 1120}, {1000, 1060}, {0, 1000}, {1060, 5000}, {1001, 1059}, {3000, 4000}, {1120, 940}};

// A slice of loaded data equals the load of its period.
TEST_P(FindingsDataLoadTest, SliceEqualsTheLoadOfItsPeriod) {
  const FindingsData whole = FindingsData::load(db_.connection(), 0, 5000);
  ASSERT_FALSE(whole.samples.empty());
  for (const auto& [from, until] : kCutPeriods) {
    // The reversed pair (1120, 940) is loaded as (1120, 1120], which holds no sample, so slice
    // must treat a reversed period as empty.
    EXPECT_EQ(whole.slice(from, until), FindingsData::load(db_.connection(), from, std::max(from, until)))
        << from << " " << until;
  }
}

// Narrowed in place, loaded data equal the slice of the period, and widened
// with what was set aside they equal what they were.
TEST_P(FindingsDataLoadTest, NarrowedDataEqualTheSliceAndWidenBackWhole) {
  const FindingsData whole = FindingsData::load(db_.connection(), 0, 5000);
  ASSERT_FALSE(whole.samples.empty());
  for (const auto& [from, until] : kCutPeriods) {
    FindingsData data = whole;
    // narrow drops in place what lies outside (from, until] and returns it, so widen can put the
    // same elements back and match the untouched copy.
    FindingsData::SetAside setAside = data.narrow(from, until);
    EXPECT_EQ(data, whole.slice(from, until)) << from << " " << until;
    // sampleCount must count exactly the samples that narrowing kept.
    EXPECT_EQ(data.samples.size(), whole.sampleCount(from, until));
    data.widen(std::move(setAside));
    EXPECT_EQ(data, whole) << from << " " << until;
  }
}

// What the offsets reach: the data rebuilt sample by sample, each with the
// rows, pids, blockers and reports its offsets point at.
FindingsData reachable(const FindingsData& data) {
  // The default FindingsData already holds the leading 0 of its sample offsets, as append builds
  // on it, so one push per sample below reproduces the offsets a slice has.
  FindingsData rebuilt;
  rebuilt.simulatorDevices = data.simulatorDevices;
  rebuilt.apps = data.apps;
  rebuilt.appIndex = data.appIndex;
  rebuilt.samples = data.samples;
  for (size_t k = 0; k < data.samples.size(); ++k) {
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      rebuilt.rows.push_back(data.rows[r]);
      // Pids are reached through the row's index, so they follow their row even where only the
      // sample offsets were moved.
      const std::span<const int32_t> pids = data.processIDsOf(r);
      rebuilt.processIDs.insert(rebuilt.processIDs.end(), pids.begin(), pids.end());
      rebuilt.processStart.push_back(rebuilt.processIDs.size());
    }
    rebuilt.rowStart.push_back(rebuilt.rows.size());
    for (size_t b = data.blockerStart[k]; b < data.blockerStart[k + 1]; ++b) {
      rebuilt.blockers.push_back(data.blockers[b]);
    }
    rebuilt.blockerStart.push_back(rebuilt.blockers.size());
    for (size_t r = data.reportStart[k]; r < data.reportStart[k + 1]; ++r) {
      rebuilt.reports.push_back(data.reports[r]);
    }
    rebuilt.reportStart.push_back(rebuilt.reports.size());
  }
  return rebuilt;
}

// Kept to a period, loaded data reach through their offsets what the slice
// of the period holds, and restored they equal what they were.
TEST_P(FindingsDataLoadTest, KeptToAPeriodTheDataReachTheSliceAndRestoreWhole) {
  const FindingsData whole = FindingsData::load(db_.connection(), 0, 5000);
  ASSERT_FALSE(whole.samples.empty());
  for (const auto& [from, until] : kCutPeriods) {
    FindingsData data = whole;
    // Unlike narrow, this leaves rows that are out of reach in storage, so the data are compared
    // through reachable rather than directly with the slice.
    FindingsData::OutOfReach outOfReach = data.keepOnly(from, until);
    EXPECT_EQ(reachable(data), whole.slice(from, until)) << from << " " << until;
    // Only the samples and their offsets moved.
    EXPECT_EQ(data.rows, whole.rows);
    data.restore(std::move(outOfReach));
    EXPECT_EQ(data, whole) << from << " " << until;
  }
}

// The reduced form given the full form of a stretch in place equals the load
// in the reduced form up to that stretch's start; joined in front, an earlier
// load gives the load of both periods.
TEST_P(FindingsDataLoadTest, ReplacedAndPrependedSamplesEqualTheLoadOfTheirForm) {
  for (const auto& [after, through] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 5000}, {940, 1060}, {1000, 1060}, {1059, 1060}, {3000, 4000}}) {
    // The fourth argument bounds the reduced form. Load(0, 5000, through) holds the samples up to
    // through in reduced form, and giving (after, through] its full load leaves only those up to
    // after reduced. For (3000, 4000], no sample lies in the stretch, so both loads agree with
    // nothing replaced.
    FindingsData data = FindingsData::load(db_.connection(), 0, 5000, through);
    data.replaceSamples(after, through, FindingsData::load(db_.connection(), after, through));
    EXPECT_EQ(data, FindingsData::load(db_.connection(), 0, 5000, after)) << after << " " << through;
  }
  // The splits include both ends: at 0 the earlier load is empty and at 5000 the later one is, and
  // each pair must still join to the whole.
  for (const int64_t split : {0, 940, 1000, 1060, 5000}) {
    FindingsData data = FindingsData::load(db_.connection(), split, 5000);
    data.prependEarlier(FindingsData::load(db_.connection(), 0, split));
    EXPECT_EQ(data, FindingsData::load(db_.connection(), 0, 5000)) << split;
  }
}

// A replacement of other samples, or an earlier load that reaches into the
// data, is refused and changes nothing.
TEST_P(FindingsDataLoadTest, MismatchedSamplesAreRefused) {
  const FindingsData whole = FindingsData::load(db_.connection(), 0, 5000);
  FindingsData data = whole;
  // The replacement lacks sample 1060 of (0, 1060]; the earlier load ends at 1000, inside data
  // that already start at 940.
  EXPECT_THROW(data.replaceSamples(0, 1060, FindingsData::load(db_.connection(), 0, 1000)), std::invalid_argument);
  EXPECT_THROW(data.prependEarlier(FindingsData::load(db_.connection(), 0, 1000)), std::invalid_argument);
  EXPECT_EQ(data, whole);
}

TEST(FindingsDataTest, AppendBuildsOffsetsAndInternsAppsByIdentity) {
  FindingsData data;
  const ProcessGroup a("A", "com.example.a", GroupOwner::user, std::nullopt);
  const ProcessGroup renamed("A Renamed", "com.example.a", GroupOwner::user, std::nullopt);
  const ProcessGroup b("B", std::nullopt, GroupOwner::system, std::nullopt);
  // Rows arrive B then A, so B gets index 0 and A index 1; the renamed app shares A's bundle id,
  // maps to index 1 and leaves the name "A".
  data.append(Sample{.timestamp = 60}, {{b, AppUsage(1, 1, 0, std::nullopt)}, {a, AppUsage(2, 2, 0, std::nullopt, 1.0)}},
              {SleepBlocker{a, SleepBlockerKind::display, 60, 1, 60}});
  data.append(Sample{.timestamp = 120}, {});
  data.append(Sample{.timestamp = 180}, {{renamed, AppUsage(3, 3, 0, std::nullopt)}}, {},
              {reportCount("x", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt,
                           1, 170, 170)});

  EXPECT_EQ(data.apps.size(), 2u);
  EXPECT_EQ(data.apps[1].name, "A");
  // Two rows at 60, none at 120 and one at 180, after the leading 0.
  EXPECT_EQ(data.rowStart, (std::vector<size_t>{0, 2, 2, 3}));
  EXPECT_EQ(data.blockerStart, (std::vector<size_t>{0, 1, 1, 1}));
  EXPECT_EQ(data.reportStart, (std::vector<size_t>{0, 0, 0, 1}));
  EXPECT_EQ(data.rows[2].app, 1u);
  EXPECT_EQ(data.blockers[0].app, 1u);
  // The initializer counts all CPU time as listed when not told otherwise.
  EXPECT_EQ(data.rows[0].usage.listedCpuSeconds, 1.0);
  // Here 1.0 was passed explicitly and is kept, although A used 2 CPU seconds.
  EXPECT_EQ(data.rows[1].usage.listedCpuSeconds, 1.0);

  // A timestamp equal to the last one is refused before anything is added, so three samples
  // remain.
  EXPECT_THROW(data.append(Sample{.timestamp = 180}, {}), std::invalid_argument);
  EXPECT_EQ(data.samples.size(), 3u);
}

// Each row keeps its own pids through appending, joining later data,
// slicing and narrowing, also rows without any.
TEST(FindingsDataTest, RowsKeepTheirPidsThroughAppendJoinAndSlice) {
  const ProcessGroup a("A", "com.example.a", GroupOwner::user, std::nullopt);
  const ProcessGroup b("B", std::nullopt, GroupOwner::user, std::nullopt);
  FindingsData data;
  // B's empty pid list must stay empty, without taking a neighbour's pids, through every operation
  // below.
  data.append(Sample{.timestamp = 60}, {{a, AppUsage(1, 1, 0, std::nullopt, 1.0, 10, {3, 7})},
                                        {b, AppUsage(1, 1, 0, std::nullopt, 1.0, std::nullopt, {})}});
  data.append(Sample{.timestamp = 120}, {{b, AppUsage(1, 1, 0, std::nullopt, 1.0, 10, {9})}});
  FindingsData later;
  // Interned in the same order as in data, so both hold the same app list when joined.
  later.internApp(a);
  later.internApp(b);
  later.append(Sample{.timestamp = 180}, {{a, AppUsage(1, 1, 0, std::nullopt, 1.0, 10, {1, 2, 4})},
                                          {b, AppUsage(1, 1, 0, std::nullopt, 1.0, 10, {5})}});
  data.appendLater(std::move(later));

  const auto pidsOf = [](const FindingsData& of) {
    std::vector<std::vector<int32_t>> pids;
    for (size_t row = 0; row < of.rows.size(); ++row) {
      const std::span<const int32_t> ids = of.processIDsOf(row);
      pids.emplace_back(ids.begin(), ids.end());
    }
    return pids;
  };
  using Pids = std::vector<std::vector<int32_t>>;
  EXPECT_EQ(pidsOf(data), (Pids{{3, 7}, {}, {9}, {1, 2, 4}, {5}}));
  struct Case {
    int64_t from = 0;
    int64_t until = 0;
    Pids pids;
  };
  // Periods are (from, until]: (0, 60] holds the first sample's two rows, and (180, 240] holds no
  // sample and so no rows.
  for (const Case& slice : std::vector<Case>{{0, 60, {{3, 7}, {}}},
                                             {60, 120, {{9}}},
                                             {60, 180, {{9}, {1, 2, 4}, {5}}},
                                             {120, 180, {{1, 2, 4}, {5}}},
                                             {180, 240, {}}}) {
    EXPECT_EQ(pidsOf(data.slice(slice.from, slice.until)), slice.pids) << slice.from << " " << slice.until;
    FindingsData narrowed = data;
    FindingsData::SetAside setAside = narrowed.narrow(slice.from, slice.until);
    EXPECT_EQ(pidsOf(narrowed), slice.pids) << slice.from << " " << slice.until;
    narrowed.widen(std::move(setAside));
    EXPECT_EQ(pidsOf(narrowed), pidsOf(data));
  }
}

}  // namespace findings_data_test
