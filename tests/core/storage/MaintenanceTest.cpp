#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "base/TimeZone.h"
#include "core/storage/LocalDay.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreWriter.h"
#include "tests/core/storage/RecordFixtures.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::TempDir;

namespace maintenance_test {

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;
constexpr uint64_t noDeadline = std::numeric_limits<uint64_t>::max();
// 2024-03-08 00:00 UTC.
constexpr int64_t march8 = 1709856000;

// A varied record: app totals in two of three, power and a battery that runs
// down in most, reports and blockers from the full fixture.
IntervalRecord recordAt(int64_t ts, int64_t index) {
  IntervalRecord record = record_fixtures::fullRecord(ts);
  if (index % 3 == 1) {
    record.groupTotals.reset();
  }
  if (index % 5 == 2) {
    record.power.reset();
    record.system.battery.reset();
  } else {
    record.system.battery->percent = 90.0 - static_cast<double>(index % 40) * 0.5;
    record.system.battery->onBattery = index % 7 != 0;
  }
  if (index % 4 == 3) {
    record.diagnosticReports.reset();
  }
  return record;
}

// Records every `every` seconds in (from, to].
void fill(StoreWriter& writer, int64_t from, int64_t to, int64_t every) {
  std::vector<IntervalRecord> batch;
  int64_t index = 0;
  for (int64_t ts = from + every; ts <= to; ts += every, ++index) {
    batch.push_back(recordAt(ts, index));
    if (batch.size() == 200) {
      writer.append(batch);
      batch.clear();
    }
  }
  writer.append(batch);
}

// The figures every reader of the history views adds up, over all tiers.
std::string historyTotals(Connection& connection) {
  return queryText(connection,
                   "SELECT (SELECT printf('%d %.6f %.6f %.6f', sum(samples), sum(interval_s), sum(total_cpu_s), "
                   "sum(total_energy_j)) FROM sample_history) || ' | ' || "
                   "(SELECT printf('%.6f %.6f %d', sum(cpu_s), sum(energy_j), sum(samples)) FROM app_history) || "
                   "' | ' || (SELECT printf('%.6f %.6f', sum(cpu_s), sum(energy_j)) FROM process_history) || ' | ' || "
                   "(SELECT printf('%.6f %d', sum(held_s), sum(samples)) FROM sleep_blocker_history) || ' | ' || "
                   "(SELECT printf('%d', sum(reports)) FROM diagnostic_report_history)");
}

// The sqlite3 program's dump of the file.
std::string dump(const std::string& path) {
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch '" + path + "' .dump").c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, read);
  }
  pclose(pipe);
  return output;
}

const MaintenanceStep::RolledMinutes& minutesOf(const MaintenanceStep& step) {
  return std::get<MaintenanceStep::RolledMinutes>(step.value);
}

// A zone of the database, or one a POSIX rule gives.
TimeZone zone(const char* identifier) {
  auto found = TimeZone::named(identifier);
  if (!found) {
    found = TimeZone::posixRule(identifier);
  }
  EXPECT_TRUE(found.has_value()) << identifier;
  return found.value_or(TimeZone::utc());
}


TEST(RetentionPolicyTest, StandardAndFromDays) {
  EXPECT_EQ(RetentionPolicy::standard, (RetentionPolicy{1382400, 7776000}));
  EXPECT_EQ(RetentionPolicy::fromDays(16, 90), RetentionPolicy::standard);
  EXPECT_EQ(RetentionPolicy::fromDays(0, 0), (RetentionPolicy{day, day}));
  EXPECT_EQ(RetentionPolicy::fromDays(-3, 0), (RetentionPolicy{day, 0}));
  EXPECT_EQ(RetentionPolicy::fromDays(10, 5), (RetentionPolicy{10 * day, 11 * day}));
  const int64_t maximum = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(RetentionPolicy::fromDays(maximum, maximum), (RetentionPolicy{maximum, maximum}));
}

