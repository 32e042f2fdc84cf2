/*
 * Tests ProcessStormRules::processStorm over a DailyDatabase fixture with small thresholds. storm
 * writes 30 one-minute samples of one app's usage for a day, and storms loads the data and runs
 * the rule in UTC. Each test shapes one or more days, may add extra samples, processes or
 * simulator devices, and then checks the findings. The tests cover which days and apps qualify,
 * the finding's figures, texts and queries, how the per-minute peak is measured, the simulator
 * advice, severity and per-day ids. They also check that the advice names processes in the order
 * the finding's second query ranks them.
 */
#include "core/findings/ProcessStormRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/findings/StoreFindings.h"
#include "core/reader/Format.h"
#include "core/storage/Statement.h"
#include "tests/core/findings/DailyRulesFixture.h"

using daily_rules_fixtures::AppMinute;
using daily_rules_fixtures::at;
using daily_rules_fixtures::DailyDatabase;
using daily_rules_fixtures::day0;
using daily_rules_fixtures::named;
using daily_rules_fixtures::queryRows;

namespace process_storm_rules_test {

// Small thresholds keep the fixtures small: 600 s unlisted (1200 s high), a
// share of 0.25 and 100 tasks.
FindingsConfiguration smallThresholds() {
  FindingsConfiguration configuration;
  configuration.stormUnlistedCpuSeconds = 600;
  configuration.stormHighUnlistedCpuSeconds = 1200;
  configuration.stormUnlistedShare = 0.25;
  configuration.stormMinTasks = 100;
  return configuration;
}

// Runs only the process storm rule, in UTC, with the small thresholds unless a test passes others.
std::vector<Finding> storms(DailyDatabase& db, const FindingsConfiguration& configuration = smallThresholds()) {
  const FindingsData data = db.load();
  return ProcessStormRules::processStorm(RuleContext(data, configuration, TimeZone::utc()));
}

// 30 minutes of day `d`: 80 s of CPU a minute of which 60 s were listed (600
// s unlisted, share 0.25), and 10 tasks a minute in minutes 1 to 10 (100).
void storm(DailyDatabase& db, int64_t app, int64_t d, double listed = 60, int64_t tasksInMinuteTen = 10) {
  db.samples(at(d, 1), at(d, 30));
  db.usages(at(d, 1), at(d, 9), app,
            {.cpuSeconds = 80, .energyJoules = 160, .tasksStarted = 10, .listedCpuSeconds = listed});
  db.usage(at(d, 10), app,
           {.cpuSeconds = 80, .energyJoules = 160, .tasksStarted = tasksInMinuteTen, .listedCpuSeconds = listed});
  // Minutes 11 to 30 add CPU but no tasks, so they feed the CPU and share figures but not the task
  // count.
  db.usages(at(d, 11), at(d, 30), app, {.cpuSeconds = 80, .energyJoules = 160, .listedCpuSeconds = listed});
}

TEST(ProcessStormRulesTest, AllFourConditionsAreInclusiveAndOnlyTheUsersAppsAreJudged) {
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    double listed;
    int64_t tasksInMinuteTen;
    size_t findings;
  };
  // With 60 s listed, each minute leaves 20 s unlisted: 600 s over 30 minutes, a share of 20/80 =
  // 0.25 and 10 × 10 = 100 tasks, all exactly at threshold. 9 tasks in minute ten (99 in all) or
  // 60.1 s listed (597 s, share below 0.25) give no finding. So does a group owned by "system" or
  // "other-user".
  const Case cases[] = {
      {"exactly at every threshold", std::nullopt, 60, 10, 1},
      {"one task short", std::nullopt, 60, 9, 0},
      {"too little unlisted CPU and share", std::nullopt, 60.1, 10, 0},
      {"a system service", std::string("system"), 60, 10, 0},
      {"another user's app", std::string("other-user"), 60, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    storm(db, db.group("zsh", std::nullopt, c.owner), 0, c.listed, c.tasksInMinuteTen);
    EXPECT_EQ(storms(db).size(), c.findings);
  }

  // Many tasks, but processes that live long enough to be listed.
  DailyDatabase db;
  // With all 80 s listed, nothing is unlisted. The unlisted-CPU threshold of 0 still passes, so a
  // share of 0 alone refuses the day.
  storm(db, db.group("make"), 0, 80);
  FindingsConfiguration configuration = smallThresholds();
  configuration.stormUnlistedCpuSeconds = 0;
  EXPECT_TRUE(storms(db, configuration).empty());
}

TEST(ProcessStormRulesTest, FindingCoversTheMinutesWithTasksWithItsFiguresTextsAndQueries) {
  DailyDatabase db;
  const int64_t app = db.group("Terminal", std::string("com.apple.Terminal"));
  storm(db, app, 0);
  const std::vector<Finding> findings = storms(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::processStorm, f.subject, day0));
  EXPECT_EQ(f.title, "Short-lived process storm");
  EXPECT_EQ(f.severity, FindingSeverity::medium);
  // The period starts one minute before the first sample with tasks and ends at minute 10, the
  // last sample with tasks, not at minute 30.
  EXPECT_EQ(f.period.start, at(0, 0));
  EXPECT_EQ(f.period.end, at(0, 10));
  EXPECT_EQ(f.summary,
            "Terminal started 100 tasks in a day; 10m 0s of CPU (25% of its CPU) ran in processes too short-lived "
            "to be listed.");
  EXPECT_EQ(f.advice,
            "Something in Terminal starts processes in a loop: a build or test watcher, a shell prompt or script "
            "calling git or other tools on every refresh, an agent re-running commands, or a crash-restart cycle. "
            "Each fork and exec counts as a task, so a command is about two. Find the parent loop in its terminals "
            "or helpers and slow it down or stop it.");
  // 30 minutes of 160 J, a quarter of it unlisted: 1200 J.
  const std::vector<FindingValue> evidence{
      FindingValue("tasksStarted", "tasks started", 100, "count", 100, ">="),
      FindingValue("unlistedCpuSeconds", "CPU in unlisted processes", 600, "cpu_s", 600, ">="),
      FindingValue("unlistedShare", "unlisted share of the app's CPU", 0.25, "ratio", 0.25, ">="),
      FindingValue("peakTasksPerMinute", "most tasks started in one minute", 10, "count"),
      FindingValue("cpuSeconds", "the app's CPU that day", 2400, "cpu_s"),
  };
  // cpuSeconds is 30 minutes × 80 s = 2400, and each threshold sits beside its value with the
  // comparison >=.
  EXPECT_EQ(f.evidence, evidence);
  const std::vector<FindingValue> cost{
      FindingValue("unlistedCpuSeconds", "CPU time", 600, "cpu_s"),
      FindingValue("unlistedCpuWattHours", "CPU energy (share of the app's)", 1200.0 / 3600, "Wh"),
  };
  EXPECT_EQ(f.cost, cost);
  // 1200 J / 3600 gives 1/3 Wh, the same energy as the cost entry.
  EXPECT_EQ(f.costWattHours, 1200.0 / 3600);
  EXPECT_EQ(f.confidence, (FindingConfidence{FindingConfidence::Level::measured,
                                             "the kernel's cgroup counters include processes that exited "
                                             "between samples"}));
  // Both of the finding's queries are run against the database and report 1 here under their
  // labels.
  EXPECT_EQ(queryRows(db.connection(), f),
            (std::vector<std::string>{"tasks and unlisted CPU per hour: 1",
                                      "process names caught with many pids (started again and again): 1"}));
}

