#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/findings/EpisodeLookBack.h"
#include "core/findings/FindingsData.h"
#include "core/findings/FindingsDataCache.h"
#include "core/findings/FindingsEngine.h"
#include "core/findings/StoreFindings.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

using findings_fixtures::FixtureDatabase;
using testing_support::TempDir;

// The findings over the reduced form of the days before a period equal those
// over the full data: a table of histories, each with a problem of one rule
// family around the period's start, read through the loader in both forms
// and through the findings report.
namespace reduced_form_test {

const ReadOnlyOpen::Mode shared = ReadOnlyOpen::Mode::shared;

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;
// 2024-01-10 00:00 UTC, the local day (in UTC) that holds the period's start.
constexpr int64_t day0 = 1704844800;
// The period: from 02:00 that day for four hours. The history runs from eight
// hours before it, and over the same hours of the day a week earlier.
constexpr int64_t since = day0 + 2 * hour;
constexpr int64_t until = since + 4 * hour;
constexpr int64_t historyStart = since - 8 * hour;
constexpr int64_t weekEarlier = day0 - 7 * day;

constexpr int64_t mebibyte = 1048576;

std::set<FindingRule> allRules() { return {FindingRules::all.begin(), FindingRules::all.end()}; }

// The apps of every history: a user's app, a system service, the collector
// and a user's helper without a desktop id (the crash-looping one).
enum App : size_t { editor, indexer, collector, worker, appCount };

// One app in one minute: its kernel totals (written in a sample with app
// totals) and its one recorded process.
struct AppMinute {
  bool kernelRow = true;
  double cpuSeconds = 1;
  double energyJoules = 10;
  int64_t diskWrittenBytes = 4096;
  int64_t tasksStarted = 0;
  std::optional<int64_t> kernelFootprint = 200 * mebibyte;
  double processCpuSeconds = 0.8;
  double processEnergyJoules = 8;
  int64_t processFootprint = 150 * mebibyte;
  int64_t processDiskBytes = 2048;
};

struct Minute {
  int64_t timestamp = 0;
  bool appTotals = true;
  std::optional<bool> onBattery = false;
  double batteryPercent = 90;
  double dischargeWatts = -10;
  int64_t pressureLevel = 1;
  bool displayOn = true;
  double idleSeconds = 0;
  std::array<AppMinute, appCount> apps{};
  // Apps holding a system sleep assertion.
  std::vector<App> holders;
  // Crash reports of the worker, and CPU reports of the editor.
  int64_t crashes = 0;
  int64_t cpuReports = 0;
};

// Shapes one minute of a history.
using Shape = std::function<void(Minute&)>;

struct Case {
  std::string name;
  Shape shape;
  FindingRule rule;
  // The rule's finding crosses the period's start; otherwise it lies wholly
  // before it (and is dropped).
  bool crossesStart = true;
};

// Names a case in a failure's message.
void PrintTo(const Case& example, std::ostream* out) { *out << example.name; }

bool within(const Minute& minute, int64_t from, int64_t to) {
  return minute.timestamp > from && minute.timestamp <= to;
}

// A history of every minute of both stretches, each shaped by `shape`.
void writeHistory(FixtureDatabase& db, const Shape& shape) {
  const std::array<const char*, appCount> names{"Editor", "tracker-miner-fs-3", "quillmered", "worker"};
  db.execute("BEGIN");
  db.addGroup(1, names[editor], "org.example.Editor");
  db.addGroup(2, names[indexer], std::nullopt, "system");
  db.addGroup(3, names[collector], std::nullopt);
  db.addGroup(4, names[worker], std::nullopt);
  for (const auto& [first, last] : {std::pair{weekEarlier, weekEarlier + 6 * hour}, std::pair{historyStart, until}}) {
    for (int64_t t = first + 60; t <= last; t += 60) {
      Minute minute;
      minute.timestamp = t;
      shape(minute);
      const bool unattended = !minute.displayOn || minute.idleSeconds >= 1800;
      db.addSample({.timestamp = t,
                    .cpuPercent = 30,
                    .onBattery = minute.onBattery,
                    .batteryPercent = minute.batteryPercent,
                    .dischargeWatts = minute.dischargeWatts,
                    .memoryPressureLevel = minute.pressureLevel,
                    .quietGroups = minute.appTotals ? std::optional<int64_t>(0) : std::nullopt,
                    .asleepSeconds = 0.0,
                    .displayOn = minute.displayOn,
                    .userIdleSeconds = unattended ? std::max(minute.idleSeconds, 1800.0) : minute.idleSeconds,
                    .diagnosticReportsChecked = 1,
                    .quietSystemGroups = 0,
                    .quietSystemCpuSeconds = 0.0});
      for (size_t app = 0; app < appCount; ++app) {
        const AppMinute& figures = minute.apps[app];
        const auto group = static_cast<int64_t>(app + 1);
        if (minute.appTotals && figures.kernelRow) {
          db.addGroupUsage({.timestamp = t,
                            .groupID = group,
                            .cpuSeconds = figures.cpuSeconds,
                            .energyJoules = figures.energyJoules,
                            .diskWrittenBytes = figures.diskWrittenBytes,
                            .tasksStarted = figures.tasksStarted,
                            .footprintBytes = figures.kernelFootprint});
        }
        db.addProcess({.timestamp = t,
                       .pid = 100 * group,
                       .name = names[app],
                       .groupID = group,
                       .cpuSeconds = figures.processCpuSeconds,
                       .energyJoules = figures.processEnergyJoules,
                       .footprintBytes = figures.processFootprint,
                       .diskWrittenBytes = figures.processDiskBytes});
      }
      for (App app : minute.holders) {
        db.addBlocker(t, static_cast<int64_t>(app) + 1, "system", 60, 1, 600);
      }
      if (minute.crashes > 0) {
        db.addReport(t, names[worker], "crash", "mac", std::nullopt, std::nullopt, minute.crashes, t - 50, t - 10);
      }
      if (minute.cpuReports > 0) {
        db.addReport(t, names[editor], "cpu-usage", "mac", std::nullopt, std::nullopt, minute.cpuReports, t - 50,
                     t - 10);
      }
    }
  }
  db.execute("COMMIT");
}

// Battery draining at `watts` through the minutes of from < ts <= to.
void drain(Minute& minute, int64_t from, int64_t to, double watts) {
  if (within(minute, from, to)) {
    minute.onBattery = true;
    minute.dischargeWatts = watts;
    minute.batteryPercent = 90 - static_cast<double>(minute.timestamp - from) / 600;
  }
}

// A day of process storms, heavy writes, a collector over its budget and
// resource reports from `from` to `to`.
void busyDay(Minute& minute, int64_t from, int64_t to) {
  if (within(minute, from, to)) {
    AppMinute& app = minute.apps[editor];
    app.cpuSeconds = 30;
    app.tasksStarted = 120;
    app.diskWrittenBytes = 120000000;
    minute.apps[collector].cpuSeconds = 10;
    minute.cpuReports = minute.timestamp % (30 * 60) == 0 ? 1 : 0;
  }
}

// The editor's regression: four times the CPU energy on the period's day
// than a week earlier.
void regression(Minute& minute) {
  if (minute.timestamp > day0) {
    minute.apps[editor].energyJoules = 40;
  }
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {"fast drain from the day before",
       [](Minute& m) { drain(m, since - 3 * hour, since + hour, 20); },
       FindingRule::fastDrain},
      {"fast drain wholly before the period",
       [](Minute& m) { drain(m, since - 6 * hour, since - 4 * hour, 20); },
       FindingRule::fastDrain, false},
      {"high drain with no busy app",
       [](Minute& m) { drain(m, since - 3 * hour, since + 30 * 60, 8); },
       FindingRule::highBackground},
      {"busy service on battery",
       [](Minute& m) {
         drain(m, since - 3 * hour, since + hour, 5);
         if (within(m, since - 3 * hour, since + hour)) {
           m.apps[indexer].cpuSeconds = 60;
         }
       },
       FindingRule::busyServiceOnBattery},
      {"sleep held since the day before",
       [](Minute& m) {
         if (within(m, since - 5 * hour, since + 2 * hour)) {
           m.holders = {editor};
           m.displayOn = false;
         }
       },
       FindingRule::sleepPrevented},
      {"awake and unattended since the day before",
       [](Minute& m) {
         if (within(m, since - 5 * hour, since + 2 * hour)) {
           m.idleSeconds = 4000;
         }
       },
       FindingRule::awakeUnattended},
      {"memory pressure with a growing app",
       [](Minute& m) {
         if (within(m, since - 3 * hour, since + 20 * 60)) {
           m.pressureLevel = 2;
           m.apps[editor].kernelFootprint = 200 * mebibyte + (m.timestamp - since + 3 * hour) / 60 * mebibyte;
         }
       },
       FindingRule::memoryGrowth},
      {"app memory growing by the kernel's footprint",
       [](Minute& m) {
         if (within(m, since - 6 * hour, until)) {
           m.apps[editor].kernelFootprint = 1024 * mebibyte + (m.timestamp - since + 6 * hour) * 200 * mebibyte / hour;
         }
       },
       FindingRule::memoryGrowth},
      {"app memory growing by its processes without the kernel's footprint",
       [](Minute& m) {
         m.apps[editor].kernelFootprint.reset();
         if (within(m, since - 6 * hour, until)) {
           m.apps[editor].processFootprint = 1024 * mebibyte + (m.timestamp - since + 6 * hour) * 200 * mebibyte / hour;
         }
       },
       FindingRule::memoryGrowth},
      {"crash loop from the day before",
       [](Minute& m) { m.crashes = within(m, since - 3 * hour, since + 30 * 60) ? 2 : 0; },
       FindingRule::crashLoop},
      {"process storm on a day split by the start",
       [](Minute& m) {
         busyDay(m, day0 + 30 * 60, since + hour);
         busyDay(m, day0 - 20 * 3600, day0 - 18 * 3600);
       },
       FindingRule::processStorm},
      {"heavy writes on a day split by the start",
       [](Minute& m) { busyDay(m, day0 + 30 * 60, since + hour); },
       FindingRule::heavyDiskWrites},
      {"collector over its budget on a day split by the start",
       [](Minute& m) { busyDay(m, day0 + 30 * 60, since + hour); },
       FindingRule::collectorOverBudget},
      {"resource reports on a day split by the start",
       [](Minute& m) { busyDay(m, day0 + 30 * 60, since + hour); },
       FindingRule::resourceReport},
      {"regression against a week earlier with app totals",
       [](Minute& m) { regression(m); },
       FindingRule::weeklyRegression},
      {"regression against a week earlier without app totals",
       [](Minute& m) {
         regression(m);
         m.appTotals = m.timestamp > historyStart;
       },
       FindingRule::weeklyRegression, false},
  };
  return table;
}

