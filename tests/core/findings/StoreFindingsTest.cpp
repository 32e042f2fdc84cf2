#include "core/findings/StoreFindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/findings/FindingID.h"
#include "core/reader/Format.h"
#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"
#include "tests/core/findings/DailyRulesFixture.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/JsonNear.h"
#include "tests/support/TempDir.h"

using findings_fixtures::appSubject;
using findings_fixtures::FixtureDatabase;
using FindingsEngine::RuleFamilies;
using testing_support::TempDir;

namespace store_findings_test {

const ReadOnlyOpen::Mode shared = ReadOnlyOpen::Mode::shared;

std::set<FindingRule> allRules() { return {FindingRules::all.begin(), FindingRules::all.end()}; }

RuleFamilies silentFamilies() {
  RuleFamilies families;
  const auto none = [](const RuleContext&) { return std::vector<Finding>{}; };
  families.fastDrain = families.highBackground = families.heavyDiskWrites = families.memoryGrowth =
      families.memoryPressure = families.busyServiceOnBattery = families.weeklyRegression = families.processStorm =
          families.collectorOverBudget = families.crashLoop = families.resourceReport = none;
  families.sleep = [](const RuleContext&) { return std::pair<std::vector<Finding>, std::vector<Finding>>{}; };
  return families;
}

Finding appFinding(FindingRule rule, FindingSubject subject, int64_t start, int64_t end, FindingSeverity severity,
                   double recordedSeconds = 600) {
  Finding finding;
  finding.rule = rule;
  finding.subject = std::move(subject);
  finding.id = FindingID::derive(rule, finding.subject, start);
  finding.severity = severity;
  finding.period = FindingPeriod{start, end, false, recordedSeconds};
  finding.advice = "Advice.";
  return finding;
}

std::optional<StoreError> errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const StoreError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(StoreFindingsTest, BadPeriodsFailBeforeAnythingIsOpened) {
  TempDir dir;
  const std::string missing = (dir / "missing.sqlite").string();
  const StoreError expected = StoreError::invalidArgument("the period needs 0 <= since < until");
  for (const auto& [since, until] : std::vector<std::pair<int64_t, int64_t>>{{-1, 10}, {5, 5}, {6, 5}}) {
    EXPECT_EQ(errorOf([&] {
                StoreFindings::findingsReport(missing, shared, since, until, FindingsConfiguration{}, TimeZone::utc(),
                                              allRules());
              }),
              expected)
        << since << " " << until;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(StoreFindingsTest, ReportOverAnEmptyPeriod) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  FindingsConfiguration configuration;
  configuration.maxGapSeconds = 99;
  const FindingsReport report = StoreFindings::findingsReport(
      db.path(), shared, 0, 1, configuration, TimeZone::utc(), {FindingRule::resourceReport, FindingRule::fastDrain});
  FindingsReport expected;
  expected.since = 0;
  expected.until = 1;
  expected.rules = {FindingRule::fastDrain, FindingRule::resourceReport};
  expected.thresholds = configuration;
  EXPECT_EQ(report, expected);
}

TEST(StoreFindingsTest, CountsOnlySamplesAfterSinceWhileTheRulesSeeTheLookback) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  const int64_t since = 691201;
  for (int64_t t : {int64_t{1}, int64_t{2}, since, since + 60, since + 120}) {
    db.addSample({.timestamp = t, .intervalSeconds = 30, .quietGroups = t == since + 60 ? std::optional<int64_t>(0)
                                                                                          : std::nullopt});
  }
  std::vector<int64_t> seen;
  RuleFamilies families = silentFamilies();
  families.fastDrain = [&seen](const RuleContext& context) {
    for (const auto& sample : context.data.samples) {
      seen.push_back(sample.timestamp);
    }
    return std::vector<Finding>{};
  };
  const FindingsReport report = StoreFindings::findingsReport(db.path(), shared, since, since + 100,
                                                              FindingsConfiguration{}, TimeZone::utc(), allRules(),
                                                              families);
  // The load starts eight days before since: at 1, exclusive.
  EXPECT_EQ(seen, (std::vector<int64_t>{2, since, since + 60}));
  EXPECT_EQ(report.sampleCount, 1);
  EXPECT_EQ(report.recordedSeconds, 30);
  EXPECT_EQ(report.firstSampleAt, since + 60);
  EXPECT_EQ(report.lastSampleAt, since + 60);
  EXPECT_EQ(report.samplesWithAppTotals, 1);

  // Periods starting within eight days of the epoch load from 0.
  seen.clear();
  StoreFindings::findingsReport(db.path(), shared, 100000, since, FindingsConfiguration{}, TimeZone::utc(),
                                {FindingRule::fastDrain}, families);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, since}));
}