TEST(MaintenanceSummaryTest, CountsSteps) {
  MaintenanceSummary summary;
  summary.add(MaintenanceStep::rolledMinutes(6, 300, 7200));
  summary.add(MaintenanceStep::rolledMinutes(2, 10, 14400));
  summary.add(MaintenanceStep::rolledDay(0, day, 24));
  EXPECT_TRUE(summary.didWork());
  EXPECT_FALSE(summary.finished);
  summary.add(MaintenanceStep::idle());
  EXPECT_EQ(summary, (MaintenanceSummary{3, 8, 310, 1, 24, 0, 0, true}));
  EXPECT_FALSE(MaintenanceSummary().didWork());
  EXPECT_NE(MaintenanceStep::rolledDay(0, day, 24), MaintenanceStep::rolledDay(0, day, 23));
  EXPECT_NE(MaintenanceStep::rolledDay(1, 2, 3), MaintenanceStep::rolledMinutes(1, 2, 3));
}

TEST(LocalDayTest, DaysOfZonesAndClockChanges) {
  struct Case {
    const char* zone;
    int64_t instant;
    LocalDay expected;
  };
  const std::vector<Case> cases = {
      // Local midnight at 18:30 UTC is stored from the next whole hour.
      {"Asia/Kolkata", 1705320000, {1705258800, 1705345200, "2024-01-15"}},
      // The spring-forward day is 23 hours, the fall-back day 25.
      {"America/New_York", 1710072000, {1710046800, 1710129600, "2024-03-10"}},
      {"America/New_York", 1730635200, {1730606400, 1730696400, "2024-11-03"}},
      // The same days under the POSIX rule TZ may give instead of a name.
      {"EST5EDT,M3.2.0/2,M11.1.0/2", 1710072000, {1710046800, 1710129600, "2024-03-10"}},
      {"EST5EDT,M3.2.0/2,M11.1.0/2", 1730635200, {1730606400, 1730696400, "2024-11-03"}},
      {"UTC", 1710072000, {1710028800, 1710115200, "2024-03-10"}},
      // The first and last second of a day.
      {"UTC", 1710028800, {1710028800, 1710115200, "2024-03-10"}},
      {"UTC", 1710028799, {1709942400, 1710028800, "2024-03-09"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localDay(c.instant, zone(c.zone)), c.expected) << c.zone << " " << c.instant;
  }
}

TEST(MaintenanceTest, RollUpPreservesTotalsAndASecondRunDoesNothing) {
  TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  StoreWriter writer(path);
  const int64_t newest = march8 + 4 * day;
  fill(writer, march8, newest, 600);
  Connection& connection = *writer.connection();
  const std::string before = historyTotals(connection);

  const RetentionPolicy retention{day, 2 * day};
  const MaintenanceSummary summary = writer.maintain(newest, retention, TimeZone::utc(), 6, noDeadline, 1);
  EXPECT_TRUE(summary.finished);
  // Minutes of the three oldest days become 72 hours, two of those days
  // become daily rows (a day ends at or before newest - 2 days).
  EXPECT_EQ(summary.hourlyRowsWritten, 72);
  EXPECT_EQ(summary.samplesRolledUp, 3 * 144);
  EXPECT_EQ(summary.dailyRowsWritten, 2);
  EXPECT_EQ(summary.hourlyRowsRolledUp, 48);
  EXPECT_EQ(summary.steps, 12 + 2);
  EXPECT_GT(summary.longestStepSeconds, 0);

  EXPECT_EQ(historyTotals(connection), before);
  EXPECT_EQ(queryText(connection, "SELECT group_concat(tier || ':' || n, ' ') FROM (SELECT tier, count(*) AS n "
                                  "FROM sample_history GROUP BY tier ORDER BY tier)"),
            "day:2 hour:24 minute:144");
  EXPECT_EQ(queryText(connection, "SELECT minutes_rolled_through || ' ' || hours_rolled_through || ' ' || "
                                  "maintained_at FROM rollup_progress"),
            std::to_string(march8 + 3 * day) + " " + std::to_string(march8 + 2 * day) + " " +
                std::to_string(newest));
  EXPECT_EQ(writer.minutesRolledThrough(), march8 + 3 * day);
  EXPECT_EQ(queryText(connection, "SELECT group_concat(local_date, ',') FROM sample_daily"),
            "2024-03-08,2024-03-09");

  const std::string rolled = dump(path);
  ASSERT_FALSE(rolled.empty());
  const MaintenanceSummary second = writer.maintain(newest, retention, TimeZone::utc(), 6, noDeadline, 1);
  EXPECT_FALSE(second.didWork());
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(dump(path), rolled);

  // A record in an hour already rolled is refused; one after it is taken.
  EXPECT_THROW(writer.append({recordAt(march8 + 3 * day, 1)}), StoreError);
  EXPECT_NO_THROW(writer.append({recordAt(newest + 60, 1)}));
}

TEST(MaintenanceTest, HourlyRollUpBoundsAndHours) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  Connection& connection = *writer.connection();
  // An empty database: idle, noting the time.
  EXPECT_EQ(writer.maintenanceStep(1000, RetentionPolicy::standard, TimeZone::utc(), 6), MaintenanceStep::idle());
  EXPECT_EQ(queryInt(connection, "SELECT maintained_at FROM rollup_progress"), 1000);

  // Samples on and just after an hour boundary, nine hours of them with a
  // gap of three hours, and a process row in an hour without a sample.
  const int64_t base = march8 + 10 * hour;
  std::vector<IntervalRecord> records;
  for (const int64_t ts : {base, base + 1, base + 2 * hour + 60, base + 8 * hour + 600}) {
    records.push_back(recordAt(ts, 0));
  }
  writer.append(records);
  // Only a file written without foreign keys can hold such a row.
  connection.execute("PRAGMA foreign_keys = OFF");
  connection.execute("INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, "
                     "disk_written_bytes) VALUES (" + std::to_string(base + 5 * hour) + ", 5, 1, 1.0, 1.0, 1, 1)");
  connection.execute("PRAGMA foreign_keys = ON");
  const RetentionPolicy retention{hour, 1000 * day};
  const int64_t now = base + 20 * hour;

  // maxHours 0 counts as 1: the hour (09:00, 10:00] holds the sample stamped 10:00.
  const MaintenanceStep first = writer.maintenanceStep(now, retention, TimeZone::utc(), 0);
  EXPECT_EQ(first, MaintenanceStep::rolledMinutes(1, 1, base));
  EXPECT_EQ(queryText(connection, "SELECT period_start || ' ' || first_sample_ts FROM sample_hourly"),
            std::to_string(base - hour) + " " + std::to_string(base));
  // Six hours of wall time from the oldest remaining sample's hour, the gap
  // counted; rolled through the end of the last hour with a sample only, so
  // that the empty time after it may still be recorded.
  const MaintenanceStep second = writer.maintenanceStep(now, retention, TimeZone::utc(), 6);
  EXPECT_EQ(second, MaintenanceStep::rolledMinutes(2, 2, base + 3 * hour));
  // The stray row in the six hours went, uncounted.
  EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM process_usage WHERE pid = 5"), 0);
  EXPECT_EQ(queryInt(connection, "SELECT sum(samples) FROM sample_hourly"), 3);
  // A sample in the empty hours is taken and rolled up in its turn; the
  // newest sample's hour ends after the cutoff (newest - 1 hour) and waits.
  writer.append({recordAt(base + 3 * hour + 60, 0)});
  EXPECT_EQ(writer.maintenanceStep(now, retention, TimeZone::utc(), 6),
            MaintenanceStep::rolledMinutes(1, 1, base + 4 * hour));
  EXPECT_EQ(writer.maintenanceStep(now, retention, TimeZone::utc(), 6), MaintenanceStep::idle());
  EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM sample"), 1);
  EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM sample_hourly"), 4);
  EXPECT_EQ(queryInt(connection, "SELECT maintained_at FROM rollup_progress"), now);
}

