/*
 * Checks StoreReader::batteryUsage for one period: seconds awake and asleep, joules drained,
 * percentage lost awake and asleep, and how energy on battery splits among app groups, listed
 * processes and other apps. Each test fills a BatteryDatabase at one schema version through the
 * fixture writer and then reads the period. reset clears earlier rows, so table cases share one
 * database. The group and process lists are compared as whole vectors, so their order is part of
 * what is checked.
 */
#include "core/reader/BatteryUsage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/reader/StoreReader.h"
#include "tests/core/reader/BatteryFixtures.h"

namespace battery_usage_test {

using battery_fixtures::BatteryDatabase;
using battery_fixtures::BatteryReading;
using battery_fixtures::BatterySample;
using battery_fixtures::sampleAt;

// Period start; sampleAt(t0 + n·60, …) ends a 60 s interval by default.
constexpr int64_t t0 = 1700000000;

// The default 10 W means a default 60 s sample drains 600 J.
BatteryReading onBattery(double percent, double watts = 10) { return {true, percent, watts}; }
BatteryReading pluggedIn(double percent) { return {false, percent, 0}; }

// The sums of a usage without its lists.
struct Sums {
  double awakeSeconds = 0;
  double asleepSeconds = 0;
  double drainedJoules = 0;
  double percentUsedAwake = 0;
  double percentUsedAsleep = 0;
};

// Seconds and joules must match exactly, while percentages allow 1e-12. percentUsed() must equal
// the awake part plus the asleep part.
void expectSums(const BatteryUsage& usage, const Sums& expected, const std::string& name) {
  EXPECT_DOUBLE_EQ(usage.awakeSeconds, expected.awakeSeconds) << name;
  EXPECT_DOUBLE_EQ(usage.asleepSeconds, expected.asleepSeconds) << name;
  EXPECT_DOUBLE_EQ(usage.drainedJoules, expected.drainedJoules) << name;
  EXPECT_NEAR(usage.percentUsedAwake, expected.percentUsedAwake, 1e-12) << name;
  EXPECT_NEAR(usage.percentUsedAsleep, expected.percentUsedAsleep, 1e-12) << name;
  EXPECT_NEAR(usage.percentUsed(), expected.percentUsedAwake + expected.percentUsedAsleep, 1e-12) << name;
}

TEST(BatteryUsageTest, ChargeLostAwakeAndAsleep) {
  struct Case {
    std::string name;
    std::vector<BatterySample> samples;
    Sums expected;
  };
  // Worked case with plain rate: the samples give 60 + 3·360 s and 600 + 3·3600 J. The two plain
  // drops cost 2 points over 7200 J. The interval with sleep holds 3600 J awake, worth 3600 × 2 /
  // 7200 = 1 point, so 1 of its 5 points counts awake and 4 count asleep: 3 awake and 4 asleep in
  // all.
  const std::vector<Case> cases{
      {"nothing on battery",
       {sampleAt(t0 + 60, pluggedIn(80)), sampleAt(t0 + 120, std::nullopt)},
       {0, 0, 0, 0, 0}},
      {"a rise counts as no drop; the first sample brings only its seconds and joules",
       {sampleAt(t0 + 60, onBattery(80)), sampleAt(t0 + 120, onBattery(79)), sampleAt(t0 + 180, onBattery(79.5))},
       {180, 0, 1800, 1, 0}},
      {"a sample after external power has no drop or sleep behind it",
       {sampleAt(t0 + 60, pluggedIn(90)), sampleAt(t0 + 120, onBattery(80)).withAsleep(300),
        sampleAt(t0 + 180, onBattery(79))},
       {120, 0, 1200, 1, 0}},
      {"the plain rate charges part of an interval with sleep to being awake",
       // Plain: 2 points over 7200 J. With sleep: 5 points, 3600 J awake.
       {sampleAt(t0 + 60, onBattery(100)), sampleAt(t0 + 420, onBattery(99), 360),
        sampleAt(t0 + 780, onBattery(98), 360), sampleAt(t0 + 3000, onBattery(93), 360).withAsleep(3860)},
       {60 + 3 * 360, 3860, 600 + 3 * 3600, 3, 4}},
      {"without plain intervals every point lost across sleep is asleep",
       {sampleAt(t0 + 60, onBattery(90)), sampleAt(t0 + 2000, onBattery(85)).withAsleep(1880)},
       {120, 1880, 1200, 0, 5}},
      {"a plain rate above the drop across sleep leaves nothing asleep",
       {sampleAt(t0 + 60, onBattery(90)), sampleAt(t0 + 120, onBattery(85)),
        sampleAt(t0 + 2000, onBattery(84)).withAsleep(1820)},
       {180, 1820, 1800, 6, 0}},
      {"charging while marked on battery adds seconds but no joules; negative sleep is none",
       {sampleAt(t0 + 60, onBattery(50, -5)), sampleAt(t0 + 120, onBattery(49, -5)).withAsleep(-30)},
       {120, 0, 0, 1, 0}},
      {"the period's start is exclusive and its end inclusive",
       {sampleAt(t0, onBattery(99)), sampleAt(t0 + 60, onBattery(98)), sampleAt(t0 + 3600, onBattery(97)),
        sampleAt(t0 + 3660, onBattery(10))},
       {120, 0, 1200, 1, 0}},
  };
  // For the case with a plain rate above the drop: 5 points over 600 J is a rate that charges 5
  // points to the next sample's 600 J awake. Its drop is only 1 point, so all of it is awake (6 in
  // all) and none is asleep.
  BatteryDatabase database(9);
  for (const Case& testCase : cases) {
    database.reset(testCase.samples);
    // Period case: the sample at t0 and the one at t0 + 3660 fall outside. The one at t0 + 60
    // therefore has no drop behind it, and only 98 → 97 counts, giving 1 point.
    const BatteryUsage usage = database.reader().batteryUsage(t0, t0 + 3600);
    EXPECT_EQ(usage.since, t0);
    EXPECT_EQ(usage.until, t0 + 3600);
    expectSums(usage, testCase.expected, testCase.name);
    // Only the first case checks the lists: with nothing on battery, no app energy, group or
    // process appears.
    if (testCase.name == "nothing on battery") {
      EXPECT_EQ(usage.otherAppsJoules, 0);
      EXPECT_TRUE(usage.groups.empty());
      EXPECT_TRUE(usage.processes.empty());
    }
  }
}

TEST(BatteryUsageTest, AppsAndProcessesOnBattery) {
  // Version 8: the last one whose files may hold one app under two group ids.
  BatteryDatabase database(8);
  // Version 8 has the owner column, so insertGroup's "system" reaches the store.
  Connection& writer = database.writer();
  database.reset({
      // App totals: 5 J (+1 J GPU) of unlisted apps and 2 J of unlisted system groups.
      sampleAt(t0 + 60, onBattery(80)).withAppTotals(5, 1).withSystemTotals(2),
      // No app totals: 3 J of quiet processes; app energy only process by process.
      sampleAt(t0 + 120, onBattery(79)).withQuietEnergy(3),
      // Plugged in: nothing of it counts.
      sampleAt(t0 + 180, pluggedIn(80)).withAppTotals(50).withQuietEnergy(30),
  });
  // Ids 1 and 2 share one bundle id and are expected to merge into one group, shown as "Mail Old".
  battery_fixtures::insertGroup(writer, 1, "Mail", "com.example.mail");
  // The same app under an earlier name.
  battery_fixtures::insertGroup(writer, 2, "Mail Old", "com.example.mail");
  battery_fixtures::insertGroup(writer, 3, "backupd", std::nullopt, "system");
  battery_fixtures::insertName(writer, 1, "Mail");
  battery_fixtures::insertName(writer, 2, "MailHelper");
  battery_fixtures::insertName(writer, 3, "backupd");
  battery_fixtures::insertName(writer, 4, "stray");
  battery_fixtures::insertName(writer, 5, "Zed");
  battery_fixtures::insertName(writer, 6, "caf\xC3\xA9");
  battery_fixtures::insertName(writer, 7, "cafe\xCC\x81");

  // At t0 + 60 the sample has app totals, so the group usage here gives Mail its 100 + 10 J and
  // backupd its 40 J.
  battery_fixtures::insertGroupUsage(writer, t0 + 60, 1, 100, 10);
  battery_fixtures::insertGroupUsage(writer, t0 + 60, 3, 40);
  // A group id without its process_group row: its app energy is dropped.
  battery_fixtures::insertGroupUsage(writer, t0 + 60, 99, 7);
  // This row and the 500 J process row at t0 + 180 belong to the plugged-in sample, and neither
  // shows up anywhere.
  battery_fixtures::insertGroupUsage(writer, t0 + 180, 1, 1000);

  // With app totals: the processes are listed but their energy is in group_usage.
  battery_fixtures::insertProcessUsage(writer, t0 + 60, 10, 1, 1, 60);
  battery_fixtures::insertProcessUsage(writer, t0 + 60, 11, 3, 3, 30);
  // Without app totals: grouped processes go to their apps, the rest to other apps.
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 10, 1, 2, 20);
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 12, 2, 1, 15);
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 13, 4, std::nullopt, 4);
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 14, 5, std::nullopt, 4);
  // Name id 50 has no name row and group 99 has no group row. Its 2 J appears as a process with an
  // empty name, but is counted neither in a group nor in otherAppsJoules.
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 15, 50, 99, 2);
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 16, 6, std::nullopt, 0.5);
  battery_fixtures::insertProcessUsage(writer, t0 + 120, 17, 7, std::nullopt, 0.5);
  // Pid 10 appears under groups 1 and 2, and the expected list keeps these as two entries with
  // different group names.
  battery_fixtures::insertProcessUsage(writer, t0 + 180, 10, 1, 1, 500);

  const BatteryUsage usage = database.reader().batteryUsage(t0, t0 + 3600);
  // 5 + 1 + 2 with app totals; 3 + 4 + 4 + 0.5 + 0.5 without.
  EXPECT_DOUBLE_EQ(usage.otherAppsJoules, 20);
  EXPECT_EQ(usage.groups, (std::vector<BatteryGroupUsage>{
                              // 110 from group_usage, 15 + 20 from processes; names 1 and 2.
                              {"Mail Old", "com.example.mail", GroupOwner::user, 145, 2},
                              {"backupd", std::nullopt, GroupOwner::system, 40, 1},
                          }));
  // Sorted by energy from high to low: 60, 30, 20, 15, 4, 4, 2, 1. The two 0.5 J names add up to
  // the single 1 J entry.
  EXPECT_EQ(usage.processes, (std::vector<BatteryProcessUsage>{
                                 {"Mail", "Mail", 60},
                                 {"backupd", "backupd", 30},
                                 {"Mail", "Mail Old", 20},
                                 {"MailHelper", "Mail", 15},
                                 // Equal energy: code-point order, capitals first.
                                 {"Zed", std::nullopt, 4},
                                 {"stray", std::nullopt, 4},
                                 // The dropped group's process, its name id unknown.
                                 {"", std::nullopt, 2},
                                 // Canonically equivalent names are one process.
                                 {"caf\xC3\xA9", std::nullopt, 1},
                             }));
}