// An app that wrote and ran in processes of three names, a browser with a
// renderer helper, and a system finding.
class ReportWithAppFindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.addGroup(1, "Editor", "com.example.editor");
    db_.addGroup(2, "Browser", "com.example.browser");
    db_.addGroup(3, "Editor", "com.example.editor", "system");
    for (int64_t t = 60; t <= 7 * 3600; t += 60) {
      db_.addSample({.timestamp = t, .quietGroups = 0});
    }
    using P = FixtureDatabase::ProcessValues;
    db_.addProcess(P{.timestamp = 60, .pid = 11, .name = "editor", .groupID = 1, .cpuSeconds = 5, .footprintBytes = 3000,
                     .diskWrittenBytes = 100});
    db_.addProcess(P{.timestamp = 120, .pid = 11, .name = "editor", .groupID = 1, .cpuSeconds = 5,
                     .footprintBytes = 4000, .diskWrittenBytes = 100});
    db_.addProcess(P{.timestamp = 60, .pid = 12, .name = "indexer", .groupID = 1, .cpuSeconds = 1,
                     .footprintBytes = 9000, .diskWrittenBytes = 5000});
    db_.addProcess(P{.timestamp = 120, .pid = 13, .name = "indexer", .groupID = 1, .cpuSeconds = 1,
                     .footprintBytes = 100, .diskWrittenBytes = 5000});
    db_.addProcess(P{.timestamp = 60, .pid = 14, .name = "git", .groupID = 3, .cpuSeconds = 2, .footprintBytes = 10,
                     .diskWrittenBytes = 0});
    db_.addProcess(P{.timestamp = 60, .pid = 15, .name = "zsh", .groupID = 1, .cpuSeconds = 0.5, .footprintBytes = 10,
                     .diskWrittenBytes = 1});
    // Outside the findings' periods.
    db_.addProcess(P{.timestamp = 600, .pid = 16, .name = "late", .groupID = 1, .cpuSeconds = 99});
    db_.addProcess(P{.timestamp = 3600, .pid = 21, .name = "Browser Helper (Renderer)", .groupID = 2,
                     .cpuSeconds = 1});
  }

  RuleFamilies families() {
    RuleFamilies families = silentFamilies();
    const FindingSubject editor = appSubject("Editor", "com.example.editor");
    const FindingSubject browser = appSubject("Browser", "com.example.browser");
    families.heavyDiskWrites = [editor](const RuleContext&) {
      return std::vector<Finding>{appFinding(FindingRule::heavyDiskWrites, editor, 0, 120, FindingSeverity::medium)};
    };
    families.processStorm = [editor](const RuleContext&) {
      return std::vector<Finding>{appFinding(FindingRule::processStorm, editor, 0, 120, FindingSeverity::low)};
    };
    families.memoryGrowth = [editor](const RuleContext&) {
      return std::vector<Finding>{appFinding(FindingRule::memoryGrowth, editor, 0, 120, FindingSeverity::high)};
    };
    families.busyServiceOnBattery = [editor](const RuleContext&) {
      // No recorded process in its period: an empty list and unchanged advice.
      return std::vector<Finding>{
          appFinding(FindingRule::busyServiceOnBattery, editor, 1000, 1200, FindingSeverity::low)};
    };
    families.crashLoop = [editor](const RuleContext&) {
      return std::vector<Finding>{appFinding(FindingRule::crashLoop, editor, 0, 120, FindingSeverity::high)};
    };
    families.fastDrain = [](const RuleContext&) {
      return std::vector<Finding>{
          appFinding(FindingRule::fastDrain, FindingSubject::system(), 0, 120, FindingSeverity::medium)};
    };
    families.sleep = [browser](const RuleContext&) {
      return std::pair{
          std::vector<Finding>{
              appFinding(FindingRule::sleepPrevented, browser, 0, 21600, FindingSeverity::medium, 21600),
              appFinding(FindingRule::sleepPrevented, browser, 0, 21600, FindingSeverity::low, 21540)},
          std::vector<Finding>{}};
    };
    return families;
  }

  TempDir dir_;
  FixtureDatabase db_{dir_ / "collector.sqlite", 9};
};

const Finding& only(const FindingsReport& report, FindingRule rule, FindingSeverity severity) {
  for (const Finding& finding : report.findings) {
    if (finding.rule == rule && finding.severity == severity) {
      return finding;
    }
  }
  throw std::runtime_error("no such finding");
}

TEST_F(ReportWithAppFindingsTest, AppFindingsGetTheirTopProcesses) {
  const FindingsReport report = StoreFindings::findingsReport(db_.path(), shared, 0, 7 * 3600, FindingsConfiguration{},
                                                              TimeZone::utc(), allRules(), families());
  std::vector<FindingRule> order;
  for (const Finding& finding : report.findings) {
    order.push_back(finding.rule);
  }
  // Severity first, then the later end, then the id (which orders the pairs
  // of equal severity and end either way).
  ASSERT_EQ(order.size(), 8u);
  EXPECT_EQ((std::set<FindingRule>{order[0], order[1]}),
            (std::set<FindingRule>{FindingRule::memoryGrowth, FindingRule::crashLoop}));
  EXPECT_LT(report.findings[0].id, report.findings[1].id);
  EXPECT_EQ(order[2], FindingRule::sleepPrevented);
  EXPECT_EQ((std::set<FindingRule>{order[3], order[4]}),
            (std::set<FindingRule>{FindingRule::fastDrain, FindingRule::heavyDiskWrites}));
  EXPECT_LT(report.findings[3].id, report.findings[4].id);
  EXPECT_EQ((std::vector<FindingRule>{order[5], order[6], order[7]}),
            (std::vector<FindingRule>{FindingRule::sleepPrevented, FindingRule::busyServiceOnBattery,
                                      FindingRule::processStorm}));
  EXPECT_EQ(report.sampleCount, 7 * 60);

  const Finding& disk = only(report, FindingRule::heavyDiskWrites, FindingSeverity::medium);
  ASSERT_EQ(disk.relatedProcesses.size(), 3u);
  // The system's group of the same name and bundle id counts too: by name and bundle id only.
  EXPECT_EQ(disk.relatedProcesses[0], (FindingProcess{"indexer", 2, 10000, 9000, 2}));
  EXPECT_EQ(disk.relatedProcesses[1], (FindingProcess{"editor", 10, 200, 4000, 1}));
  EXPECT_EQ(disk.relatedProcesses[2].name, "zsh");
  EXPECT_EQ(disk.advice, "Advice. Recorded processes that wrote the most: indexer (" + Format::fileBytes(10000) +
                             "), editor (" + Format::fileBytes(200) + "), zsh (" + Format::fileBytes(1) + ").");

  const Finding& memory = only(report, FindingRule::memoryGrowth, FindingSeverity::high);
  EXPECT_EQ(memory.advice, "Advice. Its largest recorded processes: indexer (" + Format::memoryBytes(9000) +
                               "), editor (" + Format::memoryBytes(4000) + "), git (" + Format::memoryBytes(10) +
                               ").");

  const Finding& storm = only(report, FindingRule::processStorm, FindingSeverity::low);
  EXPECT_EQ(storm.advice, "Advice. Names caught with the most pids: indexer (2 pids), editor (1 pid), git (1 pid).");

  const Finding& service = only(report, FindingRule::busyServiceOnBattery, FindingSeverity::low);
  EXPECT_TRUE(service.relatedProcesses.empty());
  EXPECT_EQ(service.advice, "Advice.");

  // Crash loops and system findings are left as the rules made them.
  EXPECT_TRUE(only(report, FindingRule::crashLoop, FindingSeverity::high).relatedProcesses.empty());
  EXPECT_EQ(only(report, FindingRule::crashLoop, FindingSeverity::high).advice, "Advice.");
  EXPECT_EQ(only(report, FindingRule::fastDrain, FindingSeverity::medium).advice, "Advice.");
}