TEST(MaintenanceTest, AgesCountFromTheNewestSampleButNotPastNow) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  fill(writer, march8, march8 + 6 * hour, 1200);
  const RetentionPolicy retention{2 * hour, 1000 * day};
  // A wall clock behind the newest sample: only hours ending by now - 2 hours.
  const MaintenanceStep behind = writer.maintenanceStep(march8 + 3 * hour, retention, TimeZone::utc(), 6);
  EXPECT_EQ(minutesOf(behind).through, march8 + hour);
  // A wall clock far ahead: ages still count from the newest sample.
  const MaintenanceStep ahead = writer.maintenanceStep(march8 + 100 * day, retention, TimeZone::utc(), 6);
  EXPECT_EQ(minutesOf(ahead).through, march8 + 4 * hour);
}

TEST(MaintenanceTest, DailyRollUpsFollowLocalDays) {
  struct Case {
    const char* zone;
    int64_t from;
    int64_t firstStart;
    int64_t firstEnd;
    const char* date;
  };
  const std::vector<Case> cases = {
      // 2024-03-10 00:00 EST to 2024-03-11 00:00 EDT: 23 hours.
      {"America/New_York", 1710046800, 1710046800, 1710129600, "2024-03-10"},
      // 2024-11-03 00:00 EDT to 2024-11-04 00:00 EST: 25 hours.
      {"America/New_York", 1730606400, 1730606400, 1730696400, "2024-11-03"},
      {"EST5EDT,M3.2.0/2,M11.1.0/2", 1710046800, 1710046800, 1710129600, "2024-03-10"},
      // A day from 18:30 to 18:30 UTC, stored from 19:00 to 19:00.
      {"Asia/Kolkata", 1705258800 - 1800, 1705258800, 1705345200, "2024-01-15"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    StoreWriter writer((dir / "quillmere.sqlite").string());
    fill(writer, c.from, c.from + 3 * day, 1200);
    const RetentionPolicy retention{hour, day};
    const MaintenanceSummary summary =
        writer.maintain(c.from + 3 * day, retention, zone(c.zone), 6, noDeadline, 1);
    EXPECT_TRUE(summary.finished) << c.zone;
    Connection& connection = *writer.connection();
    const int64_t hours = (c.firstEnd - c.firstStart) / hour;
    EXPECT_EQ(queryText(connection, "SELECT period_start || ' ' || period_end || ' ' || local_date || ' ' || samples "
                                    "FROM sample_daily ORDER BY period_start LIMIT 1 OFFSET " +
                                        std::string(c.firstStart > c.from ? "1" : "0")),
              std::to_string(c.firstStart) + " " + std::to_string(c.firstEnd) + " " + c.date + " " +
                  std::to_string(hours * 3))
        << c.zone;
    // Every hourly row left starts at or after the last day's end.
    EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM sample_hourly WHERE period_start < (SELECT "
                                   "hours_rolled_through FROM rollup_progress)"),
              0);
  }
}

