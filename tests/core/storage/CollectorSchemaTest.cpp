/*
 * Tests CollectorSchema's migration of the collector database. A fresh file runs every step to
 * version 9 and must match a stored schema dump, and each older layout built by the fixtures must
 * reach the same schema with its rows kept. Foreign or too-new files must be refused without a
 * byte changing. migrate returns the versions it applied, and user_version records the last
 * completed step, so a failing step leaves the previous version for a later run to resume from.
 * Further cases cover a closed connection, a competing write lock, step 9's merging of renamed
 * groups and the cascade from a deleted sample.
 */
#include "core/storage/CollectorSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/storage/Statement.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace collector_schema_test {

// Lists the versions from first up to the supported version inclusive, which is what migrate
// should report for a file at first - 1; a first beyond the supported version gives an empty list.
std::vector<int64_t> versionsFrom(int64_t first) {
  std::vector<int64_t> versions;
  for (int64_t version = first; version <= CollectorSchema::supportedSchemaVersion; ++version) {
    versions.push_back(version);
  }
  return versions;
}

// One minute's rows as a program at `version` wrote them: only the columns
// that version had.
void insertMinuteRows(Connection& connection, int64_t version, int64_t ts) {
  // INSERT OR IGNORE lets this run twice on one file, with both minutes sharing name id 1.
  connection.execute("INSERT OR IGNORE INTO process_name (id, name) VALUES (1, 'mds')");
  connection.execute(
      "INSERT INTO sample (ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes, "
      "mem_compressed_bytes, swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, "
      "quiet_energy_j, unreadable_procs) VALUES (" +
      std::to_string(ts) + ", 60.0, 12.5, 1, 80.0, 0, 4.5, 1000, 10, 20, 1, 0, 3, 0.5, 0.25, 0)");
  connection.execute(
      "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes) VALUES (" +
      std::to_string(ts) + ", 42, 1, 1.5, 2.5, 4096, 512)");
  // Group tables exist from version 3 and sleep blockers from version 4, so older layouts get only
  // the sample and process rows.
  if (version >= 3) {
    connection.execute("INSERT OR IGNORE INTO process_group (id, name, bundle_id) VALUES (1, 'Mail', 'com.apple.mail')");
    connection.execute(
        "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, "
        "tasks_started) VALUES (" +
        std::to_string(ts) + ", 1, 3.0, 4.0, NULL, NULL, 100, 2)");
  }
  if (version >= 4) {
    // The values have no column list, so they rely on sleep_blocker having these six columns at
    // every version it is built at.
    connection.execute("INSERT INTO sleep_blocker VALUES (" + std::to_string(ts) + ", 1, 'system', 30.0, 1, 90.0)");
  }
}

TEST(CollectorSchemaTest, NewFileGetsEveryStepAndTheExactSchema) {
  TempDir dir;
  const auto connection = openWritable((dir / "new.sqlite").string());
  EXPECT_EQ(CollectorSchema::migrate(*connection, "new.sqlite"), versionsFrom(1));
  EXPECT_EQ(queryInt(*connection, "PRAGMA user_version"), 9);
  EXPECT_EQ(queryInt(*connection, "PRAGMA application_id"), 1364017988);
  EXPECT_EQ(queryText(*connection,
                      "SELECT id || ',' || minutes_rolled_through || ',' || hours_rolled_through || ',' || "
                      "ifnull(maintained_at, 'NULL') FROM rollup_progress"),
            "1,0,0,NULL");
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM rollup_progress"), 1);
  EXPECT_EQ(schemaDump(*connection), readFile(fixturePath("storage/collector-schema-v9.sql")));

  // A current file: nothing to apply, and the transaction still ends.
  EXPECT_TRUE(CollectorSchema::migrate(*connection, "new.sqlite").empty());
  EXPECT_NE(sqlite3_get_autocommit(connection->handle()), 0);
}