// The usage rows are read only around the samples on battery: every row of
// a sample on battery counts, from the first sample of a stretch to its
// last, whatever lies between the stretches; no row of a sample plugged in
// counts, also one between two stretches close together.
TEST(BatteryUsageTest, RowsOfEveryStretchOnBatteryAndNoOthers) {
  // Each case lists inclusive minute ranges on battery; every other minute of the 240 is a
  // plugged-in sample.
  struct Case {
    std::string name;
    // Minutes 1 to 240 of the period; those on battery.
    std::vector<std::pair<int64_t, int64_t>> onBatteryMinutes;
  };
  const std::vector<Case> cases{
      {"stretches hours apart", {{1, 10}, {101, 110}, {230, 240}}},
      {"stretches minutes apart", {{3, 5}, {7, 7}, {21, 25}}},
      {"one minute on, one off", {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}},
      {"on battery throughout", {{1, 240}}},
      {"never on battery", {}},
  };
  BatteryDatabase database(9);
  for (const Case& testCase : cases) {
    const auto isOnBattery = [&testCase](int64_t minute) {
      return std::any_of(testCase.onBatteryMinutes.begin(), testCase.onBatteryMinutes.end(),
                         [minute](const auto& run) { return minute >= run.first && minute <= run.second; });
    };
    std::vector<BatterySample> samples;
    for (int64_t minute = 1; minute <= 240; ++minute) {
      // Every minute has a sample, so each usage row below shares its ts with a sample that is
      // either on battery or plugged in.
      samples.push_back(sampleAt(t0 + minute * 60, isOnBattery(minute) ? onBattery(80) : pluggedIn(80)));
    }
    database.reset(samples);
    Connection& writer = database.writer();
    battery_fixtures::insertGroup(writer, 1, "Mail", "com.example.mail");
    battery_fixtures::insertName(writer, 1, "Mail");
    battery_fixtures::insertName(writer, 2, "MailHelper");
    // Each minute's joules tell which minutes were counted.
    double expected = 0;
    for (int64_t minute = 1; minute <= 240; ++minute) {
      // Pid 10 gets `minute` J and pid 11 gets 1000·minute J, both in group 1. The expected total
      // 1001·Σ(minutes on battery) shows exactly which minutes counted: for {3–5, 7} it is 1001 ×
      // 19 = 19019.
      battery_fixtures::insertProcessUsage(writer, t0 + minute * 60, 10, 1, 1, static_cast<double>(minute));
      battery_fixtures::insertProcessUsage(writer, t0 + minute * 60, 11, 2, 1, 1000.0 * static_cast<double>(minute));
      expected += isOnBattery(minute) ? 1001.0 * static_cast<double>(minute) : 0;
    }

    const BatteryUsage usage = database.reader().batteryUsage(t0, t0 + 240 * 60);
    // With no minute on battery both lists must be empty, and the size checks are skipped.
    if (expected == 0) {
      EXPECT_TRUE(usage.groups.empty()) << testCase.name;
      EXPECT_TRUE(usage.processes.empty()) << testCase.name;
      continue;
    }
    ASSERT_EQ(usage.groups.size(), 1u) << testCase.name;
    // Exact equality holds because the sums are whole numbers, well within a double's exact range.
    EXPECT_EQ(usage.groups[0].energyJoules, expected) << testCase.name;
    // Two processes, pid 10 and pid 11, belong to the one group.
    EXPECT_EQ(usage.groups[0].processCount, 2) << testCase.name;
    ASSERT_EQ(usage.processes.size(), 2u) << testCase.name;
    // Only the sum over the two processes is checked, not their order.
    EXPECT_EQ(usage.processes[0].energyJoules + usage.processes[1].energyJoules, expected) << testCase.name;
  }
}