TEST(ProcessStormRulesTest, PeakScalesShortIntervalsAndSkipsSamplesWithoutTotals) {
  DailyDatabase db;
  const int64_t app = db.group("node");
  storm(db, app, 0);
  // 8 tasks in 30 s are 16 a minute; a sample without totals has no count.
  db.sample(at(0, 30) + 30, true, 30);
  db.usage(at(0, 30) + 30, app, {.cpuSeconds = 1, .tasksStarted = 8});
  // A sample written with false has no app totals, so its 500 tasks count in neither the total nor
  // the peak, and the period ends at the half-minute sample.
  db.sample(at(0, 32), false);
  db.usage(at(0, 32), app, {.tasksStarted = 500, .listedCpuSeconds = 1});
  const std::vector<Finding> findings = storms(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].period.end, at(0, 30) + 30);
  EXPECT_EQ(named(findings[0].evidence, "peakTasksPerMinute").value, 16);
  // 108 is the storm's 100 tasks plus the 8 of the short sample.
  EXPECT_EQ(named(findings[0].evidence, "tasksStarted").value, 108);
}

TEST(ProcessStormRulesTest, SimulatorAdviceNamesTheDeviceOrItsUdid) {
  const std::string udid = "1A2B3C4D-0000-1111-2222-333344445555";
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named device" : "device without a name");
    DailyDatabase db;
    if (named) {
      db.device(udid, "iPhone 15");
    } else {
      // Inserted with only udid and seen_at, so the device has no name and the advice shows the
      // shortened udid 1A2B3C4D.
      db.connection().execute("INSERT INTO simulator_device (udid, seen_at) VALUES ('" + udid + "', 1)");
    }
    storm(db, db.group("iPhone 15", std::nullopt, std::nullopt, udid), 0);
    const std::vector<Finding> findings = storms(db);
    ASSERT_EQ(findings.size(), 1u);
    // The shutdown command carries the full udid whether or not the device is named.
    EXPECT_EQ(findings[0].advice, "Something in the simulator " + std::string(named ? "iPhone 15" : "1A2B3C4D") +
                                      " starts processes in a loop: usually a daemon of its runtime or an app that "
                                      "crashes and is relaunched (look for crash-loop findings for it), or a test "
                                      "run. If you are not using it, shut it down: `xcrun simctl shutdown " +
                                      udid + "`.");
    EXPECT_EQ(queryRows(db.connection(), findings[0]),
              (std::vector<std::string>{"tasks and unlisted CPU per hour: 1",
                                        "process names caught with many pids (started again and again): 1"}));
  }
}

