/*
 * Tests the readers that walk stored collector rows (samples, process usage, group usage, sleep
 * blockers) and load the name, group and device lookups from databases built at each schema
 * version. databaseAt builds a file at a given version and fills in two samples, at ts 60 and 120,
 * plus whatever rows and columns that version has tables for. collect turns a walker's callback
 * stream into a vector so whole rows can be compared. The tests check several things: older files
 * read with empty maps and nullopt fields, values outside their checked ranges are read and not
 * rejected, and a span excludes `since` but includes `until`, in ascending order. They also check
 * that exceptions from the callback stop the walk and reach the caller, and that SQLite failures
 * arrive as StoreError. MaintenanceProgress loading and its JSON form are tested too.
 */
#include "core/storage/StoredRowReaders.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/storage/CollectorSchema.h"
#include "core/storage/MaintenanceProgress.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using namespace StoredRowReaders;
using testing_support::TempDir;

namespace stored_row_readers_test {

// A database at `version` with two samples (ts 60 and 120) and their rows, as
// far as that version has tables for them.
std::shared_ptr<Connection> databaseAt(const TempDir& dir, int64_t version) {
  // The file is named by its version, so databases of different versions can share one directory.
  auto connection = openWritable((dir / ("v" + std::to_string(version) + ".sqlite")).string());
  buildAtVersion(*connection, version);
  // The second process row's pid, 4294967301, is 2^32 + 5 and so wider than 32 bits; the sample at
  // 120 stores NULL battery fields so that optional reads are covered.
  connection->execute(R"sql(
    INSERT INTO process_name (id, name) VALUES (1, 'mds'), (2, 'Mail');
    INSERT INTO sample (ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes,
                        mem_compressed_bytes, swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs,
                        quiet_cpu_s, quiet_energy_j, unreadable_procs)
      VALUES (60, 59.5, 12.5, 1, 80.0, 0, 4.5, 1000, 10, 20, 2, 1, 3, 0.5, 0.25, 0),
             (120, 60.0, 3.0, NULL, NULL, NULL, NULL, 2000, 10, 30, 1, 0, 3, 0.5, 0.25, 0);
    INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes)
      VALUES (60, 42, 1, 1.5, 2.5, 4096, 512), (120, 4294967301, 2, 1.0, 1.0, 1, 2);
  )sql");
  // Only the ts 60 process row gets group 7, so the ts 120 row stays without a group; group 8 has
  // no bundle id.
  if (version >= 2) {
    connection->execute(
        "INSERT INTO process_group (id, name, bundle_id) VALUES (7, 'Mail', 'com.apple.mail'), (8, 'Xcode', NULL);"
        "UPDATE process_usage SET group_id = 7 WHERE ts = 60");
  }
  // quiet_groups_gpu_s is left NULL here, so the reader must give nullopt for it while the
  // neighbouring fields are set.
  if (version >= 3) {
    connection->execute(
        "UPDATE sample SET quiet_groups = 4, quiet_groups_cpu_s = 1.25, quiet_groups_energy_j = 2.5, "
        "quiet_groups_gpu_s = NULL, quiet_groups_gpu_energy_j = 0.75 WHERE ts = 60;"
        "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, "
        "tasks_started) VALUES (60, 7, 3.0, 4.0, 0.5, NULL, 100, 2)");
  }
  if (version >= 4) {
    // sleep_blocker is filled by position, so this relies on the table's column order.
    connection->execute(
        "UPDATE sample SET asleep_s = 5.0, display_on = 1, user_idle_s = 400.0 WHERE ts = 60;"
        "INSERT INTO sleep_blocker VALUES (60, 7, 'display', 30.0, 3, 90.0)");
  }
  if (version >= 5) {
    connection->execute("UPDATE sample SET diagnostic_reports_checked = 1 WHERE ts = 60");
  }
  if (version >= 7) {
    connection->execute("UPDATE group_usage SET footprint_bytes = 8192");
  }
  // quiet_system_cpu_s and quiet_system_gpu_energy_j are left NULL; the version 8 test expects the
  // first to read as 0.0 and the second as nullopt.
  if (version >= 8) {
    connection->execute(
        "UPDATE process_group SET owner = 'system' WHERE id = 8;"
        "UPDATE sample SET quiet_system_groups = 2, quiet_system_cpu_s = NULL, quiet_system_energy_j = 1.0, "
        "quiet_system_gpu_s = 0.25, quiet_system_gpu_energy_j = NULL, system_power_w = 11.5, "
        "gpu_utilization_pct = 40.0 WHERE ts = 60");
  }
  return connection;
}