// A report that details only some findings is the full report with the
// others as the rules made them, without and through a cache.
TEST_F(ReportWithAppFindingsTest, OnlyTheFindingsAskedForGetTheirProcesses) {
  const auto report = [&](FindingsDataCache* cache, const StoreFindings::DetailsWanted& detailed) {
    return StoreFindings::findingsReport(db_.path(), shared, 0, 7 * 3600, FindingsConfiguration{}, TimeZone::utc(),
                                         allRules(), families(), 0, cache, detailed);
  };
  const FindingsReport full = report(nullptr, nullptr);
  const std::string diskID = only(full, FindingRule::heavyDiskWrites, FindingSeverity::medium).id;
  ASSERT_FALSE(only(full, FindingRule::heavyDiskWrites, FindingSeverity::medium).relatedProcesses.empty());
  const auto bare = [](Finding finding) {
    if (StoreFindings::needsProcessDetails(finding)) {
      finding.relatedProcesses.clear();
      finding.advice = "Advice.";
    }
    return finding;
  };
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "through a cache" : "without a cache");
    FindingsDataCache cache;
    const FindingsReport none = report(cached ? &cache : nullptr, [](const Finding&) { return false; });
    const FindingsReport one =
        report(cached ? &cache : nullptr, [&diskID](const Finding& finding) { return finding.id == diskID; });
    ASSERT_EQ(none.findings.size(), full.findings.size());
    ASSERT_EQ(one.findings.size(), full.findings.size());
    for (size_t index = 0; index < full.findings.size(); ++index) {
      const Finding& finding = full.findings[index];
      EXPECT_EQ(none.findings[index], bare(finding)) << finding.id;
      EXPECT_EQ(one.findings[index], finding.id == diskID ? finding : bare(finding)) << finding.id;
    }
    EXPECT_EQ(none.sampleCount, full.sampleCount);
  }
  // Each finding of a report without details, given its details on its own,
  // is the full report's; one that gets none is read from nothing, even once
  // the file is gone.
  const FindingsReport none = report(nullptr, StoreFindings::noProcessDetails);
  for (size_t index = 0; index < full.findings.size(); ++index) {
    if (StoreFindings::needsProcessDetails(none.findings[index])) {
      EXPECT_EQ(StoreFindings::withProcessDetails(db_.path(), shared, none.findings[index]), full.findings[index]);
    }
  }
  std::filesystem::remove(db_.path());
  EXPECT_EQ(StoreFindings::withProcessDetails(db_.path(), shared,
                                              only(none, FindingRule::crashLoop, FindingSeverity::high)),
            only(full, FindingRule::crashLoop, FindingSeverity::high));
  EXPECT_TRUE(errorOf([&] {
    StoreFindings::withProcessDetails(db_.path(), shared, only(none, FindingRule::heavyDiskWrites,
                                                                FindingSeverity::medium));
  }));
}

TEST_F(ReportWithAppFindingsTest, RendererCheckOnlyForSixHoursOrMore) {
  const FindingsReport report = StoreFindings::findingsReport(db_.path(), shared, 0, 7 * 3600, FindingsConfiguration{},
                                                              TimeZone::utc(), allRules(), families());
  const Finding& six = only(report, FindingRule::sleepPrevented, FindingSeverity::medium);
  EXPECT_EQ(six.advice,
            "Advice. Its processes include \"Helper (Renderer)\", so it is an Electron or Chromium app and a "
            "powerSaveBlocker is the first suspect. Its busiest recorded processes: Browser Helper (Renderer) (" +
                Format::duration(1) + " CPU).");
  const Finding& shorter = only(report, FindingRule::sleepPrevented, FindingSeverity::low);
  EXPECT_EQ(shorter.advice, "Advice. Its busiest recorded processes: Browser Helper (Renderer) (" +
                                Format::duration(1) + " CPU).");

  EXPECT_TRUE(StoreFindings::hasRendererHelper(appSubject("Browser", "com.example.browser"), 3540, 3600,
                                               db_.connection()));
  EXPECT_FALSE(StoreFindings::hasRendererHelper(appSubject("Browser", "com.example.browser"), 3600, 7200,
                                                db_.connection()));
  EXPECT_FALSE(StoreFindings::hasRendererHelper(appSubject("Browser", std::nullopt), 0, 7200, db_.connection()));
}

