#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/findings/FindingsDataCache.h"
#include "core/findings/StoreFindings.h"
#include "core/reader/StoreReader.h"
#include "core/reader/UsageTotalsCache.h"
#include "core/storage/StoreError.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using testing_support::TempDir;

// The findings counts of several periods from one load equal the number of
// findings of each period's own report: a table of weeks, each read as the
// Week section reads them (this week so far and last week up to the same
// moment), without a cache, with a fresh one and with one that a report of
// the last seven days filled in the reduced form first; and that report from
// the data the counts kept, without a load of its own. The Week's one pass
// (counts and day reports together) equals the two reads it replaces.
namespace findings_counts_test {

const ReadOnlyOpen::Mode shared = ReadOnlyOpen::Mode::shared;

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;
constexpr int64_t week = 7 * day;
constexpr int64_t mebibyte = 1048576;

std::set<FindingRule> allRules() { return {FindingRules::all.begin(), FindingRules::all.end()}; }

// A user's app, a system service and the collector, each with one process.
enum App : int64_t { editor = 1, indexer, collector };

// What one minute records beyond an idle machine on mains power.
struct Minute {
  int64_t timestamp = 0;
  std::optional<double> drainWatts;
  bool sleepHeld = false;
  // The editor starts processes and writes heavily (a storm's day).
  bool busy = false;
};

using Shape = std::function<void(Minute&)>;

struct Case {
  std::string name;
  TimeZone zone;
  // This week's Monday and last week's, 00:00 local, and now.
  int64_t monday = 0;
  int64_t lastMonday = 0;
  int64_t now = 0;
  // The stretches of recorded minutes, (first, last].
  std::vector<std::pair<int64_t, int64_t>> stretches;
  Shape shape;
  // Whether each week has a finding.
  bool thisWeekFinds = true;
  bool lastWeekFinds = true;
};

void PrintTo(const Case& example, std::ostream* out) { *out << example.name; }

bool within(const Minute& minute, int64_t from, int64_t to) {
  return minute.timestamp > from && minute.timestamp <= to;
}

void writeHistory(FixtureDatabase& db, const Case& example) {
  db.execute("BEGIN");
  db.addGroup(editor, "Editor", "org.example.Editor");
  db.addGroup(indexer, "tracker-miner-fs-3", std::nullopt, "system");
  db.addGroup(collector, "quillmered", std::nullopt);
  for (const auto& [first, last] : example.stretches) {
    for (int64_t t = first + 60; t <= last; t += 60) {
      Minute minute;
      minute.timestamp = t;
      example.shape(minute);
      const bool onBattery = minute.drainWatts.has_value();
      db.addSample({.timestamp = t,
                    .cpuPercent = 20,
                    .onBattery = onBattery,
                    .batteryPercent = onBattery ? 90 - static_cast<double>(t % day) / 2000 : 95,
                    .dischargeWatts = minute.drainWatts.value_or(-10),
                    .quietGroups = 0,
                    .asleepSeconds = 0.0,
                    .displayOn = !minute.sleepHeld,
                    .userIdleSeconds = minute.sleepHeld ? 4000.0 : 0.0,
                    .diagnosticReportsChecked = 1,
                    .quietSystemGroups = 0,
                    .quietSystemCpuSeconds = 0.0});
      for (const App app : {editor, indexer, collector}) {
        const bool busy = minute.busy && app == editor;
        db.addGroupUsage({.timestamp = t,
                          .groupID = app,
                          .cpuSeconds = busy ? 30.0 : 1.0,
                          .energyJoules = busy ? 300.0 : 10.0,
                          .diskWrittenBytes = busy ? 120000000 : 4096,
                          .tasksStarted = busy ? 120 : 0,
                          .footprintBytes = 200 * mebibyte});
        db.addProcess({.timestamp = t,
                       .pid = 100 * app + (busy ? t / 60 % 50 : 0),
                       .name = app == editor ? "editor" : app == indexer ? "tracker" : "quillmered",
                       .groupID = app,
                       .cpuSeconds = busy ? 2.0 : 0.8,
                       .energyJoules = 8,
                       .footprintBytes = 150 * mebibyte,
                       .diskWrittenBytes = 2048});
      }
      if (minute.sleepHeld) {
        db.addBlocker(t, editor, "system", 60, 1, 600);
      }
    }
  }
  db.execute("COMMIT");
}

// Monday 9 November 2026, 00:00 UTC, and Thursday noon of that week.
constexpr int64_t novemberMonday = 1794182400;
constexpr int64_t novemberNow = novemberMonday + 3 * day + 12 * hour;
// Monday 9 March 2026, 00:00 in New York (EDT), the day after the clocks
// went forward, and Monday 2 March, 00:00 EST; now is Wednesday noon EDT.
constexpr int64_t marchMonday = 1773028800;
constexpr int64_t marchLastMonday = 1772427600;
constexpr int64_t marchNow = marchMonday + 2 * day + 12 * hour;

// Eight hours either side of `t`.
std::pair<int64_t, int64_t> around(int64_t t) { return {t - 8 * hour, t + 8 * hour}; }

const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {"findings cross each week's start and last week's end",
       TimeZone::utc(),
       novemberMonday,
       novemberMonday - week,
       novemberNow,
       {around(novemberMonday - week), around(novemberNow - week), around(novemberMonday), {novemberNow - 4 * hour, novemberNow}},
       [](Minute& m) {
         for (const int64_t start : {novemberMonday - week, novemberMonday}) {
           if (within(m, start - 2 * hour, start + 2 * hour)) {
             m.drainWatts = 20;
           }
           m.busy = m.busy || within(m, start + hour, start + 5 * hour);
         }
         if (within(m, novemberNow - week - 2 * hour, novemberNow - week + 2 * hour)) {
           m.drainWatts = 22;
         }
       }},
      {"a week after the clocks went forward in New York",
       *TimeZone::named("America/New_York"),
       marchMonday,
       marchLastMonday,
       marchNow,
       {around(marchLastMonday), {marchMonday - 30 * hour, marchMonday + 8 * hour}, around(marchNow - week),
        {marchNow - 3 * hour, marchNow}},
       [](Minute& m) {
         // A storm on the short Sunday and a drain over each Monday's start.
         m.busy = within(m, marchMonday - 20 * hour, marchMonday - 14 * hour);
         for (const int64_t start : {marchLastMonday, marchMonday}) {
           if (within(m, start - 2 * hour, start + hour)) {
             m.drainWatts = 20;
           }
         }
         if (within(m, marchNow - hour, marchNow)) {
           m.drainWatts = 20;
         }
       }},
      {"sleep held for two days into this week",
       TimeZone::utc(),
       novemberMonday,
       novemberMonday - week,
       novemberNow,
       {{novemberMonday - 2 * day - 12 * hour, novemberMonday + 6 * hour}, around(novemberMonday - week)},
       [](Minute& m) {
         m.sleepHeld = within(m, novemberMonday - 2 * day - 11 * hour, novemberMonday + 5 * hour);
         if (within(m, novemberMonday - week - 2 * hour, novemberMonday - week + 2 * hour)) {
           m.drainWatts = 20;
         }
       }},
      {"weeks with nothing recorded, the history in last week's lookback",
       TimeZone::utc(),
       novemberMonday,
       novemberMonday - week,
       novemberNow,
       {around(novemberMonday - week - 3 * day)},
       [](Minute& m) {
         if (within(m, novemberMonday - week - 3 * day - hour, novemberMonday - week - 3 * day + hour)) {
           m.drainWatts = 20;
         }
       },
       false,
       false},
      {"weeks with nothing recorded, no history at all",
       TimeZone::utc(),
       novemberMonday,
       novemberMonday - week,
       novemberNow,
       {},
       [](Minute&) {},
       false,
       false},
  };
  return table;
}

