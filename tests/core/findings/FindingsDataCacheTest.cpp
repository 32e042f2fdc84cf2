#include "core/findings/FindingsDataCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "core/findings/StoreFindings.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using testing_support::TempDir;

// The kept findings data through the collector's roll-ups.
namespace findings_data_cache_test {

const ReadOnlyOpen::Mode shared = ReadOnlyOpen::Mode::shared;

constexpr int64_t hour = 3600;
// 2024-01-10 00:00 UTC.
constexpr int64_t start = 1704844800;
constexpr int64_t end = start + 6 * hour;

// Six hours of minutes on battery at 20 W with a busy editor from the third.
void writeHistory(FixtureDatabase& db) {
  db.execute("BEGIN");
  db.addGroup(1, "Editor", "org.example.Editor");
  for (int64_t t = start + 60; t <= end; t += 60) {
    const bool busy = t > start + 2 * hour;
    db.addSample({.timestamp = t,
                  .cpuPercent = busy ? 90 : 10,
                  .onBattery = true,
                  .batteryPercent = 95 - static_cast<double>(t - start) / 600,
                  .dischargeWatts = 20,
                  .quietGroups = 0,
                  .asleepSeconds = 0.0,
                  .displayOn = true,
                  .userIdleSeconds = 0.0,
                  .diagnosticReportsChecked = 1});
    db.addGroupUsage({.timestamp = t, .groupID = 1, .cpuSeconds = busy ? 50.0 : 1.0, .energyJoules = busy ? 600.0 : 10.0});
    db.addProcess({.timestamp = t, .pid = 42, .name = "editor", .groupID = 1, .cpuSeconds = busy ? 50.0 : 1.0,
                   .energyJoules = busy ? 600.0 : 10.0});
  }
  db.execute("COMMIT");
}

// What a roll-up of the minutes through `through` leaves: no minute rows at
// or before it, and its progress.
void rollUp(FixtureDatabase& db, int64_t through) {
  for (const char* table : {"sample", "process_usage", "group_usage", "sleep_blocker", "diagnostic_report"}) {
    db.execute(std::string("DELETE FROM ") + table + " WHERE ts <= " + std::to_string(through));
  }
  db.execute("UPDATE rollup_progress SET minutes_rolled_through = " + std::to_string(through));
}

// A roll-up of minutes before the newest kept sample keeps the data after it:
// the next reports equal fresh ones and come from the kept rows, not the
// file. A roll-up through every kept sample leaves nothing to keep.
TEST(FindingsDataCacheTest, KeptDataOutliveARollUpOfOlderMinutes) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  writeHistory(db);
  const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
  FindingsDataCache cache;
  const auto report = [&](int64_t since, FindingsDataCache* through) {
    return StoreFindings::findingsReport(db.path(), shared, since, end, FindingsConfiguration::standard,
                                         TimeZone::utc(), rules, FindingsEngine::RuleFamilies::standard(), 1,
                                         through);
  };
  const FindingsReport before = report(start + hour, &cache);
  ASSERT_FALSE(before.findings.empty());

  rollUp(db, start + hour);
  // A copy of the rolled-up file tells what the reports must be. Rows taken
  // away behind the collector's back (it never does that) stay in the kept
  // data: the reports come from them.
  const std::filesystem::path copy = dir / "copy.sqlite";
  db.execute("VACUUM INTO '" + copy.string() + "'");
  const auto expected = [&](int64_t since) {
    return StoreFindings::findingsReport(copy.string(), shared, since, end, FindingsConfiguration::standard,
                                         TimeZone::utc(), rules, FindingsEngine::RuleFamilies::standard(), 1);
  };
  db.execute("DELETE FROM group_usage");
  db.execute("DELETE FROM process_usage");
  for (const int64_t since : {start + hour, start + 90 * 60}) {
    EXPECT_EQ(report(since, &cache), expected(since)) << since;
    EXPECT_NE(report(since, nullptr), expected(since)) << since;
  }

  rollUp(db, end);
  EXPECT_EQ(report(start + hour, &cache), report(start + hour, nullptr));
  EXPECT_EQ(report(start + hour, &cache).sampleCount, 0);
}

}  // namespace findings_data_cache_test