// Many app findings over overlapping and separate periods of a database
// with renamed apps, apps without bundle ids, names differing only in case
// and pids that come and go: one pass gives what a query per finding gives.
// The groups' ids are 1…5 after `groupIDBase`; with `firstNameID` the
// process names' ids start there.
void fillTenBusyHours(FixtureDatabase& db, int64_t groupIDBase = 0,
                      std::optional<int64_t> firstNameID = std::nullopt) {
  db.addGroup(groupIDBase + 1, "Editor", "com.example.editor");
  db.addGroup(groupIDBase + 2, "Editor", "com.example.editor", "system");
  db.addGroup(groupIDBase + 3, "Browser", std::nullopt);
  db.addGroup(groupIDBase + 4, "Browser", "com.example.browser");
  db.addGroup(groupIDBase + 5, "O'Hare", "com.example.ohare");
  if (firstNameID) {
    db.execute("INSERT INTO process_name (id, name) VALUES (" + std::to_string(*firstNameID) + ", 'launchd')");
  }
  const std::vector<std::string> names = {"main", "Main", "indexer", "web Helper (renderer)", "HELPER (RENDERER)",
                                          "zsh", "git"};
  for (int64_t minute = 1; minute <= 600; ++minute) {
    const int64_t t = minute * 60;
    db.addSample({.timestamp = t, .onBattery = minute % 200 < 150, .batteryPercent = 100.0 - minute % 200 / 3.0,
                  .quietGroups = minute % 50 < 40 ? std::optional<int64_t>(0) : std::nullopt});
    for (int64_t p = 0; p < 14; ++p) {
      const double work = static_cast<double>((p * 7 + minute) % 23) / 10.0;
      db.addProcess(FixtureDatabase::ProcessValues{
          .timestamp = t,
          .pid = p % 5 == 0 ? 1000 + p * 10 + minute % 9 : 10 + p,
          .name = names[static_cast<size_t>(p) % names.size()],
          .groupID = p == 13 ? std::nullopt : std::optional<int64_t>(groupIDBase + p % 5 + 1),
          .cpuSeconds = work,
          .energyJoules = work * 3,
          .footprintBytes = (p + 1) * 1000 + minute,
          .diskWrittenBytes = (p * 13 + minute) % 17 * 4096});
    }
    if (minute % 50 < 40) {
      db.addGroupUsage({.timestamp = t,
                        .groupID = groupIDBase + 1,
                        .cpuSeconds = 9,
                        .energyJoules = 20,
                        .diskWrittenBytes = 4096,
                        .tasksStarted = minute % 3});
    }
    db.addBlocker(t, groupIDBase + 4, minute % 2 == 0 ? "system" : "display", 60, 1, static_cast<double>(minute) * 60);
  }
}

// A process of the details as the grouped query per finding gives it: the
// CPU seconds to 9 significant digits (the query's own sum rounds as it
// goes), the rest exactly.
void expectTheQuerysFigures(const FindingProcess& actual, const FindingProcess& queried) {
  EXPECT_EQ(actual.name, queried.name);
  EXPECT_EQ(actual.pidCount, queried.pidCount);
  EXPECT_NEAR(actual.cpuSeconds, queried.cpuSeconds, 1e-9 * queried.cpuSeconds);
  EXPECT_EQ(actual.diskWrittenBytes, queried.diskWrittenBytes);
  EXPECT_EQ(actual.maxFootprintBytes, queried.maxFootprintBytes);
}

void expectOnePassEqualsAQueryPerFinding(int64_t groupIDBase, std::optional<int64_t> firstNameID) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  fillTenBusyHours(db, groupIDBase, firstNameID);
  const std::vector<FindingSubject> subjects = {appSubject("Editor", "com.example.editor"),
                                                appSubject("Browser", std::nullopt),
                                                appSubject("Browser", "com.example.browser"),
                                                appSubject("O'Hare", "com.example.ohare"),
                                                appSubject("Nobody", "com.example.none")};
  const std::vector<FindingRule> rules = {FindingRule::heavyDiskWrites, FindingRule::memoryGrowth,
                                          FindingRule::processStorm,    FindingRule::sleepPrevented,
                                          FindingRule::weeklyRegression, FindingRule::crashLoop};
  std::vector<Finding> findings;
  for (size_t index = 0; index < 60; ++index) {
    const int64_t start = static_cast<int64_t>(index * 517 % 30000);
    const int64_t end = start + static_cast<int64_t>(60 + index * 911 % 9000);
    findings.push_back(appFinding(rules[index % rules.size()], subjects[index % subjects.size()], start, end,
                                  FindingSeverity::medium, index % 5 != 1 ? 21600 : 600));
  }
  findings.push_back(appFinding(FindingRule::processStorm, FindingSubject::system(), 0, 36000, FindingSeverity::low));

  // Each finding detailed on its own, and the processes and renderer check
  // of the queries per finding.
  std::vector<Finding> expected = findings;
  std::vector<std::vector<FindingProcess>> queried(findings.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    Finding& finding = expected[index];
    if (StoreFindings::needsProcessDetails(finding)) {
      StoreFindings::addProcessDetails(finding, db.connection());
      queried[index] = findings_fixtures::queriedProcesses(db.connection(), finding);
      const bool renderer = finding.rule == FindingRule::sleepPrevented && finding.period.recordedSeconds >= 21600 &&
                            StoreFindings::hasRendererHelper(finding.subject, finding.period.start,
                                                             finding.period.end, db.connection());
      EXPECT_EQ(finding.advice.find("Electron") != std::string::npos, renderer) << index;
    }
  }
  // A pass for one finding reads its app's rows alone, or none for an app
  // without a group.
  for (size_t index = 0; index < findings.size(); ++index) {
    std::vector<Finding> alone{findings[index]};
    StoreFindings::addProcessDetails(alone, db.connection());
    EXPECT_EQ(alone.front(), expected[index]) << index;
  }
  StoreFindings::addProcessDetails(findings, db.connection());
  ASSERT_EQ(findings.size(), expected.size());
  size_t withProcesses = 0;
  size_t withRenderer = 0;
  for (size_t index = 0; index < findings.size(); ++index) {
    const Finding& actual = findings[index];
    ASSERT_EQ(actual.relatedProcesses.size(), queried[index].size()) << index;
    for (size_t p = 0; p < actual.relatedProcesses.size(); ++p) {
      SCOPED_TRACE(index);
      expectTheQuerysFigures(actual.relatedProcesses[p], queried[index][p]);
    }
    EXPECT_EQ(actual.advice, expected[index].advice) << index;
    withProcesses += actual.relatedProcesses.empty() ? 0 : 1;
    withRenderer += actual.advice.find("Electron") != std::string::npos ? 1 : 0;
  }
  // The comparison covered findings of every kind of outcome.
  EXPECT_GT(withProcesses, 20u);
  EXPECT_GT(withRenderer, 0u);
  EXPECT_LT(withProcesses, findings.size());
}

