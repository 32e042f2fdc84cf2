/*
 * Tests CollectorBudgetRules::collectorOverBudget on DailyDatabase fixtures, judging each day on
 * its own. The rule compares the collector's CPU seconds per awake hour with a budget of 2: low
 * severity up to five times the budget, medium above. Further tests cover the finding's figures
 * and query, the one-hour minimum of recorded time per day, and which groups count as the
 * collector. They also check the choice between the process tree and the service group for each
 * day, and that the whole engine reports a busy collector under this rule only.
 */
#include "core/findings/CollectorBudgetRules.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/findings/FindingsEngine.h"
#include "tests/core/findings/DailyRulesFixture.h"

using daily_rules_fixtures::at;
using daily_rules_fixtures::DailyDatabase;
using daily_rules_fixtures::day0;
using daily_rules_fixtures::queryRows;

namespace collector_budget_rules_test {

// Runs the rule alone under UTC; the tests that vary collectorName pass a configuration.
std::vector<Finding> overBudget(DailyDatabase& db, const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return CollectorBudgetRules::collectorOverBudget(RuleContext(data, configuration, TimeZone::utc()));
}

// An hour of day `d` (the minimum awake time) in which the collector used
// `cpuSeconds`, all in its first minute: the rate per awake hour.
void hour(DailyDatabase& db, int64_t collector, int64_t d, double cpuSeconds, int64_t minutes = 60) {
  // With the default 60 minutes, the day records 3600 s and the rate per awake hour equals
  // cpuSeconds. With 90 minutes, 100 s becomes 100 / 1.5 ≈ 66.7 per hour.
  db.samples(at(d, 1), at(d, minutes));
  db.usage(at(d, 1), collector, {.cpuSeconds = cpuSeconds, .energyJoules = 36, .listedCpuSeconds = cpuSeconds});
}

TEST(CollectorBudgetRulesTest, RateAboveTheBudgetIsLowUpToFiveTimesItAndMediumAbove) {
  struct Case {
    const char* name;
    double cpuSeconds;
    std::optional<FindingSeverity> severity;
  };
  // The budget is 2 CPU seconds per awake hour.
  const Case cases[] = {
      {"exactly the budget", 2, std::nullopt},
      {"just above it", 2.5, FindingSeverity::low},
      {"exactly five times it", 10, FindingSeverity::low},
      {"above five times it", 10.5, FindingSeverity::medium},
  };
  // 2 s equals the budget and gives nothing, because only a rate above it counts. 10 s is exactly
  // five times the budget and still low; 10.5 s is medium.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    hour(db, db.group("quillmered"), 0, c.cpuSeconds);
    const std::vector<Finding> findings = overBudget(db);
    if (!c.severity) {
      EXPECT_TRUE(findings.empty());
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, *c.severity);
  }
}