// The case's history written, and the periods the Week counts: this week so
// far and last week up to the same moment.
class FindingsCountsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { writeHistory(db, GetParam()); }

  const Case& example = GetParam();
  TempDir dir;
  FixtureDatabase db{dir / "collector.sqlite", 9};
  const FindingsConfiguration configuration;
  const std::vector<StoreFindings::CountedPeriod> periods{{example.monday, example.now},
                                                          {example.lastMonday, example.now - week}};
};

TEST_P(FindingsCountsTest, CountsEqualThoseOfEachPeriodsReport) {
  const auto report = [&](const StoreFindings::CountedPeriod& period, FindingsDataCache* cache) {
    return StoreFindings::findingsReport(db.path(), shared, period.since, period.until, configuration, example.zone,
                                         allRules(), FindingsEngine::RuleFamilies::standard(), 1, cache);
  };
  std::vector<size_t> expected;
  std::vector<FindingsReport> reports;
  for (const StoreFindings::CountedPeriod& period : periods) {
    reports.push_back(report(period, nullptr));
    expected.push_back(reports.back().findings.size());
  }
  // The case holds what it is named after.
  EXPECT_EQ(expected[0] > 0, example.thisWeekFinds);
  EXPECT_EQ(expected[1] > 0, example.lastWeekFinds);

  const auto counts = [&](int connections, FindingsDataCache* cache) {
    return StoreFindings::findingsCounts(db.path(), shared, periods, configuration, example.zone, allRules(),
                                         connections, cache);
  };
  for (const int connections : {1, 4}) {
    EXPECT_EQ(counts(connections, nullptr), expected) << connections << " connections";
    FindingsDataCache fresh;
    EXPECT_EQ(counts(connections, &fresh), expected) << connections << " connections, fresh cache";
  }
  // The Findings section's last seven days first: its data are kept in the
  // reduced form before its start's day, later than last week's start.
  FindingsDataCache cache;
  report({example.now - week, example.now}, &cache);
  EXPECT_EQ(counts(4, &cache), expected);
  // Asked again, the kept evaluations answer the same.
  EXPECT_EQ(counts(1, &cache), expected);
  // The kept data are whole again after the counts: each week's report made
  // of them is the report made without them.
  for (size_t index = 0; index < periods.size(); ++index) {
    EXPECT_EQ(report(periods[index], &cache), reports[index]) << index;
  }

  // The counts first, as the Week section asks them before the findings of
  // the last seven days: their one load holds those days' data, so the
  // report of those days reads no row of its own. The file then loses its
  // app rows (the state the kept data belong to stays): the report made of
  // the kept data is still the one made of the file before, without them.
  const auto lastSevenDays = [&](FindingsDataCache* cache) {
    return StoreFindings::findingsReport(db.path(), shared, example.now - week, example.now, configuration,
                                         example.zone, allRules(), FindingsEngine::RuleFamilies::standard(), 4, cache,
                                         StoreFindings::noProcessDetails);
  };
  const FindingsReport unkept = lastSevenDays(nullptr);
  FindingsDataCache countsFirst;
  EXPECT_EQ(counts(4, &countsFirst), expected);
  db.execute("DELETE FROM process_usage");
  db.execute("DELETE FROM group_usage");
  EXPECT_EQ(lastSevenDays(&countsFirst), unkept);
}