// Whatever the groups' and the names' ids: small ones, ones far apart, and
// negative group ids.
TEST(StoreFindingsTest, OnePassOverAllFindingsEqualsAQueryPerFinding) {
  struct Ids {
    int64_t groupIDBase;
    std::optional<int64_t> firstNameID;
  };
  for (const Ids& ids : {Ids{0, std::nullopt}, Ids{4'000'000'000, 9'000'000'000}, Ids{-100, 70'000}}) {
    SCOPED_TRACE(ids.groupIDBase);
    expectOnePassEqualsAQueryPerFinding(ids.groupIDBase, ids.firstNameID);
  }
}

// The data read over 1, 2, 4 and 8 connections equal those read on one in
// one pass, exactly (the same samples, rows, pids, apps and devices in the
// same order), in the full and in the reduced form; the report equals its
// one-connection form up to sums added in another order.
TEST(StoreFindingsTest, ReadingOverSeveralConnectionsEqualsOnePass) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  fillTenBusyHours(db);
  // A device, reports, and samples whose kernel rows all have a footprint,
  // so that the reduced form leaves their processes out.
  db.addDevice("ABC-123", "iPhone 15");
  for (int64_t minute = 7; minute <= 600; minute += 37) {
    db.addReport(minute * 60, "Editor", "crash", "mac", std::nullopt, std::nullopt, minute % 3 + 1, minute * 60 - 50,
                 minute * 60 - 5);
  }
  db.execute("UPDATE group_usage SET footprint_bytes = 5000000 + ts WHERE ts % 420 != 0");
  const std::string path = db.path();
  {
    const auto connection = StoreFindings::openFindingsConnection(path, shared);
    connection->execute("BEGIN");
    struct Period {
      int64_t from;
      int64_t until;
      int64_t kernelFiguresThrough;
    };
    constexpr int64_t fullForm = std::numeric_limits<int64_t>::min();
    const std::vector<Period> periods = {
        {0, 36000, fullForm}, {1234, 30000, fullForm}, {0, 99999, fullForm}, {0, 36000, 20000}, {600, 36000, 99999}};
    for (const int connections : {1, 2, 4, 8}) {
      const SnapshotWorkers::Setup setup{
          path, shared, SnapshotWorkers::read(*connection, FileIdentity::ofPath(path)), connections};
      for (const Period& period : periods) {
        const FindingsData expected =
            FindingsData::load(*connection, period.from, period.until, period.kernelFiguresThrough);
        ASSERT_GT(expected.rows.size(), 1000u);
        EXPECT_EQ(StoreFindings::loadFindingsData(*connection, &setup, period.from, period.until,
                                                  period.kernelFiguresThrough),
                  expected)
            << connections << " connections, " << period.from << " " << period.until << " "
            << period.kernelFiguresThrough;
      }
    }
    // The reduced form left some samples' processes out.
    EXPECT_LT(FindingsData::load(*connection, 0, 36000, 20000).processIDs.size(),
              FindingsData::load(*connection, 0, 36000).processIDs.size());
    connection->execute("COMMIT");
  }
  // App findings over long periods, so that their details are read in parts too.
  RuleFamilies families = silentFamilies();
  families.processStorm = [](const RuleContext&) {
    std::vector<Finding> findings;
    for (int64_t index = 0; index < 8; ++index) {
      findings.push_back(appFinding(index % 2 == 0 ? FindingRule::processStorm : FindingRule::heavyDiskWrites,
                                    appSubject(index % 3 == 0 ? "Browser" : "Editor",
                                               index % 3 == 0 ? std::optional<std::string>("com.example.browser")
                                                              : std::optional<std::string>("com.example.editor")),
                                    index * 1000, 36000 - index * 900, FindingSeverity::low));
    }
    return findings;
  };
  const FindingsReport parallel = StoreFindings::findingsReport(path, shared, 0, 36000, FindingsConfiguration::standard,
                                                                TimeZone::utc(), allRules(), families, 4);
  const FindingsReport single = StoreFindings::findingsReport(path, shared, 0, 36000, FindingsConfiguration::standard,
                                                              TimeZone::utc(), allRules(), families, 1);
  EXPECT_FALSE(single.findings.empty());
  nlohmann::ordered_json a;
  nlohmann::ordered_json b;
  to_json(a, parallel);
  to_json(b, single);
  EXPECT_EQ(a.dump(), b.dump());
}

// Fourteen hours of two apps whose processes' CPU seconds give sums that
// come out differently in the last bits when the rows are added in another
// order or in other parts: tenths, thousandths, large and tiny figures mixed.
void fillOrderSensitiveHours(FixtureDatabase& db) {
  db.addGroup(1, "Editor", "com.example.editor");
  db.addGroup(2, "Browser", "com.example.browser");
  const std::vector<double> figures = {0.1,        1e-3,   12345.678901, 0.3, 7e-7, 2.2, 100000.0 / 3,
                                       0.7,        1e-9,   4321.0987,    0.2, 1.1,  3e-4};
  const std::vector<std::string> names = {"main", "worker", "Browser Helper (Renderer)", "indexer", "zsh"};
  for (int64_t minute = 1; minute <= 14 * 60; ++minute) {
    const int64_t t = minute * 60;
    db.addSample({.timestamp = t, .quietGroups = minute % 50 < 40 ? std::optional<int64_t>(0) : std::nullopt});
    for (int64_t p = 0; p < 10; ++p) {
      db.addProcess(FixtureDatabase::ProcessValues{
          .timestamp = t,
          .pid = p == 3 ? 1000 + minute % 6 : 100 + p,
          .name = names[static_cast<size_t>(p) % names.size()],
          .groupID = 1 + p % 2,
          .cpuSeconds = figures[static_cast<size_t>(minute * 3 + p * 5) % figures.size()],
          .energyJoules = 1,
          .footprintBytes = (p + 1) * 1000000 + minute * 7,
          .diskWrittenBytes = (minute * 7 + p) % 13 * 4099});
    }
  }
}

// Findings of both apps over long periods that overlap, for every measure
// the details rank by, and a hold long enough for the renderer check.
RuleFamilies longAppFindings() {
  RuleFamilies families = silentFamilies();
  const FindingSubject editor = appSubject("Editor", "com.example.editor");
  const FindingSubject browser = appSubject("Browser", "com.example.browser");
  families.heavyDiskWrites = [=](const RuleContext&) {
    return std::vector<Finding>{
        appFinding(FindingRule::heavyDiskWrites, editor, 0, 14 * 3600, FindingSeverity::medium),
        appFinding(FindingRule::highBackground, browser, 3600 + 60, 13 * 3600 - 60, FindingSeverity::low)};
  };
  families.processStorm = [=](const RuleContext&) {
    return std::vector<Finding>{
        appFinding(FindingRule::processStorm, editor, 1800, 12 * 3600, FindingSeverity::low),
        appFinding(FindingRule::memoryGrowth, browser, 0, 9 * 3600, FindingSeverity::high)};
  };
  families.sleep = [=](const RuleContext&) {
    return std::pair{std::vector<Finding>{appFinding(FindingRule::sleepPrevented, browser, 0, 14 * 3600,
                                                     FindingSeverity::medium, 14 * 3600)},
                     std::vector<Finding>{}};
  };
  return families;
}

// The process details are the same bytes at 1, 2, 4 and 8 connections: in
// the report with every finding's details (the tool's `findings --json`),
// in the report that details one finding (its `finding <id>`) and for a
// finding detailed on its own (the app's detail); and they are what the
// grouped query per finding gives, to 9 significant digits.
TEST(StoreFindingsTest, DetailsAreTheSameBytesAtAnyNumberOfConnections) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  fillOrderSensitiveHours(db);
  const std::string path = db.path();
  const RuleFamilies families = longAppFindings();
  const auto report = [&](int connections, const StoreFindings::DetailsWanted& detailed) {
    return StoreFindings::findingsReport(path, shared, 0, 14 * 3600, FindingsConfiguration::standard,
                                         TimeZone::utc(), allRules(), families, connections, nullptr, detailed);
  };
  const auto text = [](const auto& value) {
    nlohmann::ordered_json json;
    to_json(json, value);
    return json.dump();
  };
  const FindingsReport bare = report(1, StoreFindings::noProcessDetails);
  const FindingsReport first = report(1, nullptr);
  ASSERT_EQ(first.findings.size(), 5u);
  for (const int connections : {1, 2, 4, 8}) {
    SCOPED_TRACE(connections);
    const FindingsReport full = report(connections, nullptr);
    EXPECT_EQ(text(full), text(first));
    ASSERT_EQ(full.findings.size(), bare.findings.size());
    for (size_t index = 0; index < full.findings.size(); ++index) {
      const std::string& id = full.findings[index].id;
      const std::string expected = text(first.findings[index]);
      const FindingsReport one = report(connections, [&id](const Finding& finding) { return finding.id == id; });
      EXPECT_EQ(text(one.findings[index]), expected) << id;
      EXPECT_EQ(text(StoreFindings::withProcessDetails(path, shared, bare.findings[index], connections)), expected)
          << id;
    }
  }
  size_t orderSensitive = 0;
  for (const Finding& finding : first.findings) {
    SCOPED_TRACE(finding.id);
    const std::vector<FindingProcess> queried = findings_fixtures::queriedProcesses(db.connection(), finding);
    ASSERT_EQ(finding.relatedProcesses.size(), queried.size());
    ASSERT_FALSE(queried.empty());
    for (size_t p = 0; p < queried.size(); ++p) {
      const FindingProcess& a = finding.relatedProcesses[p];
      expectTheQuerysFigures(a, queried[p]);
      // Whether adding the rows in time order and in reverse gives other bits.
      const std::string rows = "SELECT u.cpu_s FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id "
                               "JOIN process_group AS g ON g.id = u.group_id WHERE u.ts > " +
                               std::to_string(finding.period.start) + " AND u.ts <= " +
                               std::to_string(finding.period.end) + " AND n.name = '" + a.name + "' AND g.name = '" +
                               *finding.subject.name + "' ORDER BY u.ts ";
      double forward = 0;
      double backward = 0;
      for (const auto& [order, sum] : {std::pair{"ASC", &forward}, std::pair{"DESC", &backward}}) {
        Statement statement = db.connection().prepare(rows + order);
        while (statement.step()) {
          *sum += statement.real(0);
        }
      }
      orderSensitive += forward != backward ? 1 : 0;
    }
  }
  EXPECT_GT(orderSensitive, 3u);
  EXPECT_NE(only(first, FindingRule::sleepPrevented, FindingSeverity::medium).advice.find("Electron"),
            std::string::npos);
}