// The reduced form made of the full data: in every sample at or before
// `through` with app totals and the kernel's footprint in each row, all of
// the CPU counts as listed, and the processes' footprint and pids go.
FindingsData reduced(const FindingsData& full, int64_t through) {
  FindingsData data = full;
  data.processIDs.clear();
  data.processStart = {0};
  for (size_t k = 0; k < data.samples.size(); ++k) {
    const FindingsData::Sample& sample = data.samples[k];
    bool kernelFootprints = true;
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      kernelFootprints = kernelFootprints && data.rows[r].usage.appFootprintBytes.has_value();
    }
    const bool reduce = sample.timestamp <= through && sample.hasAppTotals && kernelFootprints;
    for (size_t r = data.rowStart[k]; r < data.rowStart[k + 1]; ++r) {
      if (reduce) {
        data.rows[r].usage.listedCpuSeconds = data.rows[r].usage.cpuSeconds;
        data.rows[r].usage.footprintBytes.reset();
      } else {
        const auto pids = full.processIDsOf(r);
        data.processIDs.insert(data.processIDs.end(), pids.begin(), pids.end());
      }
      data.processStart.push_back(data.processIDs.size());
    }
  }
  return data;
}

bool crossesStart(const Finding& finding) { return finding.period.start < since && finding.period.end > since; }

class ReducedFormTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReducedFormTest, FindingsEqualThoseOfTheFullData) {
  const Case& example = GetParam();
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  writeHistory(db, example.shape);
  const FindingsConfiguration configuration;
  const TimeZone zone = TimeZone::utc();
  const int64_t from = since - StoreFindings::findingsLookbackSeconds;
  const int64_t kernelFiguresThrough = zone.startOfLocalDay(since);
  ASSERT_EQ(kernelFiguresThrough, day0);

  const FindingsData full = FindingsData::load(db.connection(), from, until);
  const FindingsData loaded = FindingsData::load(db.connection(), from, until, kernelFiguresThrough);
  EXPECT_EQ(loaded, reduced(full, kernelFiguresThrough));
  EXPECT_LE(loaded.processIDs.size(), full.processIDs.size());

  const EpisodeOrigins origins = EpisodeLookBack::read(db.connection(), full, configuration);
  const std::vector<Finding> expected =
      FindingsEngine::evaluate(full, configuration, zone, since, allRules(), FindingsEngine::RuleFamilies::standard(),
                               origins);
  // The case holds what it is named after.
  const auto ofRule = [&example](const Finding& finding) { return finding.rule == example.rule; };
  if (example.crossesStart) {
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [&](const Finding& finding) { return ofRule(finding) && crossesStart(finding); }));
  } else {
    EXPECT_FALSE(std::any_of(expected.begin(), expected.end(), ofRule));
  }

  EXPECT_EQ(FindingsEngine::evaluate(loaded, configuration, zone, since, allRules(),
                                     FindingsEngine::RuleFamilies::standard(), origins),
            expected);

  // Through the report, with the processes' details left out, on one
  // connection and on several.
  const auto none = [](const Finding&) { return false; };
  for (int connections : {1, 4}) {
    const FindingsReport report =
        StoreFindings::findingsReport(db.path(), shared, since, until, configuration, zone, allRules(),
                                      FindingsEngine::RuleFamilies::standard(), connections, nullptr, none);
    EXPECT_EQ(report.findings, expected) << connections << " connections";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReducedFormTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char c : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A kept entry read in the reduced form for one start is read again in full
// where a later report starts a day earlier, and each report equals one
// made without the cache and the engine's findings over the full data.
TEST(ReducedFormCacheTest, ReportsOfEarlierStartsReadTheFullFormAgain) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  writeHistory(db, [](Minute& m) {
    drain(m, since - 3 * hour, since + hour, 20);
    if (within(m, since - 6 * hour, until)) {
      m.apps[editor].kernelFootprint.reset();
      m.apps[editor].processFootprint = 1024 * mebibyte + (m.timestamp - since + 6 * hour) * 200 * mebibyte / hour;
    }
    busyDay(m, day0 + 30 * 60, since + hour);
    busyDay(m, historyStart, day0 - 30 * 60);
  });
  const FindingsConfiguration configuration;
  const TimeZone zone = TimeZone::utc();
  const auto none = [](const Finding&) { return false; };
  FindingsDataCache cache;
  for (int64_t start : {since, since - 3 * hour, since + hour, since}) {
    const FindingsReport cached =
        StoreFindings::findingsReport(db.path(), shared, start, until, configuration, zone, allRules(),
                                      FindingsEngine::RuleFamilies::standard(), 1, &cache, none);
    const FindingsReport fresh =
        StoreFindings::findingsReport(db.path(), shared, start, until, configuration, zone, allRules(),
                                      FindingsEngine::RuleFamilies::standard(), 1, nullptr, none);
    EXPECT_EQ(cached, fresh) << start;
    const FindingsData full =
        FindingsData::load(db.connection(), start - StoreFindings::findingsLookbackSeconds, until);
    EXPECT_EQ(cached.findings,
              FindingsEngine::evaluate(full, configuration, zone, start, allRules(),
                                       FindingsEngine::RuleFamilies::standard(),
                                       EpisodeLookBack::read(db.connection(), full, configuration)))
        << start;
    // The report that starts the day before has that day's storm, which
    // only the full form shows.
    const bool stormBefore = std::any_of(cached.findings.begin(), cached.findings.end(), [](const Finding& finding) {
      return finding.rule == FindingRule::processStorm && finding.period.start < day0;
    });
    EXPECT_EQ(stormBefore, start < day0) << start;
  }
}

}  // namespace reduced_form_test