// Matches the shape of every forEach*Row reader: connection, lower bound, upper bound, then a
// callback per row.
template <typename Row>
using Walker = void (*)(Connection&, int64_t, int64_t, const std::function<void(const Row&)>&);

template <typename Row>
std::vector<Row> collect(Walker<Row> walker, Connection& connection, int64_t since = 0, int64_t until = 1000) {
  std::vector<Row> rows;
  walker(connection, since, until, [&](const Row& row) { rows.push_back(row); });
  return rows;
}

// Version 1 has no group, blocker or device tables, so those readers must give empty results and
// not fail.
TEST(StoredRowReadersTest, VersionOneReadsWithPlaceholders) {
  TempDir dir;
  const auto connection = databaseAt(dir, 1);
  EXPECT_EQ(loadProcessNames(*connection), (std::unordered_map<int64_t, std::string>{{1, "mds"}, {2, "Mail"}}));
  EXPECT_TRUE(loadProcessGroups(*connection).empty());
  EXPECT_TRUE(loadSimulatorDevices(*connection).empty());
  EXPECT_TRUE(loadNonUserGroupIDs(*connection).empty());
  EXPECT_TRUE(collect<GroupUsageRow>(forEachGroupUsageRow, *connection).empty());
  EXPECT_TRUE(collect<BlockerRow>(forEachSleepBlockerRow, *connection).empty());

  const auto processes = collect<ProcessUsageRow>(forEachProcessUsageRow, *connection);
  ASSERT_EQ(processes.size(), 2u);
  // Version 1 has no group_id column, so groupID stays nullopt even for the ts 60 row.
  EXPECT_EQ(processes[0], (ProcessUsageRow{60, 1, std::nullopt, 42, 1.5, 2.5, 4096, 512}));
  EXPECT_EQ(processes[1].groupID, std::nullopt);
  EXPECT_EQ(processes[1].pid, 5) << "the low 32 bits of 2^32 + 5";

  const auto samples = collect<SampleRow>(forEachSampleRow, *connection);
  ASSERT_EQ(samples.size(), 2u);
  // Fields left unset must equal what the reader gives for columns that version 1 lacks or that
  // are not read.
  SampleRow expected;
  expected.timestamp = 60;
  expected.intervalSeconds = 59.5;
  expected.cpuPercent = 12.5;
  expected.onBattery = true;
  expected.batteryPercent = 80.0;
  expected.dischargeWatts = 4.5;
  expected.memoryPressureLevel = 2;
  expected.swapUsedBytes = 20;
  expected.memUsedBytes = 1000;
  expected.thermalState = 1;
  expected.quietCpuSeconds = 0.5;
  expected.quietEnergyJoules = 0.25;
  EXPECT_EQ(samples[0], expected);
  EXPECT_FALSE(samples[0].diagnosticReportsChecked);
  EXPECT_EQ(samples[1].onBattery, std::nullopt);

  // A version 1 file has no progress row to read, so load gives the default value.
  EXPECT_EQ(MaintenanceProgress::load(*connection), MaintenanceProgress{});
}