// Rules whose findings follow the data: per app with rows, one heavy-write
// finding over all samples that carries the app's name and CPU time.
RuleFamilies dataFamilies() {
  RuleFamilies families = silentFamilies();
  families.heavyDiskWrites = [](const RuleContext& context) {
    const FindingsData& data = context.data;
    std::vector<Finding> findings;
    for (const auto& [app, sum] : context.appSums(0, data.samples.size() - 1)) {
      const ProcessGroup& group = data.apps[app];
      Finding finding = appFinding(FindingRule::heavyDiskWrites, appSubject(group.name, group.bundleID),
                                   data.samples.front().timestamp - 60, data.samples.back().timestamp,
                                   FindingSeverity::low);
      finding.advice = group.name + " " + std::to_string(sum.cpuSeconds) + ".";
      findings.push_back(std::move(finding));
    }
    return findings;
  };
  return families;
}

// Reports through a cache equal those read afresh, with the system's rules
// and with rules that follow the data: the same period again, periods the
// kept data hold (among them one of the same start that ends sooner), partly
// hold or do not meet, and the periods after the database gained a sample or
// renamed an app.
TEST(StoreFindingsTest, ReportsThroughACacheEqualFreshOnes) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 9);
  fillTenBusyHours(db);
  const std::string path = db.path();
  const RuleFamilies following = dataFamilies();
  for (const RuleFamilies* families : {&RuleFamilies::standard(), &following}) {
    FindingsDataCache cache;
    const auto report = [&](int64_t since, int64_t until, FindingsDataCache* through) {
      return StoreFindings::findingsReport(path, shared, since, until, FindingsConfiguration::standard,
                                           TimeZone::utc(), allRules(), *families, 1, through);
    };
    for (const auto& [since, until] : std::vector<std::pair<int64_t, int64_t>>{{18000, 36000},
                                                                                {18000, 36000},
                                                                                {18000, 99999},
                                                                                {18000, 27000},
                                                                                {20000, 30000},
                                                                                {0, 36000},
                                                                                {30000, 36000},
                                                                                {3000, 9000},
                                                                                {40000, 50000},
                                                                                {18000, 36000}}) {
      const FindingsReport cached = report(since, until, &cache);
      EXPECT_EQ(cached, report(since, until, nullptr)) << since << " " << until;
      EXPECT_EQ(cached.until, until);
    }
    EXPECT_TRUE(cache.holdsData());
  }

  FindingsDataCache cache;
  const auto report = [&](int64_t since, int64_t until, FindingsDataCache* through) {
    return StoreFindings::findingsReport(path, shared, since, until, FindingsConfiguration::standard,
                                         TimeZone::utc(), allRules(), following, 1, through);
  };
  const FindingsReport before = report(18000, 99999, &cache);
  ASSERT_FALSE(before.findings.empty());
  // A new sample: the next report covers it.
  db.addSample({.timestamp = 36060});
  db.addProcess(FixtureDatabase::ProcessValues{
      .timestamp = 36060, .pid = 77, .name = "zsh", .groupID = 3, .cpuSeconds = 50, .energyJoules = 90});
  const FindingsReport later = report(18000, 99999, &cache);
  EXPECT_EQ(later.lastSampleAt, 36060);
  EXPECT_EQ(later, report(18000, 99999, nullptr));
  EXPECT_NE(later.findings, before.findings);

  // A renamed app: its findings carry the new name.
  db.execute("UPDATE process_group SET name = 'Writer' WHERE id = 1");
  const FindingsReport renamed = report(18000, 99999, &cache);
  EXPECT_EQ(renamed, report(18000, 99999, nullptr));
  EXPECT_NE(renamed.findings, later.findings);

  // A new app in a new sample: the kept data gain it and the new sample and
  // are not read again. A copy of the file taken before the older rows are
  // taken away behind the collector's back (it never does that) tells what
  // the report must be.
  db.addGroup(9, "Newcomer", "com.example.newcomer");
  db.addSample({.timestamp = 36120});
  db.addProcess(FixtureDatabase::ProcessValues{
      .timestamp = 36120, .pid = 78, .name = "newcomer", .groupID = 9, .cpuSeconds = 70, .energyJoules = 90});
  const std::filesystem::path copy = dir / "copy.sqlite";
  db.execute("VACUUM INTO '" + copy.string() + "'");
  const FindingsReport expected = StoreFindings::findingsReport(
      copy.string(), shared, 18000, 99999, FindingsConfiguration::standard, TimeZone::utc(), allRules(), following, 1);
  db.execute("DELETE FROM group_usage WHERE ts <= 36060");
  const FindingsReport grown = report(18000, 99999, &cache);
  EXPECT_EQ(grown, expected);
  EXPECT_TRUE(std::any_of(grown.findings.begin(), grown.findings.end(),
                          [](const Finding& finding) { return finding.subject.name == "Newcomer"; }));

  // Rows taken away behind the collector's back stay in the kept data: the
  // report comes from them, not from the file.
  const FindingsReport kept = report(20000, 30000, &cache);
  db.execute("DELETE FROM process_usage");
  db.execute("DELETE FROM group_usage");
  EXPECT_EQ(report(21000, 30000, &cache).findings.size(), kept.findings.size());
  EXPECT_NE(report(21000, 30000, nullptr).findings.size(), kept.findings.size());
}