TEST(CollectorBudgetRulesTest, FindingFiguresTextsAndQuery) {
  DailyDatabase db;
  // Same name but with a bundle id: this group is not the collector, so its 100 s at minute 2 must
  // not enter the figures.
  const int64_t other = db.group("quillmered", std::string("com.example.quillmered"));
  const int64_t collector = db.group("quillmered");
  hour(db, collector, 0, 12.5);
  db.usage(at(0, 2), other, {.cpuSeconds = 100, .listedCpuSeconds = 100});
  const std::vector<Finding> findings = overBudget(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.subject, FindingSubject::forGroup(ProcessGroup("quillmered", std::nullopt, GroupOwner::user,
                                                               std::nullopt)));
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::collectorOverBudget, f.subject, day0));
  EXPECT_EQ(f.title, "Quillmere collector over budget");
  // 12.5 s per hour is 6.25 times the budget, so medium.
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  EXPECT_EQ(f.period.start, at(0, 0));
  EXPECT_EQ(f.period.end, at(0, 60));
  // The day's 12.5 CPU seconds print rounded as 13s.
  EXPECT_EQ(f.summary,
            "The Quillmere collector used 12.5 CPU seconds per awake hour (usually about 0.65 to 0.95), 13s of CPU "
            "in the day.");
  EXPECT_EQ(f.advice,
            "Read the collector's log (~/.local/state/Quillmere/quillmered.log) for retries or errors, and check the "
            "database size with `quillmere status`; report it to the Quillmere developers with both.");
  const std::vector<FindingValue> evidence{
      FindingValue("cpuSecondsPerHour", "CPU per awake hour", 12.5, "cpu_s", 2, ">"),
      FindingValue("awakeSeconds", "awake time recorded", 3600, "s", 3600, ">="),
  };
  EXPECT_EQ(f.evidence, evidence);
  // The collector's 36 J is 0.01 Wh.
  const std::vector<FindingValue> cost{
      FindingValue("cpuSeconds", "CPU time", 12.5, "cpu_s"),
      FindingValue("cpuWattHours", "CPU energy", 0.01, "Wh"),
  };
  EXPECT_EQ(f.cost, cost);
  EXPECT_EQ(f.costWattHours, 0.01);
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "the kernel's CPU counters for the collector's own cgroup"}));
  // The collector's one row, in the hour 0:00 to 1:00.
  EXPECT_EQ(queryRows(db.connection(), f), std::vector<std::string>{"the collector's CPU per hour: 1"});
}

TEST(CollectorBudgetRulesTest, DaysWithTooLittleRecordedTimeAreNotJudgedAndEachDayIsItsOwnFinding) {
  DailyDatabase db;
  const int64_t collector = db.group("quillmered");
  // 59 minutes record 3540 s, below 3600, so day 0 is not judged. Day 1 with exactly 3600 s is
  // judged, and so is day 2 with 90 minutes (5400 s).
  hour(db, collector, 0, 100, 59);  // 3540 s
  hour(db, collector, 1, 100);      // exactly 3600 s
  hour(db, collector, 2, 100, 90);
  const std::vector<Finding> findings = overBudget(db);
  ASSERT_EQ(findings.size(), 2u);
  // Each day's id derives from that day's start: day0 plus 86400 per day.
  EXPECT_EQ(findings[0].id, FindingID::derive(FindingRule::collectorOverBudget, findings[0].subject, day0 + 86400));
  EXPECT_EQ(findings[1].id,
            FindingID::derive(FindingRule::collectorOverBudget, findings[1].subject, day0 + 2 * 86400));
  EXPECT_EQ(findings[1].period.recordedSeconds, 5400);
}

