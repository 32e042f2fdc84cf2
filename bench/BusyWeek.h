#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "bench/ScratchFolder.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/Connection.h"
#include "core/storage/Statement.h"

// A busy machine's minute rows, seven days of them unless asked for more:
// every minute 300 listed processes in 60 apps (every tenth a system one), app
// totals for all 60, two sleep blockers held through all of it, and a crash
// report every hour. The benchmarks of the findings report, the tool and the
// app read it; sixteen days is the minute tier's default retention, so every
// machine that has recorded for two weeks holds that much.
namespace BusyWeek {

constexpr int64_t days = 7;
constexpr int64_t minutes = days * 1440;
constexpr int64_t appCount = 60;
constexpr int64_t processCount = 300;

// Writes `dayCount` days of rows, the first minute at `firstMinute`, into a
// database of the current schema.
inline void fillBusyWeek(Connection& connection, int64_t firstMinute, int64_t dayCount = days) {
  connection.execute("BEGIN");
  for (int64_t app = 1; app <= appCount; ++app) {
    connection.execute("INSERT INTO process_group (id, name, bundle_id, owner) VALUES (" + std::to_string(app) +
                       ", 'App " + std::to_string(app) + "', 'com.example.app" + std::to_string(app) + "', " +
                       (app % 10 == 0 ? "'system'" : "NULL") + ")");
  }
  for (int64_t process = 1; process <= processCount; ++process) {
    connection.execute("INSERT INTO process_name (id, name) VALUES (" + std::to_string(process) + ", 'process-" +
                       std::to_string(process) + (process % 50 == 0 ? " Helper (Renderer)" : "") + "')");
  }
  Statement sample = connection.prepare(
      "INSERT INTO sample (ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes, "
      "mem_compressed_bytes, swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, "
      "quiet_energy_j, unreadable_procs, quiet_groups, quiet_groups_cpu_s, quiet_groups_energy_j, asleep_s, "
      "display_on, user_idle_s, diagnostic_reports_checked, quiet_system_groups, quiet_system_cpu_s) VALUES "
      "(?1, 60.0, ?2, ?3, ?4, 0, ?5, 12000000000, 800000000, ?6, ?7, 0, 250, 1.5, 0.75, 0, 40, 2.0, 1.0, 0.0, 1, "
      "?8, 1, 20, 3.0)");
  Statement process = connection.prepare(
      "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, group_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  Statement group = connection.prepare(
      "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, disk_written_bytes, tasks_started, footprint_bytes) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  Statement blocker = connection.prepare(
      "INSERT INTO sleep_blocker (ts, group_id, kind, held_s, assertions, oldest_age_s) VALUES (?1, ?2, ?3, 60.0, "
      "1, ?4)");
  Statement report = connection.prepare(
      "INSERT INTO diagnostic_report (ts, name_id, kind, origin, reports, first_report_at, last_report_at) VALUES "
      "(?1, 7, 'crash', 'mac', 3, ?2, ?1)");
  for (int64_t minute = 0; minute < dayCount * 1440; ++minute) {
    const int64_t ts = firstMinute + minute * 60;
    const bool onBattery = (minute / 240) % 2 == 1;
    sample.bindInt64(ts, 1);
    sample.bindDouble(35.0 + static_cast<double>(minute % 17) * 10, 2);
    sample.bindInt64(onBattery ? 1 : 0, 3);
    sample.bindDouble(onBattery ? 100.0 - static_cast<double>(minute % 240) / 3 : 90.0, 4);
    sample.bindDouble(onBattery ? 12.5 : -20.0, 5);
    sample.bindInt64((minute % 1440) * 1'000'000, 6);
    sample.bindInt64(minute % 600 < 30 ? 4 : 1, 7);
    sample.bindDouble(static_cast<double>(minute % 120) * 60, 8);
    sample.step();
    sample.reset();
    for (int64_t pid = 1; pid <= processCount; ++pid) {
      const double work = static_cast<double>((pid * 7 + minute) % 113) / 10.0;
      process.bindInt64(ts, 1);
      // A tenth of the processes come and go with new pids.
      process.bindInt64(pid % 10 == 0 ? 100000 + pid * 1000 + minute % 1000 : pid, 2);
      process.bindInt64(pid, 3);
      process.bindDouble(work, 4);
      process.bindDouble(work / 2, 5);
      process.bindInt64((pid << 20) + minute * 1024, 6);
      process.bindInt64(pid * 4096, 7);
      process.bindInt64(pid % appCount + 1, 8);
      process.step();
      process.reset();
    }
    for (int64_t app = 1; app <= appCount; ++app) {
      const double work = static_cast<double>((app * 13 + minute) % 97) / 10.0;
      group.bindInt64(ts, 1);
      group.bindInt64(app, 2);
      group.bindDouble(work * 6, 3);
      group.bindDouble(work * 3, 4);
      group.bindInt64(app * 8192, 5);
      group.bindInt64(app % 3 * 40, 6);
      group.bindInt64((app << 26) + minute * 65536, 7);
      group.step();
      group.reset();
    }
    for (const auto& [app, kind] : {std::pair<int64_t, const char*>{2, "system"}, {3, "display"}}) {
      blocker.bindInt64(ts, 1);
      blocker.bindInt64(app, 2);
      blocker.bindText(kind, 3);
      blocker.bindDouble(static_cast<double>(minute) * 60, 4);
      blocker.step();
      blocker.reset();
    }
    if (minute % 60 == 0) {
      report.bindInt64(ts, 1);
      report.bindInt64(ts - 50, 2);
      report.step();
      report.reset();
    }
  }
  connection.execute("COMMIT");
}

// A new database at `path` holding `dayCount` days from `firstMinute`.
inline void writeBusyWeek(const std::string& path, int64_t firstMinute, int64_t dayCount = days) {
  const auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  connection->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF");
  CollectorSchema::migrate(*connection, path);
  fillBusyWeek(*connection, firstMinute, dayCount);
  connection->execute("PRAGMA wal_checkpoint(TRUNCATE)");
  connection->close();
}

// The first minute of `dayCount` busy days whose last minute is the one that
// holds `now`.
inline int64_t firstMinuteEndingAt(int64_t now, int64_t dayCount = days) {
  return now / 60 * 60 - (dayCount * 1440 - 1) * 60;
}

// The busy week in a scratch folder that goes away with it.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(int64_t firstMinute)
      : path_((folder_.path() / "quillmere.sqlite").string()), firstMinute_(firstMinute) {
    writeBusyWeek(path_, firstMinute);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& path() const { return path_; }
  // The period of the week: just before its first minute to its last.
  int64_t since() const { return firstMinute_ - 60; }
  int64_t until() const { return firstMinute_ + (minutes - 1) * 60; }

 private:
  ScratchFolder folder_;
  std::string path_;
  int64_t firstMinute_;
};

}  // namespace BusyWeek
