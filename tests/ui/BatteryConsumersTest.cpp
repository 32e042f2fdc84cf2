/*
 * Checks how ConsumersPresentation::content and its text helpers turn a BatteryUsage into summary
 * sentences, rows, process sub-lines, notes and scope chips. The helpers build usages on one fixed
 * scale: 1000 J drained at 20 % over 6000 s awake. On that scale an app's joules map directly to a
 * battery percent and to minutes. The tests cover the no-battery case, single scopes that keep the
 * reader's order, the "all" scope, the extra rows for sleep, unaccounted drain and other apps, the
 * thresholds for those rows, and the 25-row cap.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/features/consumers/ConsumersPresentation.h"

namespace battery_consumers_test {

// Builds a group owned by the user by default. Without a bundle ID, the row id falls back to the
// name, as in "user|small".
BatteryGroupUsage app(std::string name, double joules, GroupOwner owner = GroupOwner::user,
                      std::optional<std::string> bundleID = std::nullopt) {
  BatteryGroupUsage group;
  group.name = std::move(name);
  group.bundleID = std::move(bundleID);
  group.owner = owner;
  group.energyJoules = joules;
  return group;
}

// 20 % used awake over 6000 s; 1000 J drained.
BatteryUsage usage(std::vector<BatteryGroupUsage> groups, double otherJoules = 0, double drainedJoules = 1000) {
  BatteryUsage result;
  result.awakeSeconds = 6000;
  result.percentUsedAwake = 20;
  result.drainedJoules = drainedJoules;
  result.otherAppsJoules = otherJoules;
  result.groups = std::move(groups);
  return result;
}

ConsumersContent contentOf(const std::optional<BatteryUsage>& battery, ConsumerScope scope = ConsumerScope::all,
                           ConsumerPeriod period = ConsumerPeriod::today, bool isOnBattery = false) {
  // The usage report is always empty and the metric always battery, so only the battery data
  // shapes the content.
  return ConsumersPresentation::content(UsageReport{}, scope, ConsumerMetric::battery, period, battery, isOnBattery);
}

std::vector<std::string> ids(const ConsumersContent& content) {
  std::vector<std::string> result;
  for (const ConsumerRow& row : content.rows) {
    result.push_back(row.id);
  }
  return result;
}

const std::string kNote =
    "Minutes are each row's share of the time awake on battery. Closing an app may not win back exactly that.";


TEST(BatteryConsumersTest, PercentAndSummaryTexts) {
  // Negative values show as "0", values under 0.1 as "<0.1", values under 10 with one decimal, and
  // larger values rounded to whole numbers (12.6 gives "13").
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {0, "0"}, {-1, "0"}, {0.05, "<0.1"}, {0.1, "0.1"}, {9.94, "9.9"}, {10, "10"}, {12.6, "13"}}) {
    EXPECT_EQ(ConsumersPresentation::percentText(value), text) << value;
  }
  struct Case {
    double awake;
    double asleep;
    ConsumerPeriod period;
    bool onBattery;
    std::string sentence;
  };
  // The sentence uses awake plus asleep percent. From 100 % on it switches to full charges: 150 +
  // 60 = 210 gives "2.1 full charges".
  for (const Case& c : std::vector<Case>{
           {10, 2, ConsumerPeriod::today, false, "12% of battery used over 3h 20m awake today."},
           {100, 0, ConsumerPeriod::today, true, "1.0 full charges used over 3h 20m awake today."},
           {150, 60, ConsumerPeriod::last7Days, true, "2.1 full charges used over 3h 20m awake in the last 7 days."},
           {0.99, 0, ConsumerPeriod::today, false, "Less than 1% of battery used over 3h 20m awake today."},
           {12, 0, ConsumerPeriod::sinceUnplugged, true, "12% of battery used over 3h 20m awake."},
           {12, 0, ConsumerPeriod::sinceUnplugged, false,
            "12% of battery used over 3h 20m awake the last time on battery."},
       }) {
    BatteryUsage battery = usage({});
    // 12000 s is 200 minutes, so every case reads "3h 20m".
    battery.awakeSeconds = 12000;
    battery.percentUsedAwake = c.awake;
    battery.percentUsedAsleep = c.asleep;
    EXPECT_EQ(ConsumersPresentation::batterySummary(battery, c.period,
                                                    ConsumerPeriods::phrase(c.period, c.onBattery), c.onBattery),
              c.sentence);
  }
}

TEST(BatteryConsumersTest, NoTimeOnBatteryStillCountsTheChips) {
  BatteryUsage idle = usage({app("Editor", 10), app("iPhone (sim)", 5), app("Silent", 0)});
  idle.awakeSeconds = 0;
  // A missing usage and one with zero awake seconds must give the same empty content. The battery
  // columns are kept in both cases.
  for (const std::optional<BatteryUsage>& battery : {std::optional<BatteryUsage>(), std::optional(idle)}) {
    const ConsumersContent content = contentOf(battery);
    EXPECT_TRUE(content.rows.empty());
    EXPECT_TRUE(content.notes.empty());
    EXPECT_EQ(content.summary, "No time on battery today.");
    EXPECT_EQ(content.emptyLine, "No time on battery today.");
    EXPECT_EQ(content.columns, (std::vector<std::string>{"Battery, %", "Minutes"}));
  }
  const ConsumersContent content = contentOf(idle);
  // Only Editor is counted. The "(sim)" group and the group with 0 J add nothing to the Apps chip.
  EXPECT_EQ(content.scopes[1].label, "Apps 1");
  // This system runs no simulators: they get no item of their own.
  EXPECT_EQ(content.scopes.size(), 3u);
}

TEST(BatteryConsumersTest, RowsShareTheDrainWithTheirProcesses) {
  // Editor's 300 J is 30 % of the 1000 J drained, and 30 % of 20 % gives 6.0 %. 30 % of 100 awake
  // minutes gives 30 minutes.
  BatteryUsage battery = usage({app("Editor", 300, GroupOwner::user, "com.example.editor"), app("Tiny", 0.5)});
  // Process lines use the same scale: 200 J gives 4.0 % and 20 minutes. The 0 J "idle" process
  // gets no line.
  battery.processes = {{"Editor Helper", "Editor", 200}, {"Editor", "Editor", 100}, {"idle", "Editor", 0}};
  const ConsumersContent content = contentOf(battery, ConsumerScope::apps);
  ASSERT_EQ(content.rows.size(), 2u);
  const ConsumerRow& editor = content.rows[0];
  EXPECT_EQ(editor.id, "user|com.example.editor");
  EXPECT_EQ(editor.value, "6.0");
  EXPECT_EQ(editor.secondaryValue, "30");
  // The fraction is measured against the largest row. Tiny's 0.5 J is 0.01 %, so it shows "<0.1"
  // and "<1".
  EXPECT_EQ(editor.fraction, 1.0);
  EXPECT_TRUE(editor.isLeader);
  EXPECT_EQ(editor.accessibilityLabel, "Editor, App, 6.0 percent of battery, 30 minutes");
  EXPECT_EQ(editor.processes, (std::vector<GroupRowContent::SubRow>{{"Editor Helper", "Editor Helper", "4.0", "20"},
                                                                    {"Editor", "Editor", "2.0", "10"}}));
  const ConsumerRow& tiny = content.rows[1];
  EXPECT_EQ(tiny.value, "<0.1");
  EXPECT_EQ(tiny.secondaryValue, "<1");
  EXPECT_DOUBLE_EQ(tiny.fraction, 0.5 / 300);
  EXPECT_FALSE(tiny.isLeader);
  // 6000 s awake is shown as "1h 40m".
  EXPECT_EQ(content.summary, "20% of battery used over 1h 40m awake today.");
  EXPECT_EQ(content.notes, std::vector<std::string>{kNote});
  EXPECT_EQ(content.emptyLine, std::nullopt);

  // A single scope keeps the reader's order and adds nothing, even with a
  // large remainder and sleep drain.
  BatteryUsage unsorted = usage({app("small", 10), app("big", 50), app("logd", 400, GroupOwner::system)}, 200);
  unsorted.percentUsedAsleep = 30;
  // The system-owned logd is left out of the apps scope. "small" stays ahead of "big" because this
  // scope does not sort.
  EXPECT_EQ(ids(contentOf(unsorted, ConsumerScope::apps)), (std::vector<std::string>{"user|small", "user|big"}));
  const ConsumersContent none = contentOf(unsorted, ConsumerScope::simulators);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.emptyLine, "Nothing used the battery today in simulators.");
}

TEST(BatteryConsumersTest, ProcessLinesAddUpToTheAppsShare) {
  using SubRows = std::vector<GroupRowContent::SubRow>;
  const std::string rest = "Processes not recorded one by one";
  struct Case {
    const char* name;
    double appJoules;
    std::vector<double> processJoules;
    SubRows lines;
  };
  // 1000 J is 20 % and 100 minutes: 10 J is 0.2 % and one minute.
  const std::vector<Case> cases = {
      {"energy beyond the processes", 400, {200, 100}, {{"p0", "p0", "4.0", "20"}, {"p1", "p1", "2.0", "10"},
                                                        {"rest", rest, "2.0", "10"}}},
      {"within rounding", 302, {200, 100}, {{"p0", "p0", "4.0", "20"}, {"p1", "p1", "2.0", "10"}}},
      {"a small rest", 303, {200, 100}, {{"p0", "p0", "4.0", "20"}, {"p1", "p1", "2.0", "10"},
                                         {"rest", rest, "<0.1", "<1"}}},
      {"seven processes", 400, {100, 90, 80, 50, 30, 20, 10},
       {{"p0", "p0", "2.0", "10"}, {"p1", "p1", "1.8", "9"}, {"p2", "p2", "1.6", "8"}, {"p3", "p3", "1.0", "5"},
        {"p4", "p4", "0.6", "3"}, {"more", "2 more processes", "0.6", "3"}, {"rest", rest, "0.4", "2"}}},
  };
  for (const Case& c : cases) {
    BatteryUsage battery = usage({app("Editor", c.appJoules)});
    for (size_t index = 0; index < c.processJoules.size(); ++index) {
      battery.processes.push_back({"p" + std::to_string(index), "Editor", c.processJoules[index]});
    }
    const ConsumersContent content = contentOf(battery, ConsumerScope::apps);
    ASSERT_EQ(content.rows.size(), 1u) << c.name;
    EXPECT_EQ(content.rows[0].processes, c.lines) << c.name;
  }
}

TEST(BatteryConsumersTest, AllMergesSimulatorsAndAddsTheRowsNoAppAccountsFor) {
  // The seven "(sim)" groups are merged into one simulators row of 70 J.
  std::vector<BatteryGroupUsage> groups{app("Editor", 100)};
  for (int index = 1; index <= 7; ++index) {
    groups.push_back(app("Device " + std::to_string(index) + " (sim)", 10));
  }
  // other 50 + apps 170 = 220 attributed of 1000 drained.
  BatteryUsage battery = usage(groups, 50);
  battery.percentUsedAsleep = 40;
  battery.asleepSeconds = 7200;
  const ConsumersContent content = contentOf(battery);
  // Rows are sorted by battery share. Asleep is 40, the remainder is 780 J of 1000 (15.6 %),
  // Editor 2.0, simulators 1.4, other apps 1.0.
  EXPECT_EQ(ids(content), (std::vector<std::string>{"asleep", "remainder", "user|Editor", "simulators", "other-apps"}));

  const ConsumerRow& asleep = content.rows[0];
  // Asleep is the largest row, so its bar is full, yet it is never the leader. The leader mark
  // goes to Editor.
  EXPECT_EQ(asleep.fraction, 1.0);
  EXPECT_FALSE(asleep.isLeader);
  EXPECT_EQ(asleep.value, "40");
  // The asleep row has no awake-minutes figure. Its subtitle shows the 7200 s asleep instead.
  EXPECT_EQ(asleep.secondaryValue, "\u2014");
  EXPECT_EQ(asleep.subtitle, "2h 0m");
  EXPECT_EQ(asleep.accessibilityLabel, "While asleep, 2h 0m, 40 percent of battery");
  const ConsumerRow& remainder = content.rows[1];
  EXPECT_EQ(remainder.kind, ConsumerRow::Kind::remainder);
  EXPECT_EQ(remainder.value, "16");
  EXPECT_DOUBLE_EQ(remainder.fraction, 15.6 / 40);
  EXPECT_TRUE(remainder.isExpandable());
  EXPECT_TRUE(content.rows[2].isLeader);

  const ConsumerRow& simulators = content.rows[3];
  EXPECT_EQ(simulators.kind, ConsumerRow::Kind::simulator);
  EXPECT_EQ(simulators.subtitle, "7 items");
  EXPECT_EQ(simulators.value, "1.4");
  EXPECT_EQ(simulators.secondaryValue, "7");
  ASSERT_EQ(simulators.processes.size(), 5u);
  // The sub-line's label drops the " (sim)" suffix that its id keeps.
  EXPECT_EQ(simulators.processes[0], (GroupRowContent::SubRow{"Device 1 (sim)", "Device 1", "0.2", "1"}));
  EXPECT_EQ(simulators.accessibilityLabel, "Simulators, 7 items, 1.4 percent of battery, 7 minutes");
  const ConsumerRow& other = content.rows[4];
  // Other apps' 50 J gives 1.0 % and 5 minutes.
  EXPECT_EQ(other.accessibilityLabel, "Other apps and services, Each too small for its own row, 1.0 percent of "
                                      "battery, 5 minutes");
  EXPECT_EQ(content.scopes.size(), 3u);
}

TEST(BatteryConsumersTest, ThresholdsOfTheExtraRows) {
  // Exactly half a percent of the total: no row.
  BatteryUsage edge = usage({app("Editor", 990)}, 5, 1000);
  edge.percentUsedAsleep = 0.05;
  EXPECT_EQ(ids(contentOf(edge)), (std::vector<std::string>{"user|Editor", "asleep"}));
  EXPECT_EQ(contentOf(edge).rows[1].value, "<0.1");

  // Here the remainder is 14 J and other apps 6 J, both above 5 J, so both get rows. Sleep at
  // 0.049 gets none.
  BatteryUsage above = usage({app("Editor", 980)}, 6, 1000);
  above.percentUsedAsleep = 0.049;
  EXPECT_EQ(ids(contentOf(above)), (std::vector<std::string>{"user|Editor", "remainder", "other-apps"}));

  // Nothing drained and nothing billed: every share is 0 and nothing is added.
  BatteryUsage empty = usage({app("Editor", 0)}, -4, 0);
  const ConsumersContent content = contentOf(empty);
  EXPECT_TRUE(content.rows.empty());
  EXPECT_EQ(content.emptyLine, "Nothing used the battery today in all.");
  EXPECT_EQ(content.notes, std::vector<std::string>{kNote});
}

TEST(BatteryConsumersTest, OnlyTwentyFiveRowsAndTheLeaderIsNeverARemainder) {
  std::vector<BatteryGroupUsage> groups;
  // Gives 30 apps from 30 J down to 1 J, totalling 465 J of 5000. The remainder of 4535 J
  // dominates the list.
  for (int index = 0; index < 30; ++index) {
    groups.push_back(app("App " + std::to_string(index), 30 - index));
  }
  const ConsumersContent content = contentOf(usage(groups, 0, 5000));
  // The cap keeps the remainder plus apps 0 to 23. The leader mark skips the remainder and goes to
  // App 0.
  ASSERT_EQ(content.rows.size(), 25u);
  EXPECT_EQ(content.rows[0].id, "remainder");
  EXPECT_EQ(content.rows[1].id, "user|App 0");
  EXPECT_TRUE(content.rows[1].isLeader);
  EXPECT_EQ(content.rows[24].id, "user|App 23");

  BatteryUsage onlySleep = usage({}, 0, 0);
  onlySleep.percentUsedAsleep = 3;
  const ConsumersContent asleep = contentOf(onlySleep);
  // Sleep drain alone still yields a row with no leader.
  ASSERT_EQ(ids(asleep), std::vector<std::string>{"asleep"});
  EXPECT_FALSE(asleep.rows[0].isLeader);
}

}  // namespace battery_consumers_test