TEST(ProcessStormRulesTest, EachDayIsItsOwnFindingAndHighFromTheHighUnlistedCpu) {
  DailyDatabase db;
  const int64_t app = db.group("zsh");
  storm(db, app, 0);
  // 40 s listed leaves 40 s unlisted a minute: 1200 s, the high threshold, and a share of 0.5, so
  // day 1 is high while day 0 stays medium. Each day's id is derived from its own day start.
  storm(db, app, 1, 40);  // 1200 s unlisted
  const std::vector<Finding> findings = storms(db);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_NE(findings[0].id, findings[1].id);
  EXPECT_EQ(findings[1].id, FindingID::derive(FindingRule::processStorm, findings[1].subject, day0 + 86400));
  EXPECT_EQ(findings[0].severity, FindingSeverity::medium);
  EXPECT_EQ(findings[1].severity, FindingSeverity::high);
}

// The advice names the storm's processes in the order its query "process
// names caught with many pids" ranks them (pids, then CPU, then the name),
// in both ways of reading the details; where every name was caught with one
// pid, the advice says so and lists their CPU instead of "the most pids".
TEST(ProcessStormRulesTest, TheAdviceListsTheNamesAsItsQueryRanksThem) {
  struct Process {
    std::string name;
    int64_t pid;
    int64_t minute;
    double cpuSeconds;
  };
  struct Case {
    const char* name;
    std::vector<Process> processes;
    std::string adviceEnd;
  };
  // In the second case git leads with 3 pids. zeta (4 + 5 = 9 s) comes before alpha (0.5 + 0.5 = 1
  // s) because equal pid counts are ranked by CPU.
  const Case cases[] = {
      {"every name with one pid",
       {{"git", 50, 2, 5}, {"node", 51, 3, 20}},
       " No name was caught with more than one pid; its busiest recorded processes: Terminal (" +
           Format::duration(500) + " CPU), node (" + Format::duration(20) + " CPU), git (" + Format::duration(5) +
           " CPU)."},
      {"names with many pids, equal counts ranked by CPU",
       {{"git", 50, 2, 1}, {"git", 52, 3, 1}, {"git", 53, 4, 1}, {"alpha", 60, 2, 0.5}, {"alpha", 61, 3, 0.5},
        {"zeta", 70, 5, 4}, {"zeta", 71, 6, 5}},
       " Names caught with the most pids: git (3 pids), zeta (2 pids), alpha (2 pids)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    const int64_t app = db.group("Terminal", std::string("com.apple.Terminal"));
    // 30 s unlisted a minute: room for the processes below.
    storm(db, app, 0, 50);
    for (const Process& process : c.processes) {
      db.process(at(0, process.minute), app, process.name, process.pid, process.cpuSeconds);
    }
    const std::vector<Finding> findings = storms(db);
    ASSERT_EQ(findings.size(), 1u);
    // single gets its details through the one-finding call, and scanned through the vector call
    // with a null third argument. Both must end with the same advice and related processes.
    Finding single = findings[0];
    StoreFindings::addProcessDetails(single, db.connection());
    std::vector<Finding> scanned = findings;
    StoreFindings::addProcessDetails(scanned, db.connection(), nullptr);
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0].advice, single.advice);
    EXPECT_TRUE(single.advice.ends_with(c.adviceEnd)) << single.advice;

    ASSERT_EQ(single.queries.size(), 2u);
    Statement query = db.connection().prepare(single.queries[1].sql);
    std::vector<std::string> ranked;
    // Reads names from the second query in its own order, only as many as the finding lists, so
    // they can be matched one by one against relatedProcesses.
    while (query.step() && ranked.size() < single.relatedProcesses.size()) {
      ranked.push_back(query.text(0));
    }
    std::vector<std::string> listed;
    for (const FindingProcess& process : single.relatedProcesses) {
      listed.push_back(process.name);
    }
    EXPECT_EQ(ranked, listed);
    EXPECT_EQ(scanned[0].relatedProcesses, single.relatedProcesses);
  }
}

}  // namespace process_storm_rules_test