// The fixture writes no sleep column at version 2, so the 100 s of sleep never reaches the store
// and asleepSeconds stays 0.
TEST(BatteryUsageTest, OlderSchemaWithoutAppTotals) {
  // Version 2: no group_usage, no quiet-groups block, no sleep column.
  BatteryDatabase database(2);
  database.reset({sampleAt(t0 + 60, onBattery(80)).withQuietEnergy(1).withAsleep(100),
                  sampleAt(t0 + 120, onBattery(78)).withQuietEnergy(2)});
  battery_fixtures::insertGroup(database.writer(), 1, "Editor", "com.example.editor");
  battery_fixtures::insertName(database.writer(), 1, "editor");
  battery_fixtures::insertProcessUsage(database.writer(), t0 + 60, 10, 1, 1, 6);
  battery_fixtures::insertProcessUsage(database.writer(), t0 + 120, 10, 1, 1, 4);

  // 120 s, 1200 J and 80 → 78 give 2 points awake. With no app totals, the quiet energy 1 + 2 goes
  // to other apps. Pid 10's 6 + 4 J merge into one process and give the group 10 J.
  const BatteryUsage usage = database.reader().batteryUsage(t0, t0 + 3600);
  expectSums(usage, {120, 0, 1200, 2, 0}, "version 2");
  EXPECT_DOUBLE_EQ(usage.otherAppsJoules, 3);
  EXPECT_EQ(usage.groups,
            (std::vector<BatteryGroupUsage>{{"Editor", "com.example.editor", GroupOwner::user, 10, 1}}));
  EXPECT_EQ(usage.processes, (std::vector<BatteryProcessUsage>{{"editor", "Editor", 10}}));
}