// Each pass builds a layout at one version and writes two minutes, at ts 1000 and 1060. It turns
// foreign keys on as a writer would, then checks that the upgrade reports only the later steps,
// for example versions 4 through 9 from version 3.
TEST(CollectorSchemaTest, EveryOlderVersionReachesNineWithItsRowsKept) {
  const std::string golden = readFile(fixturePath("storage/collector-schema-v9.sql"));
  for (int64_t version = 1; version <= 8; ++version) {
    SCOPED_TRACE("from version " + std::to_string(version));
    TempDir dir;
    const std::string path = (dir / "old.sqlite").string();
    const auto connection = openWritable(path);
    buildAtVersion(*connection, version);
    insertMinuteRows(*connection, version, 1000);
    insertMinuteRows(*connection, version, 1060);
    connection->execute("PRAGMA foreign_keys = ON");

    EXPECT_EQ(CollectorSchema::migrate(*connection, path), versionsFrom(version + 1));
    EXPECT_EQ(schemaDump(*connection), golden);
    EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM sample"), 2);
    EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM usage"), 2);
    // The row at 1060 still reaches its process name through the upgraded tables.
    EXPECT_EQ(queryText(*connection, "SELECT name FROM usage WHERE ts = 1060"), "mds");
    // Columns added after the row was written stay NULL.
    EXPECT_EQ(queryInt(*connection,
                       "SELECT count(*) FROM sample WHERE system_power_w IS NULL AND gpu_utilization_pct IS NULL "
                       "AND quiet_system_groups IS NULL"),
              2);
    // Files older than version 3 had no group rows to keep, so the expected counts depend on the
    // starting version, and the group footprints added later stay NULL.
    EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM group_usage"), version >= 3 ? 2 : 0);
    EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM group_usage WHERE footprint_bytes IS NULL"),
              version >= 3 ? 2 : 0);
    EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM sleep_blocker_usage"), version >= 4 ? 2 : 0);
    // Only files starting below version 5 are required to show NULL in this column.
    if (version < 5) {
      EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM sample WHERE diagnostic_reports_checked IS NULL"), 2);
    }
  }
}

// Each case builds a file some other way, and then both verifiedSchemaVersion and migrate must
// throw. The file's bytes must be unchanged and no -wal file may appear. The cases are a too-new
// version, a negative version, another program's tables, a version without the application id, the
// id at version 0, another id, and plain text.
TEST(CollectorSchemaTest, ForeignFilesAreRefusedAndLeftUnchanged) {
  struct Case {
    std::string name;
    std::string setupSQL;  // run on a fresh SQLite file; empty for a text file
    std::string text;
    StoreError expected;
  };
  const std::vector<Case> cases = {
      {"newer", "PRAGMA application_id = 1364017988; PRAGMA user_version = 10; CREATE TABLE t (x)", "",
       StoreError::unsupportedSchemaVersion(10, 9)},
      {"negative", "PRAGMA application_id = 1364017988; PRAGMA user_version = -1; CREATE TABLE t (x)", "",
       StoreError::notAQuillmereDatabase("")},
      {"other program", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'x')",
       "", StoreError::notAQuillmereDatabase("")},
      {"version without identity", "PRAGMA user_version = 3; CREATE TABLE t (x)", "",
       StoreError::notAQuillmereDatabase("")},
      {"identity at version 0", "PRAGMA application_id = 1364017988", "", StoreError::notAQuillmereDatabase("")},
      {"other identity", "PRAGMA application_id = 7; PRAGMA user_version = 2", "",
       StoreError::notAQuillmereDatabase("")},
      {"text", "", "just some words, long enough to fill a header and more than that ........\n",
       StoreError::notAQuillmereDatabase("")},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TempDir dir;
    const std::string path = (dir / "file.db").string();
    if (testCase.setupSQL.empty()) {
      writeFile(path, testCase.text);
    } else {
      openWritable(path)->execute(testCase.setupSQL);
    }
    const std::string before = readFile(path);
    // The table builds path errors with an empty path, and they are filled in with the real path
    // here because the message names the file.
    StoreError expected = testCase.expected;
    if (expected.is<StoreError::NotAQuillmereDatabase>()) {
      expected = StoreError::notAQuillmereDatabase(path);
    }
    {
      // The file is opened read-write, so an unchanged file shows the refusal came before any
      // write, not that writes were impossible.
      const auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
      try {
        CollectorSchema::verifiedSchemaVersion(*connection, path);
        ADD_FAILURE() << "accepted";
      } catch (const StoreError& error) {
        EXPECT_EQ(error, expected) << error.what();
      }
      try {
        CollectorSchema::migrate(*connection, path);
        ADD_FAILURE() << "migrated";
      } catch (const StoreError& error) {
        // migrate must fail with the same kind of error as expected. SQLite errors are matched
        // only on the low byte of their code, which must be 26, SQLite's not-a-database code.
        EXPECT_EQ(error.as<StoreError::Sqlite>() != nullptr, expected.as<StoreError::Sqlite>() != nullptr);
        if (expected.as<StoreError::Sqlite>() == nullptr) {
          EXPECT_EQ(error, expected) << error.what();
        } else {
          EXPECT_EQ(error.sqliteCode() & 0xFF, 26) << error.what();
        }
      }
    }
    // The bytes are compared after the inner scope has released the connection.
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  }
}

