/*
 * Builds SQLite collector databases for reader tests. openWritable opens or creates the file with
 * syncing off. createDatabase runs the collector's schema migrations one step at a time, and each
 * step commits with the application id and user_version stamped. insertSample and insertTierRow
 * then write single rows: the caller chooses the time and interval columns, and every other column
 * gets a fixed literal. Call createDatabase with a version high enough that the target table
 * exists before inserting into it.
 */
#include "tests/core/reader/ReaderFixtures.h"

#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"

namespace reader_fixtures {

std::shared_ptr<Connection> openWritable(const std::filesystem::path& path) {
  // NOMUTEX puts SQLite in multi-thread mode, so the returned connection must not be used from two
  // threads at once.
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // Test files need no durability; skipping the syncs keeps the suite fast.
  connection->execute("PRAGMA synchronous = OFF");
  return connection;
}

std::shared_ptr<Connection> createDatabase(const std::filesystem::path& path, int64_t version, bool wal) {
  auto connection = openWritable(path);
  if (wal) {
    // WAL is set before any migration runs, and SQLite keeps WAL mode in the file for later
    // connections.
    connection->execute("PRAGMA journal_mode = WAL");
  }
  const auto& steps = CollectorSchema::schemaMigrations();
  // Versions count from 1, so version 0 leaves an empty file. A version beyond the number of
  // migrations makes at() throw std::out_of_range.
  for (int64_t step = 1; step <= version; ++step) {
    connection->execute("BEGIN IMMEDIATE");
    // step - 1 turns the 1-based version into an index; version 3 runs indices 0, 1 and 2.
    connection->execute(steps.at(static_cast<size_t>(step - 1)));
    // user_version is stamped after every step, so a database stopped at any version looks like
    // one the collector left at that version.
    connection->execute("PRAGMA application_id = " + std::to_string(CollectorSchema::applicationID) +
                        "; PRAGMA user_version = " + std::to_string(step) + "; COMMIT");
  }
  return connection;
}

void insertSample(Connection& connection, int64_t ts, double intervalSeconds, double cpuPercent) {
  Statement statement = connection.prepare(
      "INSERT INTO sample (ts, interval_s, cpu_pct, mem_used_bytes, mem_compressed_bytes, swap_used_bytes, "
      "mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs) "
      "VALUES (?1, ?2, ?3, 8589934592, 1073741824, 0, 1, 0, 40, 0.5, 0.25, 0)");
  // bindInt64 and bindDouble take the value first and the 1-based parameter index second.
  statement.bindInt64(ts, 1);
  statement.bindDouble(intervalSeconds, 2);
  statement.bindDouble(cpuPercent, 3);
  statement.step();
}

void insertTierRow(Connection& connection, const std::string& tier, int64_t start, int64_t end, int64_t samples,
                   double intervalSeconds) {
  // Only the daily table has a local_date column, and it gets a fixed date.
  const bool daily = tier == "daily";
  // tier is pasted into the table name, so it must be "hourly" or "daily". first_sample_ts reuses
  // ?1 + 1 and last_sample_ts reuses ?2; start 3600 and end 7200 give 3601 and 7200, both inside
  // (start, end].
  Statement statement = connection.prepare(
      "INSERT INTO sample_" + tier + " (period_start, period_end, " + (daily ? "local_date, " : "") +
      "samples, first_sample_ts, last_sample_ts, interval_s, cpu_pct, on_battery_s, mem_used_bytes_max, "
      "swap_used_bytes_max, mem_pressure_level_max, mem_pressure_elevated_s, thermal_state_max, total_cpu_s, "
      "total_energy_j, listed_cpu_s, listed_energy_j, quiet_cpu_s, quiet_energy_j, quiet_apps_cpu_s, "
      "quiet_apps_energy_j, samples_with_app_totals, samples_with_power, interval_with_power_s, asleep_s, "
      "samples_with_display, display_off_s, display_on_unattended_s, samples_reports_checked) VALUES (?1, ?2, " +
      (daily ? "'2026-01-01', " : "") +
      "?3, ?1 + 1, ?2, ?4, 10.0, 0.0, 1, 0, 1, 0.0, 0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0.0, 0.0, "
      "0, 0.0, 0.0, 0)");
  statement.bindInt64(start, 1);
  statement.bindInt64(end, 2);
  statement.bindInt64(samples, 3);
  statement.bindDouble(intervalSeconds, 4);
  statement.step();
}

}  // namespace reader_fixtures