// The number of process details the cache keeps for the file at `path`.
size_t keptDetails(FindingsDataCache& cache, const std::string& path) {
  const auto connection = StoreFindings::openFindingsConnection(path, shared);
  connection->execute("BEGIN");
  const SnapshotWorkers::State state = SnapshotWorkers::read(*connection, FileIdentity::ofPath(path));
  connection->execute("COMMIT");
  std::optional<FindingsDataCache::Entry> entry = cache.take(state);
  if (!entry) {
    return 0;
  }
  const size_t count = entry->details.size();
  cache.store(std::move(*entry));
  return count;
}

// The first report over the kept samples also reads the details of the
// findings it cuts off whose periods lie within the rows it reads: a report
// of an earlier start over the same samples reads no rows for them again,
// and equals one read afresh. Two storms on one day: Alpha's in minutes 1 to
// 30, Beta's within it, in minutes 5 to 14.
TEST(StoreFindingsTest, ReportsOfOtherStartsFindTheirDetailsKept) {
  using daily_rules_fixtures::at;
  daily_rules_fixtures::DailyDatabase db;
  const int64_t alpha = db.group("Alpha");
  const int64_t beta = db.group("Beta");
  db.samples(at(0, 1), at(0, 40));
  db.usages(at(0, 1), at(0, 30), alpha,
            {.cpuSeconds = 80, .energyJoules = 160, .tasksStarted = 10, .listedCpuSeconds = 60});
  db.usages(at(0, 1), at(0, 4), beta, {.cpuSeconds = 80, .energyJoules = 160, .listedCpuSeconds = 60});
  db.usages(at(0, 5), at(0, 14), beta,
            {.cpuSeconds = 80, .energyJoules = 160, .tasksStarted = 10, .listedCpuSeconds = 60});
  db.usages(at(0, 15), at(0, 40), beta, {.cpuSeconds = 80, .energyJoules = 160, .listedCpuSeconds = 60});
  const std::string path = db.path();
  FindingsConfiguration thresholds = FindingsConfiguration::standard;
  thresholds.stormUnlistedCpuSeconds = 600;
  thresholds.stormHighUnlistedCpuSeconds = 1200;
  thresholds.stormUnlistedShare = 0.25;
  thresholds.stormMinTasks = 100;
  FindingsDataCache cache;
  const auto report = [&](int64_t since, FindingsDataCache* through) {
    return StoreFindings::findingsReport(path, shared, since, at(0, 40), thresholds, TimeZone::utc(), allRules(),
                                         RuleFamilies::standard(), 1, through);
  };
  const auto storms = [](const FindingsReport& of) {
    std::vector<std::string> names;
    for (const Finding& finding : of.findings) {
      if (finding.rule == FindingRule::processStorm && !finding.relatedProcesses.empty()) {
        names.push_back(finding.subject.name.value_or(""));
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  };

  const FindingsReport later = report(at(0, 20), &cache);
  EXPECT_EQ(storms(later), std::vector<std::string>{"Alpha"});
  const size_t known = keptDetails(cache, path);
  const FindingsReport whole = report(at(0, 0), &cache);
  EXPECT_EQ(storms(whole), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(keptDetails(cache, path), known);
  EXPECT_EQ(whole, report(at(0, 0), nullptr));

  // A report made with none of its details is not kept as the period's
  // report: the full one asked through the same cache afterwards has them.
  FindingsDataCache plainFirst;
  const FindingsReport plain =
      StoreFindings::findingsReport(path, shared, at(0, 0), at(0, 40), thresholds, TimeZone::utc(), allRules(),
                                    RuleFamilies::standard(), 1, &plainFirst, [](const Finding&) { return false; });
  EXPECT_TRUE(storms(plain).empty());
  EXPECT_EQ(plain.findings.size(), whole.findings.size());
  EXPECT_EQ(report(at(0, 0), &plainFirst), whole);
}

TEST(StoreFindingsTest, DetailTextByRule) {
  const FindingProcess process{"worker", 90, 2500000, 3 * 1048576.0, 1};
  EXPECT_EQ(StoreFindings::detailText(process, FindingRule::processStorm), "worker (1 pid)");
  EXPECT_EQ(StoreFindings::detailText(FindingProcess{"w", 0, 0, 0, 12345}, FindingRule::processStorm),
            "w (12,345 pids)");
  EXPECT_EQ(StoreFindings::detailText(process, FindingRule::memoryGrowth),
            "worker (" + Format::memoryBytes(3 * 1048576) + ")");
  EXPECT_EQ(StoreFindings::detailText(process, FindingRule::heavyDiskWrites),
            "worker (" + Format::fileBytes(2500000) + ")");
  EXPECT_EQ(StoreFindings::detailText(process, FindingRule::weeklyRegression),
            "worker (" + Format::duration(90) + " CPU)");
}

// A detail query that fails is thrown, not passed over with the details
// left out. (A report never meets a missing table: a file without one of
// its version's tables is refused when it is opened.)
TEST(StoreFindingsTest, FailingDetailQueryIsThrown) {
  TempDir dir;
  FixtureDatabase db(dir / "collector.sqlite", 4);
  db.addGroup(1, "Editor", std::nullopt);
  db.addSample({.timestamp = 60});
  db.execute("DROP TABLE process_name");
  std::vector<Finding> findings{
      appFinding(FindingRule::processStorm, appSubject("Editor", std::nullopt), 0, 60, FindingSeverity::low)};
  const auto error = errorOf([&] { StoreFindings::addProcessDetails(findings, db.connection()); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->is<StoreError::Sqlite>()) << error->what();
}

// The file at the path is swapped after it was checked: the report's own
// connection checks it again inside its transaction.
TEST(StoreFindingsTest, ReplacedFileIsRefusedInsideTheTransaction) {
  struct Case {
    const char* name;
    // The replacement: none for an empty file, else a database built to this
    // version and then changed.
    std::optional<int64_t> version;
    std::function<void(Connection&)> make;
    StoreError::Payload expected;
  };
  TempDir dir;
  const std::string path = (dir / "collector.sqlite").string();
  const std::vector<Case> cases = {
      {"another program's database", 0,
       [](Connection& c) { c.execute("PRAGMA application_id = 42; CREATE TABLE sample (ts INTEGER)"); },
       StoreError::NotAQuillmereDatabase{path}},
      {"a newer schema", 9, [](Connection& c) { c.execute("PRAGMA user_version = 10"); },
       StoreError::UnsupportedSchemaVersion{10, 9}},
      {"never migrated", 9, [](Connection& c) { c.execute("PRAGMA user_version = 0"); },
       StoreError::NotAQuillmereDatabase{path}},
      {"an empty file", std::nullopt, [](Connection&) {}, StoreError::NotAQuillmereDatabase{path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    FixtureDatabase(path, 9).addSample({.timestamp = 60});
    // The reader checked the file on opening.
    const StoreReader reader(path);
    EXPECT_EQ(StoreFindings::findingsData(reader, 0, 60).samples.size(), 1u);

    const std::string replacement = (dir / "replacement.sqlite").string();
    std::filesystem::remove(replacement);
    if (c.version) {
      FixtureDatabase swapped(replacement, *c.version);
      c.make(swapped.connection());
    } else {
      testing_support::writeFile(replacement, "");
    }
    std::filesystem::rename(replacement, path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");

    EXPECT_EQ(errorOf([&] {
                StoreFindings::findingsReport(reader, 0, 60, FindingsConfiguration{}, TimeZone::utc(), allRules());
              }),
              StoreError(c.expected));
    EXPECT_EQ(errorOf([&] { StoreFindings::findingsData(reader, 0, 60); }), StoreError(c.expected));
  }
}

}  // namespace store_findings_test