TEST(CollectorSchemaTest, RefusalMessages) {
  EXPECT_STREQ(StoreError::unsupportedSchemaVersion(10, 9).what(),
               "database schema version 10 is newer than the supported version 9");
  EXPECT_STREQ(StoreError::notAQuillmereDatabase("/tmp/x.db").what(), "/tmp/x.db is not a Quillmere database");
}

// Each completed step is committed on its own. After step 7 fails, the file stays at version 6
// with step 6's rows in place and no footprint_bytes column from later steps.
TEST(CollectorSchemaTest, FailingStepLeavesTheLastCompletedVersion) {
  TempDir dir;
  const std::string path = (dir / "partial.sqlite").string();
  {
    const auto connection = openWritable(path);
    // A temporary view of the same name is what step 7's DROP VIEW removes,
    // so its CREATE VIEW then meets the stored one and fails.
    connection->execute("CREATE TEMP VIEW app_usage AS SELECT 1");
    try {
      CollectorSchema::migrate(*connection, path);
      FAIL() << "step 7 should fail";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.sqliteCode(), SQLITE_ERROR) << error.what();
    }
    EXPECT_EQ(queryInt(*connection, "PRAGMA user_version"), 6);
    EXPECT_NE(sqlite3_get_autocommit(connection->handle()), 0) << "the failed step was not rolled back";
  }
  // The temporary view goes away with the first connection, so the reopened file resumes at step 7
  // and finishes.
  const auto reopened = openWritable(path);
  EXPECT_EQ(queryInt(*reopened, "PRAGMA user_version"), 6);
  EXPECT_EQ(queryInt(*reopened, "SELECT count(*) FROM rollup_progress"), 1);
  EXPECT_EQ(queryInt(*reopened, "SELECT count(*) FROM pragma_table_info('group_usage') WHERE name = 'footprint_bytes'"),
            0);
  EXPECT_EQ(CollectorSchema::migrate(*reopened, path), (std::vector<int64_t>{7, 8, 9}));
}

// A closed connection fails with closed before any SQL runs. A file whose write lock is held
// elsewhere fails with a busy code. Once the holder rolls back, the same waiting connection
// applies all nine steps.
TEST(CollectorSchemaTest, ClosedConnectionAndBusyBegin) {
  TempDir dir;
  const std::string path = (dir / "closed.sqlite").string();
  const auto connection = openWritable(path);
  connection->close();
  try {
    CollectorSchema::migrate(*connection, path);
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::closed());
  }

  // Another connection holds the write lock: BEGIN IMMEDIATE fails as busy.
  const auto holder = openWritable(path);
  holder->execute("BEGIN IMMEDIATE");
  const auto waiting = openWritable(path);
  try {
    CollectorSchema::migrate(*waiting, path);
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_EQ(error.sqliteCode() & 0xFF, SQLITE_BUSY) << error.what();
  }
  holder->execute("ROLLBACK");
  EXPECT_EQ(CollectorSchema::migrate(*waiting, path).size(), 9u);
}