TEST(StoredRowReadersTest, VersionEightHasOwnersButNoDevices) {
  TempDir dir;
  const auto connection = databaseAt(dir, 8);
  const auto groups = loadProcessGroups(*connection);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.at(7).name, "Mail");
  EXPECT_EQ(groups.at(7).bundleID, "com.apple.mail");
  // Group 7 has no owner stored and reads as user; group 8 was set to 'system' at version 8.
  EXPECT_EQ(groups.at(7).owner, GroupOwner::user);
  EXPECT_EQ(groups.at(8).owner, GroupOwner::system);
  EXPECT_EQ(groups.at(8).bundleID, std::nullopt);
  EXPECT_FALSE(groups.at(7).device || groups.at(8).device);
  EXPECT_EQ(loadNonUserGroupIDs(*connection), (std::unordered_set<int64_t>{8}));
  EXPECT_TRUE(loadSimulatorDevices(*connection).empty());

  const auto samples = collect<SampleRow>(forEachSampleRow, *connection);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].quietGroups, (QuietGroups{4, 1.25, 2.5, std::nullopt, 0.75}));
  // The stored NULL CPU seconds read as 0.0, while the NULL GPU energy stays nullopt.
  EXPECT_EQ(samples[0].quietSystem, (QuietGroups{2, 0.0, 1.0, 0.25, std::nullopt}));
  EXPECT_EQ(samples[0].asleepSeconds, 5.0);
  EXPECT_EQ(samples[0].displayOn, true);
  EXPECT_EQ(samples[0].userIdleSeconds, 400.0);
  EXPECT_TRUE(samples[0].diagnosticReportsChecked);
  EXPECT_EQ(samples[0].systemPowerWatts, 11.5);
  EXPECT_EQ(samples[0].gpuUtilizationPercent, 40.0);
  // The ts 120 sample never had its quiet or system columns set, so these fields read as absent
  // and not as zeros.
  EXPECT_EQ(samples[1].quietGroups, std::nullopt);
  EXPECT_EQ(samples[1].quietSystem, std::nullopt);
  EXPECT_EQ(samples[1].systemPowerWatts, std::nullopt);

  // footprint_bytes 8192 comes from the version 7 update; the NULL gpu_energy_j stays nullopt.
  EXPECT_EQ(collect<GroupUsageRow>(forEachGroupUsageRow, *connection),
            (std::vector<GroupUsageRow>{{60, 7, 3.0, 4.0, 0.5, std::nullopt, 100, 2, 8192}}));
  // Stored as held_s, oldest_age_s, assertions.
  EXPECT_EQ(collect<BlockerRow>(forEachSleepBlockerRow, *connection),
            (std::vector<BlockerRow>{{60, 7, "display", 30.0, 3, 90.0}}));
  EXPECT_EQ(collect<ProcessUsageRow>(forEachProcessUsageRow, *connection)[0].groupID, 7);
}

TEST(StoredRowReadersTest, VersionNineGroupsCarryTheirDevices) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  connection->execute(R"sql(
    INSERT INTO simulator_device VALUES ('abcd-12', 'iPhone 15', 'iPhone15,4', 'iOS 17.2', 100);
    INSERT INTO process_group (id, name, device_id) VALUES (20, 'iPhone 15', 'abcd-12');
    INSERT INTO process_group (id, name, device_id) VALUES (21, 'Unknown device', 'ffff-0');
  )sql");
  const auto groups = loadProcessGroups(*connection);
  // The UDID is stored in lower case but read back in upper case.
  EXPECT_EQ(groups.at(20).device, SimulatorDevice("ABCD-12", "iPhone 15", "iPhone15,4", "iOS 17.2"));
  // No stored device row: the device is known by its UDID alone.
  EXPECT_EQ(groups.at(21).device, SimulatorDevice("FFFF-0", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(groups.at(7).device.has_value());

  // Only stored device rows are listed, so the device that group 21 refers to without a row is
  // absent, and the map is keyed by the upper-cased UDID.
  const auto devices = loadSimulatorDevices(*connection);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices.at("ABCD-12").udid, "ABCD-12");
  EXPECT_EQ(devices.at("ABCD-12").runtime, "iOS 17.2");

  EXPECT_EQ(collect<GroupUsageRow>(forEachGroupUsageRow, *connection)[0].footprintBytes, 8192.0);
}

// Maps each row through `reduce`, keeping the input order.
template <typename Row, typename Reduce>
std::vector<Row> reduced(const std::vector<Row>& rows, Reduce reduce) {
  std::vector<Row> result;
  for (const Row& row : rows) {
    result.push_back(reduce(row));
  }
  return result;
}