TEST(MaintenanceTest, TheDailyRollUpWaitsForTheDaysMinutes) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  fill(writer, march8, march8 + 2 * day, 1200);
  // Hours of the first day and a half only; the day is past its cutoff but
  // its last hours are still minutes.
  const RetentionPolicy retention{hour, hour};
  for (int step = 0; step < 6; ++step) {
    writer.maintenanceStep(march8 + 2 * day, RetentionPolicy{day + day / 2 + 3 * hour, hour}, TimeZone::utc(), 6);
  }
  Connection& connection = *writer.connection();
  EXPECT_LT(writer.minutesRolledThrough(), march8 + day);
  EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM sample_daily"), 0);
  // Once the minutes are in hours, the day rolls.
  writer.maintain(march8 + 2 * day, retention, TimeZone::utc(), 6, noDeadline, 1);
  EXPECT_EQ(queryInt(connection, "SELECT count(*) FROM sample_daily"), 1);
}

TEST(MaintenanceTest, TheFirstHourIsSeededWithTheLastStoredBatteryReading) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  std::vector<IntervalRecord> records;
  for (const auto& [ts, percent] : std::vector<std::pair<int64_t, double>>{
           {march8 + 600, 80}, {march8 + hour + 600, 75}, {march8 + hour + 1200, 74}, {march8 + 3 * hour, 74}}) {
    IntervalRecord record = record_fixtures::bareRecord(ts);
    record.system.battery = BatteryState{percent, true, false, 5};
    records.push_back(record);
  }
  writer.append(records);
  const RetentionPolicy retention{hour, 1000 * day};
  // The first hour alone, then the second with the first's last reading carried.
  writer.maintenanceStep(march8 + 2 * hour, retention, TimeZone::utc(), 6);
  EXPECT_EQ(writer.carriedBatteryPercent(march8 + hour), 80);
  EXPECT_FALSE(writer.carriedBatteryPercent(march8).has_value());
  writer.maintenanceStep(march8 + 3 * hour, retention, TimeZone::utc(), 6);
  EXPECT_EQ(queryText(*writer.connection(),
                      "SELECT group_concat(quote(battery_pct_dropped_on_battery), ',') FROM "
                      "(SELECT battery_pct_dropped_on_battery FROM sample_hourly ORDER BY period_start)"),
            "0.0,6.0");
}