// Before version 9 a renamed app had two groups; step 9 keeps the newest row
// per bundle id and owner and moves the older one's history to it.
TEST(CollectorSchemaTest, StepNineMergesRenamedGroups) {
  TempDir dir;
  const std::string path = (dir / "merge.sqlite").string();
  const auto connection = openWritable(path);
  buildAtVersion(*connection, 8);
  // Groups 4 and 9 share a bundle id and a NULL owner, so 9, the newer, should absorb 4. Group 5
  // shares the bundle id but has its own owner, and group 6 has no bundle id, so both stay.
  connection->execute(R"sql(
    INSERT INTO process_name (id, name) VALUES (1, 'worker');
    INSERT INTO process_group (id, name, bundle_id, owner) VALUES
      (4, 'Old Name', 'com.example.b', NULL), (9, 'New Name', 'com.example.b', NULL),
      (5, 'Sys', 'com.example.b', 'system'), (6, 'Plain', NULL, NULL);
    INSERT INTO sample (ts, interval_s, cpu_pct, mem_used_bytes, mem_compressed_bytes, swap_used_bytes,
                        mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs)
      VALUES (60, 60, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0), (120, 60, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0);
    INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, group_id)
      VALUES (60, 1, 1, 1.0, 1.0, 10, 10, 4), (60, 2, 1, 1.0, 1.0, 10, 10, 9);
    INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started,
                             footprint_bytes) VALUES
      (60, 4, 1.0, 2.0, NULL, 1.0, 100, 1, 50), (60, 9, 3.0, 4.0, NULL, NULL, 200, 2, 70),
      (120, 4, 5.0, 6.0, 0.5, NULL, 9223372036854775807, 3, NULL), (120, 9, 1.0, 1.0, NULL, NULL, 5, 1, 8),
      (60, 5, 7.0, 7.0, NULL, NULL, 7, 7, 7);
    INSERT INTO sleep_blocker VALUES (60, 4, 'system', 30.0, 2, 100.0), (60, 9, 'system', 20.0, 3, 200.0);
    INSERT INTO sample_hourly (period_start, period_end, samples, first_sample_ts, last_sample_ts, interval_s, cpu_pct,
        on_battery_s, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, mem_pressure_elevated_s,
        thermal_state_max, total_cpu_s, total_energy_j, listed_cpu_s, listed_energy_j, quiet_cpu_s, quiet_energy_j,
        quiet_apps_cpu_s, quiet_apps_energy_j, samples_with_app_totals, samples_with_power, interval_with_power_s,
        asleep_s, samples_with_display, display_off_s, display_on_unattended_s, samples_reports_checked)
      VALUES (0, 3600, 2, 60, 120, 120, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0);
    INSERT INTO app_hourly VALUES (0, 4, 2, 2, 1.0, 1.0, NULL, NULL, 10, NULL, 0.5, 300, 1),
                                  (0, 9, 1, 1, 2.0, 2.0, NULL, 1.5, 20, 4, 0.25, 100, 0);
    INSERT INTO process_hourly VALUES (0, 1, 4, 2, 1.0, 1.0, 10, 30), (0, 1, 9, 1, 2.0, 2.0, 20, 40);
    INSERT INTO sleep_blocker_hourly VALUES (0, 4, 'display', 2, 10.0, 5.0, 1, 50.0, 120);
  )sql");

  // As the store writer migrates: with foreign keys enforced.
  connection->execute("PRAGMA foreign_keys = ON");
  // Only step 9 runs, and the foreign-key check afterwards shows no row still points at the
  // removed group 4.
  EXPECT_EQ(CollectorSchema::migrate(*connection, path), (std::vector<int64_t>{9}));
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(queryText(*connection, "SELECT group_concat(id) FROM (SELECT id FROM process_group ORDER BY id)"),
            "5,6,9");
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM process_usage WHERE group_id = 9"), 2);
  // Minute rows at ts 60 combine by sum: 1 + 3 cpu, 2 + 4 energy, 100 + 200 bytes, 1 + 2 tasks and
  // 50 + 70 footprint. gpu_s stays NULL when both sides are NULL, while gpu_energy_j keeps its one
  // value, 1.0.
  EXPECT_EQ(queryText(*connection,
                      "SELECT cpu_s || '|' || energy_j || '|' || ifnull(gpu_s, 'NULL') || '|' || gpu_energy_j || '|' "
                      "|| disk_written_bytes || '|' || tasks_started || '|' || footprint_bytes "
                      "FROM group_usage WHERE ts = 60 AND group_id = 9"),
            "4.0|6.0|NULL|1.0|300|3|120");
  // A NULL footprint makes the sum NULL; the byte sum stops at the maximum.
  EXPECT_EQ(queryText(*connection,
                      "SELECT gpu_s || '|' || disk_written_bytes || '|' || ifnull(footprint_bytes, 'NULL') "
                      "FROM group_usage WHERE ts = 120 AND group_id = 9"),
            "0.5|9223372036854775807|NULL");
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM group_usage WHERE group_id = 5"), 1);
  // The merged blocker row shows 30.0 held and 200.0 oldest age, the larger of each pair, and 2 +
  // 3 = 5 assertions.
  EXPECT_EQ(queryText(*connection, "SELECT held_s || '|' || assertions || '|' || oldest_age_s FROM sleep_blocker"),
            "30.0|5|200.0");
  // Hourly app rows add 1.0 + 2.0 cpu, 10 + 20 bytes and 0.5 + 0.25 unlisted CPU. They take 300
  // over 100 for the footprint maximum and report 2 samples rather than 3, the same as the hour's
  // own sample count.
  EXPECT_EQ(queryText(*connection,
                      "SELECT samples || '|' || samples_with_app_totals || '|' || cpu_s || '|' || "
                      "ifnull(gpu_s, 'NULL') || '|' || gpu_energy_j || '|' || disk_written_bytes || '|' || "
                      "tasks_started || '|' || unlisted_cpu_s || '|' || footprint_bytes_max || '|' || "
                      "samples_with_app_footprint FROM app_hourly"),
            "2|2|3.0|NULL|1.5|30|4|0.75|300|1");
  // Process rows merge the same way: 2 samples, 1.0 + 2.0 cpu, 10 + 20 bytes and the larger
  // footprint maximum, 40.
  EXPECT_EQ(queryText(*connection,
                      "SELECT samples || '|' || cpu_s || '|' || disk_written_bytes || '|' || footprint_bytes_max "
                      "FROM process_hourly"),
            "2|3.0|30|40");
  EXPECT_EQ(queryText(*connection, "SELECT group_id || '|' || kind FROM sleep_blocker_hourly"), "9|display");
  // The step leaves no temporary table or view behind.
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM sqlite_temp_schema"), 0);

  // The new identity index: one row per owner and identity key.
  EXPECT_THROW(connection->execute("INSERT INTO process_group (name, bundle_id) VALUES ('Other', 'com.example.b')"),
               StoreError);
  // A different owner makes the same bundle id a separate identity, so this insert succeeds.
  connection->execute("INSERT INTO process_group (name, bundle_id, owner) VALUES ('Other', 'com.example.b', 'other-user')");
  // With no bundle id the name serves as the key, so a second 'Plain' with no owner is refused.
  EXPECT_THROW(connection->execute("INSERT INTO process_group (name) VALUES ('Plain')"), StoreError);
}

// With foreign keys on, deleting the minute at ts 60 must take its process, group, sleep-blocker
// and diagnostic-report rows with it, leaving the summed count at 0.
TEST(CollectorSchemaTest, DeletingASampleCascades) {
  TempDir dir;
  const auto connection = openWritable((dir / "cascade.sqlite").string());
  CollectorSchema::migrate(*connection, "cascade");
  connection->execute("PRAGMA foreign_keys = ON");
  insertMinuteRows(*connection, 9, 60);
  connection->execute(
      "INSERT INTO diagnostic_report (ts, name_id, kind, origin, reports, first_report_at, last_report_at) "
      "VALUES (60, 1, 'crash', 'mac', 1, 10, 20)");
  connection->execute("DELETE FROM sample WHERE ts = 60");
  EXPECT_EQ(queryInt(*connection,
                     "SELECT (SELECT count(*) FROM process_usage) + (SELECT count(*) FROM group_usage) + "
                     "(SELECT count(*) FROM sleep_blocker) + (SELECT count(*) FROM diagnostic_report)"),
            0);
}

}  // namespace collector_schema_test