// The energy readers give the full readers' rows reduced to what energy
// tallies read, in every schema version.
TEST(StoredRowReadersTest, EnergyRowsAreTheFullRowsReducedToTheirEnergy) {
  // Versions 1 and 2 have no group_usage table; 3, 8 and 9 do, with columns added over time.
  for (const int64_t version : {1, 2, 3, 8, 9}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto connection = databaseAt(dir, version);
    if (version >= 3) {
      // A second group row at 120 with a set gpu_energy_j, so the comparison covers both a NULL
      // and a stored value.
      connection->execute(
          "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, "
          "tasks_started) VALUES (120, 8, 1.0, 2.0, 0.25, 0.75, 0, 0)");
    }
    const std::vector<ProcessUsageRow> processes =
        reduced(collect<ProcessUsageRow>(forEachProcessUsageRow, *connection), [](const ProcessUsageRow& row) {
          // The reduced row keeps only timestamp, name, group and energy; every other field stays
          // default-constructed and must match what the energy reader leaves unset.
          ProcessUsageRow energy;
          energy.timestamp = row.timestamp;
          energy.nameID = row.nameID;
          energy.groupID = row.groupID;
          energy.energyJoules = row.energyJoules;
          return energy;
        });
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(collect<ProcessUsageRow>(forEachProcessEnergyRow, *connection), processes);
    // The lower bound 60 is excluded, so only the ts 120 process row is left.
    EXPECT_EQ(collect<ProcessUsageRow>(forEachProcessEnergyRow, *connection, 60, 120), std::vector{processes[1]});

    const std::vector<GroupUsageRow> groups =
        reduced(collect<GroupUsageRow>(forEachGroupUsageRow, *connection), [](const GroupUsageRow& row) {
          GroupUsageRow energy;
          energy.timestamp = row.timestamp;
          energy.groupID = row.groupID;
          energy.energyJoules = row.energyJoules;
          energy.gpuEnergyJoules = row.gpuEnergyJoules;
          return energy;
        });
    EXPECT_EQ(groups.size(), version >= 3 ? 2u : 0u);
    EXPECT_EQ(collect<GroupUsageRow>(forEachGroupEnergyRow, *connection), groups);
  }
}

TEST(StoredRowReadersTest, OutOfRangeStoredValuesAreReadNotRejected) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // ignore_check_constraints lets rows in that the table's checks would refuse: negative byte
  // counts, a diagnostic flag of 2, an on_battery of 5, an unknown owner and a negative pid.
  connection->execute(R"sql(
    PRAGMA ignore_check_constraints = 1;
    INSERT INTO sample (ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes,
                        mem_compressed_bytes, swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs,
                        quiet_cpu_s, quiet_energy_j, unreadable_procs, diagnostic_reports_checked)
      VALUES (180, 60, 1, 0, 1, 0, 1, -5, 0, -1, 1, 0, 0, 0, 0, 0, 2),
             (240, 60, 1, 5, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0);
    INSERT INTO process_group (id, name, owner) VALUES (30, 'Robot', 'robot');
    INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes)
      VALUES (180, -1, 1, 0, 0, 0, 0);
  )sql");
  // The range (120, 240] selects exactly the two inserted samples, at 180 and 240.
  const auto samples = collect<SampleRow>(forEachSampleRow, *connection, 120, 240);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].onBattery, false);
  // The stored -5 and -1 read as 0 in the unsigned byte fields.
  EXPECT_EQ(samples[0].memUsedBytes, 0u);
  EXPECT_EQ(samples[0].swapUsedBytes, 0u);
  EXPECT_FALSE(samples[0].diagnosticReportsChecked) << "only a stored 1 means checked";
  EXPECT_EQ(samples[1].onBattery, true) << "any value but 0 is true";
  // An owner text the reader does not recognise gives GroupOwner::user here, but
  // loadNonUserGroupIDs still counts the group.
  EXPECT_EQ(loadProcessGroups(*connection).at(30).owner, GroupOwner::user);
  EXPECT_EQ(loadNonUserGroupIDs(*connection).count(30), 1u) << "stored with an owner text";
  EXPECT_EQ(collect<ProcessUsageRow>(forEachProcessUsageRow, *connection, 120, 180)[0].pid, -1);
}

TEST(StoredRowReadersTest, SpansAreOpenBelowClosedAboveAndAscending) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  connection->execute(
      "INSERT INTO sample (ts, interval_s, cpu_pct, mem_used_bytes, mem_compressed_bytes, swap_used_bytes, "
      "mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs) "
      "VALUES (30, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0), (90, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0)");
  std::vector<int64_t> seen;
  forEachSampleRow(*connection, 30, 120, [&](const SampleRow& row) { seen.push_back(row.timestamp); });
  // The sample at 30 equals `since` and is left out; the one at 120 equals `until` and is kept,
  // and the rows come in ascending order.
  EXPECT_EQ(seen, (std::vector<int64_t>{60, 90, 120}));
  // Process rows lie at 60 and 120; the range (60, 120] keeps only the one at 120.
  EXPECT_EQ(collect<ProcessUsageRow>(forEachProcessUsageRow, *connection, 60, 120).size(), 1u);
  EXPECT_EQ(collect<GroupUsageRow>(forEachGroupUsageRow, *connection, 59, 60).size(), 1u);
  // The only blocker row is at 60, which equals `since`, so none is read.
  EXPECT_TRUE(collect<BlockerRow>(forEachSleepBlockerRow, *connection, 60, 1000).empty());
}

