/*
 * Tests storing and loading rollup spans in the hourly and daily tiers. MinuteTotals builds
 * SpanTotals from sample, process, group and blocker rows; writeRollupRows stores them, and
 * loadRollupSpans reads them back. asStored lists the sums a tier does not keep, so a round trip
 * must equal the input with those removed. Further tests cover StoreTier parsing and ordering and
 * saturatingInt64 rounding and clamping. They also cover app row insert order, values at storage
 * limits, refusal of spans without samples, range selection by span end, and loading into one
 * merged total. Reading rollup tables written at schema versions 6 and 7 is tested as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/storage/MinuteTotals.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/StoreTier.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::TempDir;

namespace tier_rows_test {

// 7200 is the start of an hour, so hourly spans from here line up with hour boundaries.
constexpr int64_t hourStart = 7200;
constexpr int64_t far = 1000000000;

std::shared_ptr<Connection> databaseAt(const TempDir& dir, int64_t version) {
  auto connection = openWritable((dir / ("tiers-v" + std::to_string(version) + ".sqlite")).string());
  buildAtVersion(*connection, version);
  // Foreign keys are on for this connection, and the names and groups inserted below are the ids
  // that the tests' rows refer to.
  connection->execute("PRAGMA foreign_keys = ON");
  connection->execute(
      "INSERT INTO process_name (id, name) VALUES (1, 'mds'), (2, 'Mail'), (3, 'cc');"
      "INSERT INTO process_group (id, name) VALUES (7, 'Mail'), (8, 'Xcode'), (12, 'Finder')");
  return connection;
}

// The values alternate on ts % 120. hourStart + 60 gives cpu 50 and battery 80; hourStart + 120
// gives cpu 20 and battery 79.
SampleRow sample(int64_t ts, bool withTotals) {
  SampleRow row;
  row.timestamp = ts;
  row.intervalSeconds = 60;
  row.cpuPercent = ts % 120 == 0 ? 20 : 50;
  row.onBattery = true;
  row.batteryPercent = ts % 120 == 0 ? 79 : 80;
  row.dischargeWatts = 10;
  row.memUsedBytes = 4096;
  row.swapUsedBytes = 1;
  row.memoryPressureLevel = 1;
  row.thermalState = 2;
  row.quietCpuSeconds = 0.5;
  row.quietEnergyJoules = 0.25;
  if (withTotals) {
    row.quietGroups = QuietGroups{2, 1, 2, 0.5, 0.25};
  }
  row.asleepSeconds = 3;
  // displayOn is the inverse of withTotals, so the two samples of richTotals differ in display
  // state too.
  row.displayOn = !withTotals;
  row.userIdleSeconds = 330;
  row.diagnosticReportsChecked = true;
  row.quietSystem = QuietGroups{1, 0.125, 0.5, std::nullopt, std::nullopt};
  row.systemPowerWatts = 6;
  row.gpuUtilizationPercent = 30;
  return row;
}

// One hour with two samples (one with app totals), processes in two groups
// and none, coalitions, and a sleep blocker.
SpanTotals richTotals() {
  // The 81 seeds an earlier battery reading, so the 80 and then 79 samples count a drop of 2
  // points.
  MinuteTotals minutes(false, 81, {8});
  minutes.add(sample(hourStart + 60, true));
  minutes.add(sample(hourStart + 120, false));
  for (const int64_t ts : {hourStart + 60, hourStart + 120}) {
    // Each sample has three processes: one in group 7, one in group 8 and one without a group.
    minutes.add(ProcessUsageRow{ts, 1, 7, 10, 1.5, 2.5, 4096, 512});
    minutes.add(ProcessUsageRow{ts, 2, 8, 11, 0.5, 0.5, 100, 3});
    minutes.add(ProcessUsageRow{ts, 3, std::nullopt, 12, 0.25, 0.5, 10, 0});
  }
  // Group 12 has group rows but no processes, so apps ends with four entries: 7, 8, 12 and the
  // ungrouped one.
  minutes.add(GroupUsageRow{hourStart + 60, 7, 4, 5, 0.5, std::nullopt, 1000, 3, 8192});
  minutes.add(GroupUsageRow{hourStart + 60, 8, 1, 1, std::nullopt, std::nullopt, 10, 0, std::nullopt});
  minutes.add(GroupUsageRow{hourStart + 60, 12, 2, 2, std::nullopt, 0.75, 20, 1, 300});
  minutes.add(BlockerRow{hourStart + 60, 7, "display", 60, 2, 400});
  minutes.add(BlockerRow{hourStart + 120, 7, "system", 30, 1, 30});
  return minutes.spanTotals();
}

// What a span reads back as: the sums the tier does not store are gone.
SpanTotals asStored(SpanTotals totals) {
  totals.system.quietGroupsGpuSeconds.reset();
  totals.system.quietGroupsGpuEnergyJoules.reset();
  totals.system.memUsedByteSeconds = 0;
  totals.system.memUsedSeconds = 0;
  for (auto& [group, app] : totals.apps) {
    app.footprintByteSum = 0;
    app.footprintSamples = 0;
    // Task counts survive only for apps that had at least one sample with app totals.
    if (app.samplesWithTotals < 1) {
      app.tasksStarted = 0;
    }
  }
  return totals;
}


TEST(StoreTierTest, RawTextsOrderAndJSON) {
  EXPECT_EQ(parseStoreTier("minute"), StoreTier::minute);
  EXPECT_EQ(parseStoreTier("hour"), StoreTier::hour);
  EXPECT_EQ(parseStoreTier("day"), StoreTier::day);
  // Parsing is exact: case, suffixes and surrounding spaces are all refused.
  for (const char* text : {"", "Hour", "hourly", "days", " day"}) {
    EXPECT_FALSE(parseStoreTier(text).has_value()) << text;
  }
  EXPECT_LT(StoreTier::minute, StoreTier::hour);
  EXPECT_LT(StoreTier::hour, StoreTier::day);
  nlohmann::ordered_json json = StoreTier::day;
  EXPECT_EQ(json.dump(), "\"day\"");
  for (const StoreTier tier : allStoreTiers) {
    EXPECT_EQ(parseStoreTier(toString(tier)), tier);
  }
}

TEST(TierRowsTest, SaturatingInt64) {
  // Negatives, NaN and both infinities give 0, halves round away from zero (2.5 gives 3), and
  // values of 2^63 or more give the int64 maximum.
  const std::vector<std::pair<double, int64_t>> cases = {
      {-1.5, 0},
      {0, 0},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {1.5, 2},
      {2.5, 3},
      {2.4, 2},
      {1e19, std::numeric_limits<int64_t>::max()},
      {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(saturatingInt64(value), expected) << value;
  }
}

TEST(TierRowsTest, SpansRoundTripInBothTiers) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  const SpanTotals totals = richTotals();
  ASSERT_EQ(totals.apps.size(), 4u);
  const RollupSpan hourly{hourStart, hourStart + 3600, totals};
  writeRollupRows(*connection, RollupTier::hourly, hourly, std::nullopt);
  const RollupSpan daily{0, 86400, totals};
  // The daily tier takes a local date text, which the hourly tier does not.
  writeRollupRows(*connection, RollupTier::daily, daily, "1970-01-01");

  const RollupSpan expectedHourly{hourly.start, hourly.end, asStored(totals)};
  EXPECT_EQ(loadRollupSpans(*connection, RollupTier::hourly, 0, 86400), std::vector<RollupSpan>{expectedHourly});
  const RollupSpan expectedDaily{daily.start, daily.end, asStored(totals)};
  EXPECT_EQ(loadRollupSpans(*connection, RollupTier::daily, 0, 86400), std::vector<RollupSpan>{expectedDaily});
  EXPECT_EQ(queryText(*connection, "SELECT local_date FROM sample_daily"), "1970-01-01");

  // The stored figures that readers of the history views see.
  EXPECT_EQ(queryText(*connection, "SELECT cpu_pct || ' ' || discharge_w || ' ' || battery_pct_first || ' ' || "
                                   "battery_pct_last || ' ' || battery_pct_dropped_on_battery FROM sample_hourly"),
            "35.0 10.0 80.0 79.0 2.0");
  // The app without a group is stored under 0; one without app totals has no task count.
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM app_hourly WHERE group_id = 0 AND tasks_started IS NULL"), 1);
  // Group 7's task count of 3 comes from its single group row.
  EXPECT_EQ(queryInt(*connection, "SELECT tasks_started FROM app_hourly WHERE group_id = 7"), 3);
}

TEST(TierRowsTest, AppRowsAreInsertedInGroupOrder) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // A temporary trigger records each group_id as it is inserted into app_hourly, so the rowid
  // order shows the insert order.
  connection->execute(
      "CREATE TEMP TABLE inserted (group_id INTEGER);"
      "CREATE TEMP TRIGGER log_app AFTER INSERT ON main.app_hourly BEGIN "
      "INSERT INTO inserted VALUES (new.group_id); END");
  writeRollupRows(*connection, RollupTier::hourly, RollupSpan{hourStart, hourStart + 3600, richTotals()},
                  std::nullopt);
  // Rows go in ascending group order, with the ungrouped app stored under 0 coming first.
  EXPECT_EQ(queryText(*connection, "SELECT group_concat(group_id, ',') FROM (SELECT group_id FROM inserted "
                                   "ORDER BY rowid)"),
            "0,7,8,12");
}

TEST(TierRowsTest, StoredEdgeValues) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // Seeded with an earlier reading but without one of its own; no recorded
  // time; a used-memory figure beyond the signed range.
  MinuteTotals minutes(false, 55, {});
  SampleRow row;
  row.timestamp = hourStart + 10;
  row.intervalSeconds = 0;
  row.cpuPercent = 40;
  row.memUsedBytes = std::numeric_limits<uint64_t>::max();
  // With intervalSeconds 0 the interval-weighted CPU average stores 0.0, and uint64 max is stored
  // clamped to int64 max.
  minutes.add(row);
  // The 1e300 footprint and disk figures are clamped to the int64 maximum when stored.
  minutes.add(ProcessUsageRow{hourStart + 10, 1, 7, 1, 1, 1, 1e300, 1e300});
  writeRollupRows(*connection, RollupTier::hourly, RollupSpan{hourStart, hourStart + 3600, minutes.spanTotals()},
                  std::nullopt);
  EXPECT_EQ(queryText(*connection,
                      "SELECT quote(battery_pct_first) || quote(battery_pct_last) || "
                      "quote(battery_pct_dropped_on_battery) || ' ' || quote(discharge_w) || ' ' || cpu_pct || ' ' || "
                      "mem_used_bytes_max FROM sample_hourly"),
            "NULLNULLNULL NULL 0.0 9223372036854775807");
  EXPECT_EQ(queryText(*connection, "SELECT footprint_bytes_max || ' ' || disk_written_bytes FROM process_hourly"),
            "9223372036854775807 9223372036854775807");

  const auto spans = loadRollupSpans(*connection, RollupTier::hourly, 0, hourStart + 3600);
  ASSERT_EQ(spans.size(), 1u);
  const SampleAccumulator& read = spans[0].totals.system;
  EXPECT_FALSE(read.firstBatteryPercent.has_value());
  EXPECT_FALSE(read.lastBatteryPercent.has_value());
  // NULL stored battery and discharge figures read back as nullopt or 0.
  EXPECT_EQ(read.batteryPercentDropped, 0);
  EXPECT_EQ(read.dischargeWattSeconds, 0);
  EXPECT_EQ(read.maxMemUsedBytes, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  // Group 7 has a process row but no group row with app totals, so its task count reads as 0.
  EXPECT_EQ(spans[0].totals.apps.at(7).tasksStarted, 0);
}

TEST(TierRowsTest, SpansWithoutSamplesAreRefused) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  SpanTotals noCount = richTotals();
  noCount.system.count = 0;
  SpanTotals noFirst = richTotals();
  noFirst.system.firstTimestamp.reset();
  SpanTotals noLast = richTotals();
  noLast.system.lastTimestamp.reset();
  // Each variant lacks a sample count or a first or last timestamp; SpanTotals() lacks all three.
  for (const SpanTotals& totals : {noCount, noFirst, noLast, SpanTotals()}) {
    try {
      writeRollupRows(*connection, RollupTier::daily, RollupSpan{hourStart, hourStart + 3600, totals}, "x");
      FAIL();
    } catch (const StoreError& error) {
      EXPECT_EQ(error, StoreError::invalidArgument("a rollup row needs at least one sample"));
    }
  }
  // Nothing reached the daily tables, so the refusal comes before any row is written.
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM sample_daily"), 0);
  EXPECT_EQ(queryInt(*connection, "SELECT count(*) FROM app_daily"), 0);

  // A row its table's checks refuse fails with SQLite's constraint error.
  try {
    // This span starts at hourStart + 3600, but richTotals' samples lie at hourStart + 60 and +
    // 120, before it.
    writeRollupRows(*connection, RollupTier::hourly, RollupSpan{hourStart + 3600, hourStart + 7200, richTotals()},
                    std::nullopt);
    FAIL();
  } catch (const StoreError& error) {
    EXPECT_EQ(error.sqliteCode(), SQLITE_CONSTRAINT_CHECK) << error.what();
  }
}

TEST(TierRowsTest, LoadingSelectsEndsInTheHalfOpenRange) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // Three hourly spans, starting at 7200, 10800 and 14400 and ending one hour later.
  for (int64_t hour = 0; hour < 3; ++hour) {
    MinuteTotals minutes(false, std::nullopt, {});
    minutes.add(sample(hourStart + hour * 3600 + 60, false));
    minutes.add(ProcessUsageRow{hourStart + hour * 3600 + 60, 1, 7, 10, 1, 1, 1, 1});
    writeRollupRows(*connection, RollupTier::hourly,
                    RollupSpan{hourStart + hour * 3600, hourStart + (hour + 1) * 3600, minutes.spanTotals()},
                    std::nullopt);
  }
  const auto starts = [&](int64_t since, int64_t until) {
    std::vector<int64_t> result;
    for (const RollupSpan& span : loadRollupSpans(*connection, RollupTier::hourly, since, until)) {
      result.push_back(span.start);
      EXPECT_EQ(span.totals.names.size(), 1u);
    }
    return result;
  };
  // Spans are picked by their end in (since, until]. For (10800, 18000] the ends 14400 and 18000
  // qualify, so the starts are 10800 and 14400.
  EXPECT_EQ(starts(hourStart + 3600, hourStart + 3 * 3600), (std::vector<int64_t>{hourStart + 3600, hourStart + 7200}));
  // The first span ends at 10800, one second past this bound, so none is picked.
  EXPECT_EQ(starts(0, hourStart + 3599), std::vector<int64_t>{});
  EXPECT_EQ(starts(0, far), (std::vector<int64_t>{hourStart, hourStart + 3600, hourStart + 7200}));

  // Without a span in the range the child tables are not read at all.
  connection->execute("DROP VIEW app_history; DROP TABLE app_hourly");
  EXPECT_TRUE(loadRollupSpans(*connection, RollupTier::hourly, hourStart + 3 * 3600, far).empty());
  // Once a span falls in the range, the missing app table makes the load fail.
  EXPECT_THROW(loadRollupSpans(*connection, RollupTier::hourly, 0, far), StoreError);
}

TEST(TierRowsTest, LoadingIntoOneTotalEqualsMergingEachSpanInTurn) {
  TempDir dir;
  const auto connection = databaseAt(dir, 9);
  // Three hours sharing some names, apps and blockers and not others.
  for (int64_t hour = 0; hour < 3; ++hour) {
    const int64_t ts = hourStart + hour * 3600 + 60;
    MinuteTotals minutes(false, 80 - static_cast<double>(hour), {8});
    minutes.add(sample(ts, hour != 1));
    minutes.add(ProcessUsageRow{ts, 1, 7, 10, 1.5 + static_cast<double>(hour), 2.5, 4096, 512});
    // Odd hours use process name 3 and even hours name 2, so names are shared between only some of
    // the hours.
    minutes.add(ProcessUsageRow{ts, 2 + static_cast<int64_t>(hour % 2), 8, 11, 0.5, 0.125, 100, 3});
    if (hour == 2) {
      minutes.add(ProcessUsageRow{ts, 3, std::nullopt, 12, 0.25, 0.5, 10, 0});
    }
    minutes.add(GroupUsageRow{ts, 7, 4, 5, 0.5, std::nullopt, 1000, 3, 8192});
    // Hour 1 gives group 8 (12 - 4); hours 0 and 2 give group 12.
    minutes.add(GroupUsageRow{ts, 12 - static_cast<int64_t>(hour % 2) * 4, 2, 2, std::nullopt, 0.75, 20, 1, 300});
    minutes.add(BlockerRow{ts, 7, hour == 0 ? "display" : "system", 60, 2, 400});
    writeRollupRows(*connection, RollupTier::hourly,
                    RollupSpan{hourStart + hour * 3600, hourStart + (hour + 1) * 3600, minutes.spanTotals()},
                    std::nullopt);
  }
  for (const auto& [since, until] : std::vector<std::pair<int64_t, int64_t>>{
           {0, far}, {hourStart + 3600, hourStart + 3 * 3600}, {0, hourStart + 3600}, {0, hourStart}}) {
    SpanTotals expected;
    const std::vector<RollupSpan> each = loadRollupSpans(*connection, RollupTier::hourly, since, until);
    for (const RollupSpan& span : each) {
      expected.merge(span.totals);
    }
    SpanTotals merged;
    // When given a total to merge into, the returned spans keep only their system totals; names,
    // apps and blockers go into `merged`.
    const std::vector<RollupSpan> spans = loadRollupSpans(*connection, RollupTier::hourly, since, until, merged);
    EXPECT_EQ(merged, expected) << since << " " << until;
    ASSERT_EQ(spans.size(), each.size());
    for (size_t index = 0; index < spans.size(); ++index) {
      EXPECT_EQ(spans[index].start, each[index].start);
      EXPECT_EQ(spans[index].end, each[index].end);
      EXPECT_EQ(spans[index].totals.system, each[index].totals.system);
      EXPECT_TRUE(spans[index].totals.names.empty());
      EXPECT_TRUE(spans[index].totals.apps.empty());
      EXPECT_TRUE(spans[index].totals.blockers.empty());
    }
  }
}

TEST(TierRowsTest, OlderSchemaVersions) {
  TempDir dir;
  // Version 5 has no rollup tables, and loading gives no spans.
  EXPECT_TRUE(loadRollupSpans(*databaseAt(dir, 5), RollupTier::hourly, 0, far).empty());
  for (const int64_t version : {6, 7}) {
    const auto connection = databaseAt(dir, version);
    connection->execute(
        "INSERT INTO sample_hourly (period_start, period_end, samples, first_sample_ts, last_sample_ts, interval_s, "
        "cpu_pct, on_battery_s, mem_used_bytes_max, swap_used_bytes_max, mem_pressure_level_max, "
        "mem_pressure_elevated_s, thermal_state_max, total_cpu_s, total_energy_j, listed_cpu_s, listed_energy_j, "
        "quiet_cpu_s, quiet_energy_j, quiet_apps_cpu_s, quiet_apps_energy_j, samples_with_app_totals, "
        "samples_with_power, interval_with_power_s, asleep_s, samples_with_display, display_off_s, "
        "display_on_unattended_s, samples_reports_checked) "
        "VALUES (0, 3600, 2, 60, 120, 120.0, 25.0, 0.0, -5, 7, 1, 0.0, 0, 3.0, 4.0, 1.0, 1.0, 0.5, 0.5, 0.5, 0.5, "
        "0, 0, 0.0, 0.0, 0, 0.0, 0.0, 2)");
    connection->execute(
        "INSERT INTO app_hourly (period_start, group_id, samples, samples_with_app_totals, cpu_s, energy_j, "
        "disk_written_bytes, tasks_started, unlisted_cpu_s, footprint_bytes_max) "
        "VALUES (0, 7, 2, 2, 1.0, 1.0, 10, 4, 0.0, 100)");
    if (version == 7) {
      connection->execute("UPDATE app_hourly SET samples_with_app_footprint = 2");
    }
    const auto spans = loadRollupSpans(*connection, RollupTier::hourly, 0, 3600);
    ASSERT_EQ(spans.size(), 1u) << version;
    const SpanTotals& totals = spans[0].totals;
    EXPECT_EQ(totals.system.count, 2);
    // cpuPercentSeconds is cpu_pct times interval_s: 25 × 120 = 3000.
    EXPECT_DOUBLE_EQ(totals.system.cpuPercentSeconds, 3000);
    EXPECT_EQ(totals.system.maxMemUsedBytes, 0u);  // a negative stored figure reads as 0
    EXPECT_EQ(totals.system.maxSwapUsedBytes, 7u);
    EXPECT_EQ(totals.system.samplesReportsChecked, 2);
    // Columns added after these versions read as 0.
    EXPECT_EQ(totals.system.samplesWithSystemGroups, 0);
    EXPECT_EQ(totals.system.systemEnergyJoules, 0);
    EXPECT_EQ(totals.system.gpuUtilizationSeconds, 0);
    // samples_with_app_footprint is set only in the version 7 file, so version 6 reads 0.
    EXPECT_EQ(totals.apps.at(7).samplesWithAppFootprint, version == 7 ? 2 : 0);
    EXPECT_EQ(totals.apps.at(7).tasksStarted, 4);
  }
}

}  // namespace tier_rows_test
