/*
 * Builds small SQLite stores with the fixture helpers and checks StoreReader::usageReport against
 * golden JSON files and direct expectations. Records are written as minute rows, and some are then
 * rolled up into hourly rows, so a report can draw on both tiers at once. richDatabase and
 * tiesDatabase are shared stores; other tests write their own store or edit one with raw SQL to
 * imitate older schema versions. The tests cover which tier rows fall in a period, merging of apps
 * per identity, ordering and tie-breaks, the effect of the limit, footprint sources, argument
 * checks, and ordering by canonical names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/TempDir.h"

using namespace usage_fixtures;
using testing_support::TempDir;

namespace usage_report_test {

// A whole UTC hour.
constexpr int64_t h0 = 1699999200;

const ProcessGroup mail = app("Mail", "com.apple.mail");
const ProcessGroup xcode = app("Xcode", "com.apple.dt.Xcode");
// launchd has no bundle id and a system owner, which gives the rich store its one system app; it
// appears only in app totals, never as a process row.
const ProcessGroup launchd = app("launchd", std::nullopt, GroupOwner::system);

// Every blocker built here stands for exactly one assertion, so tests vary only held time and age.
SleepBlocker blocker(const ProcessGroup& group, SleepBlockerKind kind, double heldSeconds, double oldestAge) {
  SleepBlocker result;
  result.group = group;
  result.kind = kind;
  result.heldSeconds = heldSeconds;
  result.assertionCount = 1;
  result.oldestAgeSeconds = oldestAge;
  return result;
}

// A single crash whose first and last report times are the same instant.
DiagnosticReportCount crash(const std::string& name, int64_t at) {
  DiagnosticReportCount count;
  count.processName = name;
  count.kind = DiagnosticReportKind::crash;
  count.reports = 1;
  count.firstReportedAt = at;
  count.lastReportedAt = at;
  return count;
}

// Two minutes of a first hour, rolled up, then two minutes of the current
// hour: apps with and without kernel totals, a system app, a process name in
// two apps, sleep blockers and a crash in each hour.
std::string richDatabase(const TempDir& dir) {
  // The hour h0 to h0 + 3600 holds the first two records and the next hour holds the other two.
  // Only the first and fourth records carry app totals and diagnostic reports.
  const std::string path = (dir / "rich.sqlite").string();
  IntervalRecord first = onBattery(h0 + 60, 80);
  first.processes = {process(10, "Mail", mail, 3, 6, 100000000), process(11, "helper", mail, 1, 2, 5000000)};
  withAppTotals(first, {appTotal(mail, 5, 9, 200000000)});
  withPower(first, 30, true, {blocker(mail, SleepBlockerKind::system, 60, 120)});
  // The crash at h0 + 50 comes before the first sample at h0 + 60 but still falls inside the
  // rolled hour.
  first.diagnosticReports = std::vector<DiagnosticReportCount>{crash("helper", h0 + 50)};

  IntervalRecord second = onBattery(h0 + 120, 79);
  second.processes = {process(10, "Mail", mail, 2, 4, 120000000)};
  withPower(second, 0, true, {blocker(mail, SleepBlockerKind::system, 60, 180)});

  // "helper" appears here under Xcode and in the first record under Mail, which gives the report a
  // process name found in two apps.
  IntervalRecord third = onBattery(h0 + 3660, 78);
  third.processes = {process(10, "Mail", mail, 1, 2, 110000000),
                     process(20, "Xcode", xcode, 4, 8, 1000000000, 4096),
                     process(21, "helper", xcode, 0.5, 1, 1000000)};
  withPower(third, 0, false, {blocker(xcode, SleepBlockerKind::display, 60, 60)});

  IntervalRecord fourth = onBattery(h0 + 3720, 77);
  fourth.processes = {process(10, "Mail", mail, 1, 2, 110000000), process(20, "Xcode", xcode, 4, 8, 900000000)};
  withAppTotals(fourth, {appTotal(mail, 1.5, 3, 150000000), appTotal(xcode, 5, 10), appTotal(launchd, 0.25, 0.5)});
  // Only this record sets quiet system groups.
  fourth.groupTotals->quietSystem = QuietGroups{3, 0.125, 0.25, std::nullopt, std::nullopt};
  withPower(fourth, 0, true, {blocker(xcode, SleepBlockerKind::display, 45, 120)});
  fourth.diagnosticReports = std::vector<DiagnosticReportCount>{crash("helper", h0 + 3700)};
  fourth.systemPowerWatts = 12;
  fourth.gpuUtilizationPercent = 40;

  write(path, {first, second, third, fourth});
  // Rolling up the first hour folds the two minutes at h0 + 60 and h0 + 120 into one hourly row.
  // The minutes at h0 + 3660 and h0 + 3720 stay minute rows.
  rollUp(path, RollupTier::hourly, h0, h0 + 3600);
  return path;
}

// The period starts an hour after the last sample, so the golden output has empty lists and no
// tier spans.
TEST(UsageReportTest, EmptyPeriodGivesNoListsAndNoTiers) {
  TempDir dir;
  const std::string path = richDatabase(dir);
  StoreReader reader(path);
  const UsageReport report = reader.usageReport(h0 + 7200, h0 + 10800, 10);
  expectGolden(JsonForm::Json(report), "usage-empty.json");
}

TEST(UsageReportTest, RolledHourPlusCurrentMinutesCountsEachMinuteOnce) {
  TempDir dir;
  const std::string path = richDatabase(dir);
  StoreReader reader(path);
  // The hourly row and the two minute rows each fall inside the period exactly once.
  const UsageReport report = reader.usageReport(h0, h0 + 7200, 10);
  expectGolden(JsonForm::Json(report), "usage-rolled-hour-and-minutes.json");

  // The same totals as the two parts read on their own.
  const UsageReport hour = reader.usageReport(h0, h0 + 3600, 10);
  // The hourly row ends at h0 + 3600, which equals this since, so it is left out here; this is
  // what makes the sums below add up.
  const UsageReport minutes = reader.usageReport(h0 + 3600, h0 + 7200, 10);
  EXPECT_EQ(report.sampleCount, hour.sampleCount + minutes.sampleCount);
  EXPECT_DOUBLE_EQ(report.totalEnergyJoules, hour.totalEnergyJoules + minutes.totalEnergyJoules);
  EXPECT_DOUBLE_EQ(report.totalCpuSeconds, hour.totalCpuSeconds + minutes.totalCpuSeconds);
  // One minute of each hour looked for diagnostic reports, the rolled one included.
  EXPECT_EQ(hour.samplesReportsChecked, 1);
  EXPECT_EQ(minutes.samplesReportsChecked, 1);
  EXPECT_EQ(report.samplesReportsChecked, 2);
  // Tiers are listed coarse first: the hourly span, then the minute span.
  ASSERT_EQ(report.tiers.size(), 2u);
  EXPECT_EQ(report.tiers[0].tier, StoreTier::hour);
  EXPECT_EQ(report.tiers[1].tier, StoreTier::minute);
}

TEST(UsageReportTest, TierRowCountsWholeByItsEnd) {
  TempDir dir;
  const std::string path = richDatabase(dir);
  StoreReader reader(path);
  // The hour (h0, h0 + 3600] starts before since: counted whole.
  const UsageReport late = reader.usageReport(h0 + 1800, h0 + 3600, 10);
  expectGolden(JsonForm::Json(late), "usage-hour-partly-inside.json");
  EXPECT_EQ(late.sampleCount, 2);
  // The first sample time is taken from the whole rolled row, even though it lies before since.
  EXPECT_EQ(late.firstSampleAt, h0 + 60);
  ASSERT_EQ(late.tiers.size(), 1u);
  // The expected span is the one hourly row running from h0 to h0 + 3600, built from the two
  // rolled minutes.
  EXPECT_EQ(late.tiers[0], (TierSpan{StoreTier::hour, 1, 2, 120, h0, h0 + 3600}));
  // It ends after until: not counted at all.
  const UsageReport early = reader.usageReport(h0, h0 + 1800, 10);
  EXPECT_EQ(early.sampleCount, 0);
  EXPECT_TRUE(early.tiers.empty());
}

TEST(UsageReportTest, RenamedAppAndRowsBeforeGroupingAreMergedPerIdentity) {
  TempDir dir;
  const std::string path = (dir / "merged.sqlite").string();
  IntervalRecord first = minute(h0 + 60);
  first.processes = {process(10, "Notes", app("Notes", "com.apple.Notes"), 2, 4),
                     process(11, "legacy", std::nullopt, 1, 3)};
  IntervalRecord second = minute(h0 + 120);
  second.processes = {process(10, "Notes", app("Notes", "com.apple.Notes"), 1, 1)};
  // The rows are first written to a current-version file and then copied into a version-8 file
  // built below.
  write((dir / "written.sqlite").string(), {first, second});
  // The same rows in a version-8 file, whose groups were not yet unique per
  // identity: the columns it had then copy as they are.
  {
    auto connection = reader_fixtures::createDatabase(path, 8);
    // Foreign keys are turned off so that tables can be copied in any order without a row failing
    // on a parent it needs.
    connection->execute("PRAGMA foreign_keys = OFF");
    connection->execute("ATTACH DATABASE '" + (dir / "written.sqlite").string() + "' AS written");
    std::vector<std::string> tables;
    // Only user tables of the attached file are listed; SQLite's internal tables are skipped by
    // name.
    Statement names = connection->prepare(
        "SELECT name FROM written.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
    while (names.step()) {
      tables.push_back(names.text(0));
    }
    for (const std::string& table : tables) {
      std::string columns;
      // The column list comes from the version-8 table in main. Copying only those columns drops
      // any column that version lacked.
      Statement info = connection->prepare("SELECT name FROM pragma_table_info(?1, 'main')");
      info.bindText(table, 1);
      while (info.step()) {
        columns += (columns.empty() ? "" : ", ") + info.text(0);
      }
      if (columns.empty()) {
        continue;  // a table version 8 did not have yet
      }
      // OR REPLACE lets a copied row replace a row with the same key that is already in the new
      // file.
      connection->execute("INSERT OR REPLACE INTO main." + table + " (" + columns + ") SELECT " + columns + " FROM written." +
                          table);
    }
    connection->execute("DETACH DATABASE written");
  }
  // An older row of the same app under its earlier name, as version-8 files
  // could hold them, and a group id that has no stored group.
  execute(path,
          "PRAGMA foreign_keys = OFF;"
          "INSERT INTO process_group (id, name, bundle_id) VALUES (99, 'Notizen', 'com.apple.Notes');"
          "UPDATE process_usage SET group_id = 99 WHERE ts = " + std::to_string(h0 + 120) + ";"
          "INSERT INTO process_usage (ts, pid, name_id, group_id, cpu_s, energy_j, footprint_bytes, "
          "disk_written_bytes) SELECT ts, 12, name_id, 4242, 0.5, 0.5, 0, 0 FROM process_usage WHERE pid = 11");
  StoreReader reader(path);
  const UsageReport report = reader.usageReport(h0, h0 + 3600, 10);
  // Rows under Notes and Notizen share one bundle id, so the golden group list shows them as one
  // identity. The row with group 4242 has no stored group.
  expectGolden(JsonForm::Json(report.groups), "usage-merged-groups.json");
}

TEST(UsageReportTest, OldSchemaRowsCountAsRecordedBeforeGrouping) {
  TempDir dir;
  const auto path = dir / "v1.sqlite";
  // The version-1 schema has no group_id column in process_usage, so the row inserted below
  // belongs to no app.
  auto connection = reader_fixtures::createDatabase(path, 1);
  reader_fixtures::insertSample(*connection, h0 + 60, 60);
  connection->execute(
      "INSERT INTO process_name (id, name) VALUES (1, 'cc');"
      "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes) "
      "VALUES (" + std::to_string(h0 + 60) + ", 7, 1, 2.0, 3.0, 1000, 0)");
  // The fixture's connection is released before StoreReader opens the same file.
  connection.reset();
  StoreReader reader(path.string());
  const UsageReport report = reader.usageReport(h0, h0 + 3600, 5);
  expectGolden(JsonForm::Json(report), "usage-before-app-grouping.json");
  ASSERT_EQ(report.groups.size(), 1u);
  // Every row without a group is gathered under one placeholder group, which is marked ungrouped
  // and owned by the user.
  EXPECT_EQ(report.groups[0].name, "(recorded before app grouping)");
  EXPECT_TRUE(report.groups[0].ungrouped);
  EXPECT_EQ(report.groups[0].owner, GroupOwner::user);
  EXPECT_EQ(report.groups[0].processCount, 1);
  ASSERT_EQ(report.processes.size(), 1u);
  // The process row names no app, and its group count is 0.
  EXPECT_FALSE(report.processes[0].groupName.has_value());
  EXPECT_EQ(report.processes[0].groupCount, 0);
  // Diagnostic reports stay absent here rather than being shown as an empty list.
  EXPECT_FALSE(report.diagnosticReports.has_value());
}

// Apps, names and blockers that tie on their first keys.
std::string tiesDatabase(const TempDir& dir) {
  const std::string path = (dir / "ties.sqlite").string();
  const ProcessGroup alpha = app("Alpha");
  const ProcessGroup beta = app("Beta");
  const ProcessGroup gamma = app("Gamma");
  const ProcessGroup delta = app("Delta");
  IntervalRecord record = minute(h0 + 60);
  // Beta and Gamma equal in energy, Gamma with more CPU; Alpha and Delta
  // equal in energy and CPU. Processes likewise by name.
  record.processes = {process(1, "zeta", beta, 1, 5), process(2, "eta", gamma, 2, 5),
                      process(3, "theta", delta, 1, 2), process(4, "iota", alpha, 1, 2)};
  // Gamma holds its blocker 50 seconds and every other blocker is held 30 seconds, so the
  // 30-second ties are broken by app name and then by kind.
  withPower(record, 0, true,
            {blocker(beta, SleepBlockerKind::system, 30, 30), blocker(alpha, SleepBlockerKind::system, 30, 30),
             blocker(alpha, SleepBlockerKind::display, 30, 30), blocker(gamma, SleepBlockerKind::system, 50, 50)});
  write(path, {record});
  return path;
}

TEST(UsageReportTest, LimitsAndTieBreaks) {
  TempDir dir;
  StoreReader reader(tiesDatabase(dir));
  const UsageReport all = reader.usageReport(h0, h0 + 3600, 10);
  const auto groupNames = [](const UsageReport& report) {
    std::vector<std::string> names;
    for (const auto& group : report.groups) names.push_back(group.name);
    return names;
  };
  const auto processNames = [](const UsageReport& report) {
    std::vector<std::string> names;
    for (const auto& process : report.processes) names.push_back(process.name);
    return names;
  };
  const auto blockers = [](const UsageReport& report) {
    std::vector<std::string> names;
    for (const auto& blocker : report.sleep->sleepBlockers) names.push_back(blocker.name + "/" + blocker.kind);
    return names;
  };
  // Gamma and Beta tie at 5 J, and Gamma's 2 s of CPU beats Beta's 1 s. Alpha and Delta tie on
  // both figures, so Alpha wins by name.
  EXPECT_EQ(groupNames(all), (std::vector<std::string>{"Gamma", "Beta", "Alpha", "Delta"}));
  // Processes follow the same keys: eta (2 s of CPU) comes before zeta, and iota comes before
  // theta by name.
  EXPECT_EQ(processNames(all), (std::vector<std::string>{"eta", "zeta", "iota", "theta"}));
  EXPECT_EQ(blockers(all), (std::vector<std::string>{"Gamma/system", "Alpha/display", "Alpha/system", "Beta/system"}));

  // A limit of 1 keeps only the top entry of each list.
  const UsageReport one = reader.usageReport(h0, h0 + 3600, 1);
  expectGolden(JsonForm::Json(all), "usage-ties.json");
  expectGolden(JsonForm::Json(one), "usage-ties-limit-1.json");
  EXPECT_EQ(groupNames(one), std::vector<std::string>{"Gamma"});
  EXPECT_EQ(processNames(one), std::vector<std::string>{"eta"});
  EXPECT_EQ(blockers(one), std::vector<std::string>{"Gamma/system"});

  // A limit of 0 empties every list, but the sleep section itself is still present.
  const UsageReport none = reader.usageReport(h0, h0 + 3600, 0);
  expectGolden(JsonForm::Json(none), "usage-ties-limit-0.json");
  EXPECT_TRUE(none.groups.empty());
  EXPECT_TRUE(none.processes.empty());
  ASSERT_TRUE(none.sleep.has_value());
  EXPECT_TRUE(none.sleep->sleepBlockers.empty());
  EXPECT_FALSE(none.diagnosticReports.has_value());
  // Totals and shares come from everything.
  EXPECT_DOUBLE_EQ(none.totalEnergyJoules, all.totalEnergyJoules);
  // Gamma's share is 5 J of the full 14 J, even though only Gamma is listed.
  EXPECT_DOUBLE_EQ(one.groups[0].energyShare, 5.0 / 14.0);
}

TEST(UsageReportTest, LimitZeroDropsDiagnosticReports) {
  TempDir dir;
  StoreReader reader(richDatabase(dir));
  // The rich store holds crashes in both hours, so any limit above 0 keeps the diagnostic section.
  EXPECT_TRUE(reader.usageReport(h0, h0 + 7200, 1).diagnosticReports.has_value());
  EXPECT_FALSE(reader.usageReport(h0, h0 + 7200, 0).diagnosticReports.has_value());
}

TEST(UsageReportTest, ProcessNameInTwoAppsNamesTheOneWithMoreEnergy) {
  TempDir dir;
  const std::string path = (dir / "shared-name.sqlite").string();
  IntervalRecord record = minute(h0 + 60);
  // The two "node" rows spend 3 J and 5 J. Both "make" rows spend 2 J with 1 s of CPU, so only the
  // name can decide between their apps.
  record.processes = {process(1, "node", app("Visual Studio Code", "com.microsoft.VSCode"), 1, 3),
                      process(2, "node", app("Terminal", "com.apple.Terminal"), 1, 5),
                      process(3, "make", app("Zed"), 1, 2), process(4, "make", app("Emacs"), 1, 2)};
  write(path, {record});
  StoreReader reader(path);
  const UsageReport report = reader.usageReport(h0, h0 + 3600, 10);
  expectGolden(JsonForm::Json(report.processes), "usage-shared-process-name.json");
  ASSERT_EQ(report.processes.size(), 2u);
  EXPECT_EQ(report.processes[0].name, "node");
  EXPECT_EQ(report.processes[0].groupName, "Terminal");
  EXPECT_EQ(report.processes[0].groupCount, 2);
  // The process row sums the name across both apps: 3 + 5 = 8 J. Terminal names it because it has
  // the larger 5 J part.
  EXPECT_DOUBLE_EQ(report.processes[0].energyJoules, 8);
  // At equal energy the app whose name sorts first.
  EXPECT_EQ(report.processes[1].groupName, "Emacs");
  EXPECT_EQ(report.processes[1].groupCount, 2);
}

// A name's app is the one where it used the most energy, at equal energy
// (all 0 where energy is not measured) the most CPU time, then the app
// whose name sorts first.
TEST(UsageReportTest, ProcessNameInTwoAppsRanksItsAppsByEnergyThenCpuTime) {
  struct Case {
    double emacsCpu, emacsEnergy, zedCpu, zedEnergy;
    const char* app;
  };
  // Cases 1 and 2 have no energy, so CPU decides. Cases 3 and 4 let energy overrule a larger CPU
  // time. Case 5 ties on everything, and Emacs wins by name.
  for (const Case& c : {
           Case{1, 0, 9, 0, "Zed"},
           Case{9, 0, 1, 0, "Emacs"},
           Case{9, 2, 1, 3, "Zed"},
           Case{1, 3, 9, 2, "Emacs"},
           Case{2, 0, 2, 0, "Emacs"},
       }) {
    TempDir dir;
    const std::string path = (dir / "main-app.sqlite").string();
    IntervalRecord record = minute(h0 + 60);
    record.processes = {process(1, "make", app("Emacs"), c.emacsCpu, c.emacsEnergy),
                        process(2, "make", app("Zed"), c.zedCpu, c.zedEnergy)};
    // A second minute rolled up, so that rolled-up rows count alike.
    IntervalRecord later = minute(h0 + 3660);
    // The later minute repeats the same rows, so the rolled hour doubles every figure but keeps
    // the ranking.
    later.processes = record.processes;
    write(path, {record, later});
    // Only the second hour is rolled up. The first minute stays a minute row, so the choice sums
    // rows from both tiers.
    rollUp(path, RollupTier::hourly, h0 + 3600, h0 + 7200);
    StoreReader reader(path);
    const UsageReport report = reader.usageReport(h0, h0 + 7200, 10);
    ASSERT_EQ(report.processes.size(), 1u);
    EXPECT_EQ(report.processes[0].groupName, c.app) << c.emacsCpu << " " << c.zedCpu;
    EXPECT_EQ(report.processes[0].groupCount, 2);
  }
}

TEST(UsageReportTest, FootprintSourceFollowsKernelFootprintSamples) {
  TempDir dir;
  const std::string path = (dir / "footprints.sqlite").string();
  const ProcessGroup kernel = app("Kernel");
  const ProcessGroup mixed = app("Mixed");
  const ProcessGroup processes = app("Processes");
  std::vector<IntervalRecord> records;
  for (int64_t i = 1; i <= 2; ++i) {
    IntervalRecord record = minute(h0 + 60 * i);
    record.processes = {process(1, "k", kernel, 1, 1, 100), process(2, "m", mixed, 1, 1, 100),
                        process(3, "p", processes, 1, 1, 100)};
    // Kernel reports a kernel footprint of 1000 and then 2000. Mixed reports 50 in the first
    // minute only. Processes never reports one.
    withAppTotals(record, {appTotal(kernel, 1, 1, 1000 * i), appTotal(mixed, 1, 1, i == 1 ? std::optional<uint64_t>(50)
                                                                                           : std::nullopt),
                           appTotal(processes, 1, 1)});
    records.push_back(record);
  }
  write(path, records);
  StoreReader reader(path);
  const UsageReport report = reader.usageReport(h0, h0 + 3600, 10);
  ASSERT_EQ(report.groups.size(), 3u);
  std::map<std::string, const GroupTotal*> byName;
  for (const auto& group : report.groups) byName[group.name] = &group;
  EXPECT_EQ(byName.at("Kernel")->maxFootprintSource, FootprintSource::kernel);
  // The maximum of 1000 and 2000 is 2000 and their average is 1500.
  EXPECT_EQ(byName.at("Kernel")->maxFootprintBytes, 2000u);
  EXPECT_EQ(byName.at("Kernel")->averageFootprintBytes, 1500u);
  // Having a kernel footprint in some minutes but not others makes the source mixed.
  EXPECT_EQ(byName.at("Mixed")->maxFootprintSource, FootprintSource::mixed);
  EXPECT_EQ(byName.at("Processes")->maxFootprintSource, FootprintSource::processes);
  // With no kernel footprint at all, the source falls back to processes and no average is given.
  EXPECT_FALSE(byName.at("Processes")->averageFootprintBytes.has_value());
}

TEST(UsageReportTest, BadArgumentsAreRefusedBeforeReading) {
  TempDir dir;
  StoreReader reader(richDatabase(dir));
  struct Case {
    int64_t since, until, limit;
    const char* message;
  };
  // The cases cover since equal to until, a negative since, since after until, and a negative
  // limit. Each is refused with StoreError::InvalidArgument and the exact message shown.
  for (const Case& c : {Case{10, 10, 1, "invalid argument: the period needs 0 <= since < until"},
                        Case{-1, 10, 1, "invalid argument: the period needs 0 <= since < until"},
                        Case{20, 10, 1, "invalid argument: the period needs 0 <= since < until"},
                        Case{0, 10, -1, "invalid argument: limit must not be negative"}}) {
    try {
      reader.usageReport(c.since, c.until, c.limit);
      ADD_FAILURE() << "accepted " << c.since << " " << c.until << " " << c.limit;
    } catch (const StoreError& error) {
      EXPECT_TRUE(error.is<StoreError::InvalidArgument>());
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // After close, even valid arguments raise a StoreError.
  reader.close();
  EXPECT_THROW(reader.usageReport(0, 10, 1), StoreError);
}



TEST(UsageReportTest, EqualFiguresOrderByCanonicalNames) {
  TempDir dir;
  const std::string path = (dir / "canonical.sqlite").string();
  // "Éclair" written decomposed sorts after "Fig" once composed (U+00C9 > "F").
  IntervalRecord record = minute(h0 + 60);
  record.processes = {process(1, "E\u0301clair", app("E\u0301clair"), 1, 2), process(2, "Fig", app("Fig"), 1, 2)};
  write(path, {record});
  StoreReader reader(path);
  const UsageReport report = reader.usageReport(h0, h0 + 3600, 10);
  ASSERT_EQ(report.groups.size(), 2u);
  // Both apps have equal figures, so the name decides. Compared uncomposed, "E" would sort before
  // "F"; Fig coming first shows that names are compared after composition.
  EXPECT_EQ(report.groups[0].name, "Fig");
  ASSERT_EQ(report.processes.size(), 2u);
  EXPECT_EQ(report.processes[0].name, "Fig");
}

}  // namespace usage_report_test