TEST(BatteryUsageTest, BadPeriodIsRefused) {
  BatteryDatabase database(1);
  // A negative since, an empty period and a reversed period must each throw invalidArgument with
  // this message; ADD_FAILURE catches a call that returns.
  for (const auto& [since, until] : std::vector<std::pair<int64_t, int64_t>>{{-1, 10}, {10, 10}, {11, 10}}) {
    try {
      database.reader().batteryUsage(since, until);
      ADD_FAILURE() << since << ", " << until;
    } catch (const StoreError& error) {
      EXPECT_EQ(error, StoreError::invalidArgument("the period needs 0 <= since < until"));
    }
  }
  // (0, 1) is the smallest period accepted.
  EXPECT_NO_THROW(database.reader().batteryUsage(0, 1));
}

TEST(BatteryUsageTest, JsonLeavesOutAbsentNames) {
  // An absent group name or bundle id has no key. GroupOwner::otherUser is written as
  // "other-user". Doubles print with ".0", and processCount prints as an integer.
  EXPECT_EQ(JsonForm::Json(BatteryProcessUsage{"kernel", std::nullopt, 2.5}).dump(),
            R"({"name":"kernel","energyJoules":2.5})");
  EXPECT_EQ(JsonForm::Json(BatteryGroupUsage{"backupd", std::nullopt, GroupOwner::otherUser, 4, 1}).dump(),
            R"({"name":"backupd","owner":"other-user","energyJoules":4.0,"processCount":1})");
  // Brace order: since, until, the five sums, otherAppsJoules, groups, processes.
  const BatteryUsage empty{1, 2, 0, 0, 0, 0, 0, 0, {}, {}};
  EXPECT_EQ(JsonForm::Json(empty).dump(),
            R"({"since":1,"until":2,"awakeSeconds":0.0,"asleepSeconds":0.0,"drainedJoules":0.0,)"
            R"("percentUsedAwake":0.0,"percentUsedAsleep":0.0,"otherAppsJoules":0.0,"groups":[],"processes":[]})");
}

}  // namespace battery_usage_test