// The collector's group is the user's tree named as configured, or the
// user's group of its service unit (by the unit's description, or by its
// name where the service manager did not answer); nothing else named like
// them.
TEST(CollectorBudgetRulesTest, OnlyTheCollectorsTreeOrServiceGroupIsTheCollector) {
  struct Case {
    const char* name;
    std::string group;
    std::optional<std::string> bundleID;
    std::optional<std::string> owner;
    std::optional<std::string> device;
    std::string collectorName;
    size_t findings;
  };
  // Only the user's own group without a bundle id or device counts. It must carry the configured
  // name, the service's description or the unit's name. A different owner, bundle id, device,
  // suffix or configured name gives no finding.
  const Case cases[] = {
      {"the user's quillmered", "quillmered", std::nullopt, std::nullopt, std::nullopt, "quillmered", 1},
      {"with a bundle id", "quillmered", std::string("org.quillmere.quillmered"), std::nullopt, std::nullopt,
       "quillmered", 0},
      {"of the system", "quillmered", std::nullopt, std::string("system"), std::nullopt, "quillmered", 0},
      {"of another user", "quillmered", std::nullopt, std::string("other-user"), std::nullopt, "quillmered", 0},
      {"in a simulator", "quillmered", std::nullopt, std::nullopt, std::string("1A2B3C4D-0000"), "quillmered", 0},
      {"another configured name", "quillmered", std::nullopt, std::nullopt, std::nullopt, "collectord", 0},
      {"another process named like it", "quillmered (other process)", std::nullopt, std::nullopt, std::nullopt,
       "quillmered", 0},
      {"the service by its description", "Quillmere collector", std::nullopt, std::nullopt, std::nullopt,
       "quillmered", 1},
      {"the service by its unit's name", "app.quillmere.Quillmere.collector", std::nullopt, std::nullopt,
       std::nullopt, "quillmered", 1},
      {"the service of the system", "Quillmere collector", std::nullopt, std::string("system"), std::nullopt,
       "quillmered", 0},
      {"an app of the service's name", "Quillmere collector", std::string("com.example.collector"), std::nullopt,
       std::nullopt, "quillmered", 0},
      {"another group named like the service", "Quillmere collector (other process)", std::nullopt, std::nullopt,
       std::nullopt, "quillmered", 0},
      {"the app of the collector's bundle", "Quillmere", std::string("app.quillmere.Quillmere"), std::nullopt,
       std::nullopt, "quillmered", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    // The device row is written before the group that names it.
    if (c.device) {
      db.device(*c.device, "iPhone");
    }
    hour(db, db.group(c.group, c.bundleID, c.owner, c.device), 0, 100);
    FindingsConfiguration configuration;
    configuration.collectorName = c.collectorName;
    const std::vector<Finding> findings = overBudget(db, configuration);
    ASSERT_EQ(findings.size(), c.findings);
    if (c.findings == 1) {
      // In every matching case the subject is the user's group with no bundle id and no device.
      EXPECT_EQ(findings[0].subject, FindingSubject::forGroup(ProcessGroup(c.group, std::nullopt, GroupOwner::user,
                                                                           std::nullopt)));
    }
  }
}

// A day with usage of the collector's tree is judged by the tree alone: the
// service group then is another collector's. A day without is judged by the
// service group.
TEST(CollectorBudgetRulesTest, TheTreeIsTheCollectorOnDaysItRanAndTheServiceOnOthers) {
  DailyDatabase db;
  const int64_t tree = db.group("quillmered");
  const int64_t service = db.group("Quillmere collector");
  // On day 0 the tree used 1 s, within budget, so the service group's 100 s that day is not
  // counted. On day 1 only the service ran, and it is judged at 12.5 s per hour.
  hour(db, tree, 0, 1);
  db.usage(at(0, 2), service, {.cpuSeconds = 100, .listedCpuSeconds = 100});
  hour(db, service, 1, 12.5);
  const std::vector<Finding> findings = overBudget(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].subject,
            FindingSubject::forGroup(ProcessGroup("Quillmere collector", std::nullopt, GroupOwner::user, std::nullopt)));
  EXPECT_EQ(findings[0].period.start, at(1, 0));
  EXPECT_EQ(findings[0].cost[0], FindingValue("cpuSeconds", "CPU time", 12.5, "cpu_s"));
}

TEST(CollectorBudgetRulesTest, BusyCollectorOnBatteryIsOnlyOverBudget) {
  for (const std::string name : {"quillmered", "Quillmere collector"}) {
    SCOPED_TRACE(name);
    DailyDatabase db;
    const int64_t collector = db.group(name);
    db.samples(at(0, 1), at(0, 60), true, 60, true);
    db.usages(at(0, 1), at(0, 60), collector, {.cpuSeconds = 60, .energyJoules = 60, .listedCpuSeconds = 60});
    const FindingsData data = db.load();
    // The whole engine runs with every rule enabled, so the rules compete for the same usage.
    const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
    const std::vector<Finding> findings = FindingsEngine::evaluate(data, {}, TimeZone::utc(), 0, rules);
    for (const Finding& f : findings) {
      // A full core for an hour on battery would otherwise also look like a busy service; the
      // collector must give only its one over-budget finding.
      EXPECT_NE(f.rule, FindingRule::busyServiceOnBattery) << f.summary;
    }
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [](const Finding& f) { return f.rule == FindingRule::collectorOverBudget; }),
              1);
  }
}

}  // namespace collector_budget_rules_test