// The reported periods of the Week: each local day of last week and of
// this week begun by `now`, up to its end or now, the same time of last
// week right after its whole day.
std::vector<StoreReader::Period> dayPeriods(const Case& example) {
  std::vector<StoreReader::Period> periods;
  for (const int64_t monday : {example.monday, example.lastMonday}) {
    int64_t start = monday;
    for (int day = 0; day < 7 && start < example.now; ++day) {
      // Past the end of a day of 23 or 25 hours and before the next one's.
      const int64_t next = example.zone.startOfLocalDay(start + 30 * hour);
      periods.push_back({start, std::min(next, example.now)});
      if (start <= example.now - week && example.now - week < next) {
        periods.push_back({start, example.now - week});
      }
      start = next;
    }
  }
  return periods;
}

// The Week's figures from one pass over the rows equal those of the two
// reads it replaces (the findings counts and the day reports), at one
// connection and at eight, with fresh caches and again with the caches the
// first pass filled.
TEST_P(FindingsCountsTest, OnePassEqualsTheSeparateReads) {
  const std::vector<StoreReader::Period> reported = dayPeriods(example);
  constexpr int64_t limit = 500;
  for (const int connections : {1, 8}) {
    StoreReader separate(db.path());
    separate.setScanConnections(connections);
    separate.setUsageTotalsCache(std::make_shared<UsageTotalsCache>());
    FindingsDataCache separateData;
    const std::vector<size_t> counts =
        StoreFindings::findingsCounts(separate, periods, configuration, example.zone, allRules(), &separateData);
    const std::vector<UsageReport> reports = separate.usageReports(reported, limit);
    EXPECT_EQ(counts[0] > 0, example.thisWeekFinds);

    StoreReader onePass(db.path());
    onePass.setScanConnections(connections);
    onePass.setUsageTotalsCache(std::make_shared<UsageTotalsCache>());
    FindingsDataCache onePassData;
    for (const char* caches : {"fresh caches", "caches kept by the pass before"}) {
      const StoreFindings::WeekFigures figures = StoreFindings::countsAndReports(
          onePass, periods, reported, limit, configuration, example.zone, allRules(), &onePassData);
      EXPECT_EQ(figures.counts, counts) << connections << " connections, " << caches;
      ASSERT_EQ(figures.reports.size(), reports.size());
      for (size_t index = 0; index < reports.size(); ++index) {
        EXPECT_EQ(figures.reports[index], reports[index])
            << connections << " connections, " << caches << ", period " << index;
      }
    }
    // Without a findings cache too.
    StoreReader uncached(db.path());
    uncached.setScanConnections(connections);
    const StoreFindings::WeekFigures figures =
        StoreFindings::countsAndReports(uncached, periods, reported, limit, configuration, example.zone, allRules());
    EXPECT_EQ(figures.counts, counts) << connections << " connections, no cache";
    EXPECT_EQ(figures.reports, reports) << connections << " connections, no cache";
  }
}

INSTANTIATE_TEST_SUITE_P(Weeks, FindingsCountsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char c : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(FindingsCountsTest, ABadPeriodIsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  const std::vector<StoreFindings::CountedPeriod> periods{{100, 200}, {300, 300}};
  try {
    StoreFindings::findingsCounts((dir / "missing.sqlite").string(), shared, periods, FindingsConfiguration(),
                                  TimeZone::utc(), allRules());
    FAIL() << "counted a period that ends at its start";
  } catch (const StoreError& error) {
    EXPECT_TRUE(error.is<StoreError::InvalidArgument>()) << error.what();
  }
  EXPECT_TRUE(StoreFindings::findingsCounts((dir / "missing.sqlite").string(), shared, {}, FindingsConfiguration(),
                                            TimeZone::utc(), allRules())
                  .empty());
}

}  // namespace findings_counts_test