TEST(MaintenanceTest, AFailedStepLeavesTheDatabaseAsItWas) {
  for (const MaintenanceFailurePoint point :
       {MaintenanceFailurePoint::afterRollupRows, MaintenanceFailurePoint::afterDeletes}) {
    TempDir dir;
    const std::string path = (dir / "quillmere.sqlite").string();
    StoreWriter writer(path);
    fill(writer, march8, march8 + 3 * day, 1200);
    const RetentionPolicy retention{day, day};
    // First a minutes step, then (after rolling every due hour) a day step.
    for (const bool dayStep : {false, true}) {
      if (dayStep) {
        while (std::holds_alternative<MaintenanceStep::RolledMinutes>(
            writer.maintenanceStep(march8 + 3 * day, RetentionPolicy{day, 1000 * day}, TimeZone::utc(), 6).value)) {
        }
      }
      const std::string before = dump(path);
      ASSERT_FALSE(before.empty());
      const int64_t rolledThrough = writer.minutesRolledThrough();
      writer.setMaintenanceFailurePoint(point);
      try {
        writer.maintenanceStep(march8 + 3 * day, retention, TimeZone::utc(), 6);
        FAIL();
      } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::invalidArgument(point == MaintenanceFailurePoint::afterRollupRows
                                                         ? "test failure after rollup rows"
                                                         : "test failure after deletes"));
      }
      EXPECT_EQ(dump(path), before) << "day step " << dayStep;
      EXPECT_EQ(writer.minutesRolledThrough(), rolledThrough);
      writer.setMaintenanceFailurePoint(std::nullopt);
      const MaintenanceStep retried = writer.maintenanceStep(march8 + 3 * day, retention, TimeZone::utc(), 6);
      EXPECT_EQ(std::holds_alternative<MaintenanceStep::RolledDay>(retried.value), dayStep);
    }
  }
}

TEST(MaintenanceTest, ADeadlineThatPassedRunsOneStep) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  fill(writer, march8, march8 + day, 1200);
  const RetentionPolicy retention{hour, 1000 * day};
  const MaintenanceSummary summary = writer.maintain(march8 + day, retention, TimeZone::utc(), 2, 0, 0);
  EXPECT_EQ(summary.steps, 1);
  EXPECT_EQ(summary.hourlyRowsWritten, 2);
  EXPECT_FALSE(summary.finished);
  EXPECT_THROW(writer.maintain(march8 + day, retention, TimeZone::utc(), 2, 0, 1e300), StoreError);
  EXPECT_THROW(writer.maintain(march8 + day, retention, TimeZone::utc(), 2, 0, std::nan("")), StoreError);

  TempDir emptyDir;
  StoreWriter empty((emptyDir / "quillmere.sqlite").string());
  const MaintenanceSummary idle = empty.maintain(5, retention, TimeZone::utc(), 2, 0, 0);
  EXPECT_EQ(idle.steps, 0);
  EXPECT_TRUE(idle.finished);
}

