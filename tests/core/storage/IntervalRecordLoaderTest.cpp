/*
 * Builds small SQLite stores at given schema versions and checks what loadIntervalRecords rebuilds
 * from them. databaseAt writes the same three samples, names and process rows at every version;
 * each test may then add version-specific rows before loading. Loads take a half-open period
 * (from, to] and return samples in timestamp order with their process, app and report rows
 * attached. Older versions must load without touching tables they lack, and the fields those
 * tables would fill stay empty.
 */
#include "core/storage/IntervalRecordLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using IntervalRecordLoader::loadIntervalRecords;
using testing_support::TempDir;

namespace interval_record_loader_test {

// Only the columns every tested version shares, so one insert works at versions 1, 3 and 9.
constexpr const char* sampleColumns =
    "INSERT INTO sample (ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes, "
    "mem_compressed_bytes, swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, "
    "quiet_energy_j, unreadable_procs) VALUES ";

// The file is named after the version (v1.sqlite, v9.sqlite) so each test's store gets its own
// path inside the temporary folder.
std::shared_ptr<Connection> databaseAt(const TempDir& dir, int64_t version) {
  auto connection = openWritable((dir / ("v" + std::to_string(version) + ".sqlite")).string());
  buildAtVersion(*connection, version);
  // Three samples at 60, 120 and 180 s: the first has a battery reading and negative memory;
  // process rows give 60 two processes, 120 one and 180 none.
  connection->execute(std::string(sampleColumns) +
                      "(60, 60.0, 10.0, 1, 50.0, 1, 3.5, -5, 7, 9, 2, 1, 4, 0.5, 0.25, 1),"
                      "(120, 60.0, 20.0, NULL, NULL, NULL, NULL, 100, 0, 0, 1, 0, 0, 0.0, 0.0, 0),"
                      "(180, 60.0, 30.0, NULL, NULL, NULL, NULL, 100, 0, 0, 1, 0, 0, 0.0, 0.0, 0);"
                      "INSERT INTO process_name (id, name) VALUES (1, 'Mail'), (2, 'kernel_task');"
                      "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, "
                      "disk_written_bytes) VALUES (60, 9, 1, 1.5, 0.5, -1, 4096), (60, 0, 2, 2.0, 1.0, 10, 0),"
                      "(120, 9, 1, 1.0, 0.0, 1, 1);");
  return connection;
}

// At version 1, no group, sleep-blocker or diagnostic-report table may be queried, and the fields
// they would fill come back empty rather than empty lists.
TEST(IntervalRecordLoader, AVersionOneFileHasNoGroupsAndRunsNoGroupQueries) {
  TempDir dir;
  auto connection = databaseAt(dir, 1);
  std::vector<std::string> statements;
  // SQLITE_TRACE_STMT hands the callback each statement's SQL text as it starts; the vector is
  // passed as its context.
  sqlite3_trace_v2(
      connection->handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void*, void* text) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(static_cast<const char*>(text));
        return 0;
      },
      &statements);
  const auto records = loadIntervalRecords(*connection, 0, 1000);
  // Tracing stops before the checks, since the vector is destroyed before the connection and must
  // not receive later statements.
  sqlite3_trace_v2(connection->handle(), 0, nullptr, nullptr);
  for (const std::string& sql : statements) {
    EXPECT_EQ(sql.find("group"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("sleep_blocker"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("diagnostic_report"), std::string::npos) << sql;
  }
  ASSERT_EQ(records.size(), 3u);
  const IntervalRecord& first = records[0];
  // The stored 1 values for on_battery and charging read back as true.
  EXPECT_EQ(first.system.battery, (BatteryState{50.0, true, true, 3.5}));
  // The stored used memory of -5 reads back as 0.
  EXPECT_EQ(first.system.memory, (MemoryState{0, 7, 9, 2}));
  EXPECT_EQ(first.quiet, (QuietProcesses{4, 0.5, 0.25}));
  EXPECT_EQ(first.unreadableProcessCount, 1);
  // At 60 the kernel_task row (pid 0) comes before Mail, and Mail's footprint of -1 reads back as
  // 0.
  ASSERT_EQ(first.processes.size(), 2u);
  EXPECT_EQ(first.processes[0].pid, 0);
  EXPECT_EQ(first.processes[1].name, "Mail");
  EXPECT_EQ(first.processes[1].footprintBytes, 0u);
  EXPECT_EQ(first.processes[1].group, std::nullopt);
  EXPECT_EQ(first.groupTotals, std::nullopt);
  EXPECT_EQ(first.power, std::nullopt);
  EXPECT_EQ(first.diagnosticReports, std::nullopt);
  EXPECT_EQ(records[1].system.battery, std::nullopt);
  EXPECT_TRUE(records[2].processes.empty());
}

// Version 3 stores app groups but not their owners, so each loads with GroupOwner::user and no
// owner detail.
TEST(IntervalRecordLoader, AVersionThreeFileHasAppTotalsWithoutOwners) {
  TempDir dir;
  auto connection = databaseAt(dir, 3);
  connection->execute(
      "INSERT INTO process_group (id, name, bundle_id) VALUES (5, 'Mail', 'com.apple.mail'), (6, 'Zed', NULL);"
      "UPDATE process_usage SET group_id = 5 WHERE pid = 9;"
      "UPDATE sample SET quiet_groups = 3, quiet_groups_cpu_s = 1.0, quiet_groups_energy_j = 2.0 WHERE ts = 60;"
      "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, "
      "tasks_started) VALUES (60, 6, 1.0, 1.0, NULL, NULL, 0, 0), (60, 5, 2.0, 2.0, 0.5, NULL, -3, 4),"
      "(120, 5, 9.0, 9.0, NULL, NULL, 0, 0);");
  const auto records = loadIntervalRecords(*connection, 0, 1000);
  ASSERT_EQ(records.size(), 3u);
  const ProcessGroup mail("Mail", "com.apple.mail", GroupOwner::user, std::nullopt);
  EXPECT_EQ(records[0].processes[1].group, mail);
  ASSERT_TRUE(records[0].groupTotals.has_value());
  const GroupTotals& totals = *records[0].groupTotals;
  EXPECT_EQ(totals.quiet, (QuietGroups{3, 1.0, 2.0, std::nullopt, std::nullopt}));
  EXPECT_EQ(totals.quietSystem, std::nullopt);
  ASSERT_EQ(totals.groups.size(), 2u);
  // Mail's stored disk writes of -3 read back as 0, and it comes before Zed.
  EXPECT_EQ(totals.groups[0], (GroupRecord{mail, 2.0, 2.0, 0.5, std::nullopt, 0, 4, std::nullopt}));
  EXPECT_EQ(totals.groups[1].group.name, "Zed");
  // A sample stored without app totals drops its group rows.
  EXPECT_EQ(records[1].groupTotals, std::nullopt);
  EXPECT_EQ(records[0].power, std::nullopt);
  EXPECT_EQ(records[0].diagnosticReports, std::nullopt);
  EXPECT_EQ(records[0].systemPowerWatts, std::nullopt);
}

TEST(IntervalRecordLoader, ReportsAttachOnlyToCheckedSamplesAndKnownKinds) {
  TempDir dir;
  auto connection = databaseAt(dir, 9);
  // Check constraints are switched off so rows with an unknown kind ('meltdown') or origin
  // ('moon') can be stored; the loader must skip them.
  connection->execute(
      "UPDATE sample SET diagnostic_reports_checked = 1 WHERE ts = 60;"
      "INSERT INTO diagnostic_report (ts, name_id, kind, origin, simulator_device, coalition, reports, "
      "first_report_at, last_report_at) VALUES (60, 1, 'hang', 'mac', NULL, NULL, 1, 10, 10),"
      "(60, 1, 'crash', 'simulator', 'ABC', 'c', 2, 5, 30), (120, 1, 'crash', 'mac', NULL, NULL, 1, 1, 1);"
      "PRAGMA ignore_check_constraints = ON;"
      "INSERT INTO diagnostic_report (ts, name_id, kind, origin, reports, first_report_at, last_report_at) "
      "VALUES (60, 2, 'meltdown', 'mac', 1, 1, 1), (60, 2, 'crash', 'moon', 1, 1, 1);");
  const auto records = loadIntervalRecords(*connection, 0, 1000);
  ASSERT_EQ(records.size(), 3u);
  ASSERT_TRUE(records[0].diagnosticReports.has_value());
  // Only sample 60's two known rows are attached, the crash before the hang.
  EXPECT_EQ(*records[0].diagnosticReports,
            (std::vector<DiagnosticReportCount>{
                {"Mail", DiagnosticReportKind::crash, DiagnosticReportOrigin::simulator, "ABC", "c", 2, 5, 30},
                {"Mail", DiagnosticReportKind::hang, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, 1, 10,
                 10}}));
  // Stored with the flag NULL: no report list, and its rows are not attached.
  EXPECT_EQ(records[1].diagnosticReports, std::nullopt);
}

// (119, 120] holds only sample 120, (120, 179] holds none, and (60, 180] leaves out 60.
TEST(IntervalRecordLoader, ThePeriodIsOpenBelowAndClosedAbove) {
  TempDir dir;
  auto connection = databaseAt(dir, 9);
  const auto one = loadIntervalRecords(*connection, 119, 120);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].timestamp, 120);
  EXPECT_EQ(one[0].processes.size(), 1u);
  EXPECT_TRUE(loadIntervalRecords(*connection, 120, 179).empty());
  const auto two = loadIntervalRecords(*connection, 60, 180);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].timestamp, 120);
}

// With no schema at all, the load throws StoreError instead of returning an empty list.
TEST(IntervalRecordLoader, AFileWithoutTablesFails) {
  TempDir dir;
  auto connection = openWritable((dir / "empty.sqlite").string());
  EXPECT_THROW(loadIntervalRecords(*connection, 0, 10), StoreError);
}

}  // namespace interval_record_loader_test