TEST(StoredRowReadersTest, AThrowingClosureStopsTheWalk) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  connection->execute(
      "INSERT INTO sample (ts, interval_s, cpu_pct, mem_used_bytes, mem_compressed_bytes, swap_used_bytes, "
      "mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs) "
      "VALUES (180, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0)");
  std::vector<int64_t> seen;
  try {
    forEachSampleRow(*connection, 0, 1000, [&](const SampleRow& row) {
      seen.push_back(row.timestamp);
      // Throwing on the second row means the third sample, at 180, must never be reached.
      if (seen.size() == 2) {
        throw std::runtime_error("enough");
      }
    });
    FAIL() << "the closure's error was swallowed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "enough");
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{60, 120}));
}

TEST(StoredRowReadersTest, FailuresAreStoreErrors) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // A table that a version-9 file must have, gone.
  connection->execute("DROP VIEW usage; DROP VIEW app_usage; DROP VIEW app_history; DROP VIEW sample_history; "
                      "DROP TABLE group_usage");
  try {
    collect<GroupUsageRow>(forEachGroupUsageRow, *connection);
    FAIL();
  } catch (const StoreError& error) {
    // Reading a missing table fails while the statement is prepared, giving SQLITE_ERROR wrapped
    // in StoreError.
    EXPECT_EQ(error.sqliteCode(), SQLITE_ERROR) << error.what();
  }
  // After close, each reader must fail with StoreError; MaintenanceProgress::load fails with
  // exactly StoreError::closed().
  connection->close();
  EXPECT_THROW(loadProcessNames(*connection), StoreError);
  try {
    MaintenanceProgress::load(*connection);
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::closed());
  }
}

TEST(MaintenanceProgressTest, LoadsTheProgressRowFromVersionSix) {
  TempDir dir;
  const auto v5 = openWritable((dir / "v5.sqlite").string());
  buildAtVersion(*v5, 5);
  // Version 5 has no progress table, and load gives zeros and no maintenance time.
  EXPECT_EQ(MaintenanceProgress::load(*v5), (MaintenanceProgress{0, 0, std::nullopt}));

  const auto v9 = openWritable((dir / "v9.sqlite").string());
  CollectorSchema::migrate(*v9, "v9");
  // A freshly migrated file reads as zeros, the same as a file without the table.
  EXPECT_EQ(MaintenanceProgress::load(*v9), (MaintenanceProgress{0, 0, std::nullopt}));
  v9->execute(
      "UPDATE rollup_progress SET minutes_rolled_through = 3600, hours_rolled_through = 1800, maintained_at = 4000");
  EXPECT_EQ(MaintenanceProgress::load(*v9), (MaintenanceProgress{3600, 1800, 4000}));
  // With the row deleted, load falls back to the default value.
  v9->execute("DELETE FROM rollup_progress");
  EXPECT_EQ(MaintenanceProgress::load(*v9), MaintenanceProgress{});
}

// ordered_json keeps the key order, and maintainedAt is left out when it is nullopt; a missing
// maintainedAt parses back as nullopt.
TEST(MaintenanceProgressTest, JSONForm) {
  EXPECT_EQ(nlohmann::ordered_json(MaintenanceProgress{3600, 1800, 4000}).dump(),
            R"({"minutesRolledThrough":3600,"hoursRolledThrough":1800,"maintainedAt":4000})");
  EXPECT_EQ(nlohmann::ordered_json(MaintenanceProgress{1, 2, std::nullopt}).dump(),
            R"({"minutesRolledThrough":1,"hoursRolledThrough":2})");
  const MaintenanceProgress original{5, 6, 7};
  EXPECT_EQ(nlohmann::json(original).get<MaintenanceProgress>(), original);
  EXPECT_EQ(nlohmann::json::parse(R"({"minutesRolledThrough":1,"hoursRolledThrough":2})").get<MaintenanceProgress>(),
            (MaintenanceProgress{1, 2, std::nullopt}));
}

}  // namespace stored_row_readers_test