TEST(MaintenanceTest, CheckpointsTruncateAboveTheLimitUnlessReadersBlock) {
  TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  StoreWriter writer(path);
  fill(writer, march8, march8 + 2 * hour, 60);
  Connection& connection = *writer.connection();
  // A reader that started before the latest writes keeps using the WAL.
  auto reader = Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  reader->execute("BEGIN");
  EXPECT_GT(queryInt(*reader, "SELECT count(*) FROM sample"), 0);
  fill(writer, march8 + 2 * hour, march8 + 4 * hour, 60);
  const auto walFrames = [&] {
    Statement passive = connection.prepare("PRAGMA wal_checkpoint(PASSIVE)");
    passive.step();
    return passive.int64(1);
  };
  const int64_t pageSize = queryInt(connection, "PRAGMA page_size");
  const int64_t frames = walFrames();
  ASSERT_GT(frames, 1);
  // Exactly at the limit: nothing happens.
  EXPECT_TRUE(writer.checkpoint(frames * pageSize, 100));
  EXPECT_EQ(walFrames(), frames);

  // The reader blocks the truncation: false, and the writer's busy timeout
  // is back at 5000 ms.
  EXPECT_FALSE(writer.checkpoint(frames * pageSize - pageSize, 100));
  EXPECT_EQ(queryInt(connection, "PRAGMA busy_timeout"), 5000);
  EXPECT_NO_THROW(writer.checkpointTruncate(10));
  EXPECT_EQ(queryInt(connection, "PRAGMA busy_timeout"), 5000);
  reader->execute("COMMIT");

  // One page above the limit truncates.
  EXPECT_TRUE(writer.checkpoint(frames * pageSize - pageSize, 100));
  EXPECT_EQ(walFrames(), 0);
  EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);

  writer.close();
  EXPECT_THROW(writer.checkpoint(0, 100), StoreError);
  EXPECT_THROW(writer.compact(0), StoreError);
  EXPECT_THROW(writer.maintenanceStep(0, RetentionPolicy::standard, TimeZone::utc(), 6), StoreError);
}

TEST(MaintenanceTest, CompactionThresholds) {
  constexpr int64_t mebibyte = 1 << 20;
  constexpr int64_t page = 4096;
  struct Case {
    int64_t freeBytes;
    int64_t fileBytes;
    bool due;
  };
  const std::vector<Case> cases = {
      {32 * mebibyte, 60 * mebibyte, true},
      {32 * mebibyte, 64 * mebibyte, false},  // exactly half
      {31 * mebibyte, 40 * mebibyte, false},  // too little free
      {32 * mebibyte, 64 * mebibyte - page, true},
      {32 * mebibyte - page, 33 * mebibyte, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoreWriter::compactionIsDue(page, c.fileBytes / page, c.freeBytes / page,
                                           StoreWriter::compactMinimumFreeBytes),
              c.due)
        << c.freeBytes << " of " << c.fileBytes;
  }
}

TEST(MaintenanceTest, AVacuumShrinksAMostlyFreeFile) {
  TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  StoreWriter writer(path);
  Connection& connection = *writer.connection();
  connection.execute("CREATE TABLE filler (data BLOB); BEGIN;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2560) "
                     "INSERT INTO filler SELECT zeroblob(16384) FROM n; COMMIT");
  writer.checkpointTruncate(1000);
  // 40 MiB in use: nothing to gain.
  EXPECT_FALSE(writer.compact(StoreWriter::compactMinimumFreeBytes).has_value());
  connection.execute("DELETE FROM filler");
  const auto sizes = writer.compact(StoreWriter::compactMinimumFreeBytes);
  ASSERT_TRUE(sizes.has_value());
  EXPECT_GT(sizes->first, 40 * (1 << 20));
  EXPECT_LT(sizes->second, 1 << 20);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), sizes->second);
  EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
}

}  // namespace maintenance_test
