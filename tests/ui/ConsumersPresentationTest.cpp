/*
 * Checks how usage totals become the consumers table: each test builds a report from group and
 * process totals, runs `ConsumersPresentation::content` for one metric and scope, and compares its
 * rows, row ids, scope chips, columns, summary, empty line and notes. Other tests call the smaller
 * pieces directly: `scopeOf` and `identity` for how a group is classed and named, and `valueText`
 * for how figures are printed. The helpers build the inputs, and `ids` and `labels` flatten the
 * output into string vectors that one `EXPECT_EQ` can compare.
 */
#include "ui/features/consumers/ConsumersPresentation.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ReportFixtures.h"

namespace consumers_presentation_test {

using ReportFixtures::group;

// Builds a process total tied to its app through `groupName`; energy, disk and the other figures
// keep their defaults unless the test sets them afterwards.
ProcessTotal process(std::string name, std::optional<std::string> groupName, double cpuSeconds,
                     uint64_t maxFootprintBytes = 0) {
  ProcessTotal total;
  total.name = std::move(name);
  total.groupName = std::move(groupName);
  total.cpuSeconds = cpuSeconds;
  total.maxFootprintBytes = maxFootprintBytes;
  return total;
}

// Both sample counts are 10, so none of the report counts as early: `NotesOfTheMetrics` shows that
// 5 of 10 samples with system groups adds no note, while 4 of 10 does.
UsageReport report(std::vector<GroupTotal> groups, std::vector<ProcessTotal> processes = {}) {
  UsageReport result;
  result.sampleCount = 10;
  result.samplesWithSystemGroups = 10;
  result.groups = std::move(groups);
  result.processes = std::move(processes);
  return result;
}

// Pins the period to today and passes `std::nullopt` and `false` for the last two arguments, so
// only the usage, scope and metric vary between tests.
ConsumersContent contentOf(const UsageReport& usage, ConsumerMetric metric, ConsumerScope scope = ConsumerScope::all) {
  return ConsumersPresentation::content(usage, scope, metric, ConsumerPeriod::today, std::nullopt, false);
}

std::vector<std::string> ids(const ConsumersContent& content) {
  std::vector<std::string> result;
  for (const ConsumerRow& row : content.rows) {
    result.push_back(row.id);
  }
  return result;
}

std::vector<std::string> labels(const ConsumersContent& content) {
  std::vector<std::string> result;
  for (const ConsumersContent::ScopeItem& item : content.scopes) {
    // Folds the enabled flag into the label so that one string comparison also checks it; none of
    // the expected labels below carry " (off)".
    result.push_back(item.label + (item.isEnabled ? "" : " (off)"));
  }
  return result;
}


TEST(ConsumersPresentationTest, ScopesAndIdentitiesOfGroups) {
  using P = ConsumersPresentation::Identity;
  using K = ConsumerRow::Kind;
  using S = ConsumerScope;
  // The spaced middle dot that separates the process name from "part of the system" in subtitles
  // and explanations.
  const std::string dot = " \u00B7 ";
  struct Case {
    GroupTotal group;
    S scope;
    P identity;
  };
  // The subtitle of an app comes from this count: 0 gives "App", 1 gives "1 process" and 4 gives
  // "4 processes".
  auto withCount = [](GroupTotal total, int64_t count) {
    total.processCount = count;
    return total;
  };
  const std::string kernelExplanation =
      "The kernel's own threads: drivers, disk and network work, writing files back to disk and reclaiming memory. "
      "Heavy disk or network use and memory pressure keep it busy. Part of the system" +
      dot + "can't be quit.";
  // The owner, the bundle ID and the name together pick the scope. kthreadd is system even with
  // the default user owner, but a bundle ID makes it an app. "Simulator X" is a simulator, an app
  // or system depending on bundle ID and owner. A "(sim)" suffix is dropped from the name, and a
  // newline in a name is shown as visible characters.
  const std::vector<Case> cases{
      {group("Xorg", GroupOwner::system),
       S::system,
       {K::system, "Screen drawing", "Xorg" + dot + "part of the system", "display",
        "Draws everything on every display: windows, animations, video. It works harder with more displays, "
        "transparency and motion. Part of the system" +
            dot + "can't be quit."}},
      {group("someservd", GroupOwner::system),
       S::system,
       {K::system, "someservd", "Part of the system", "cpu",
        "A service of the system. Part of the system" + dot + "can't be quit."}},
      {group("packagekitd", GroupOwner::system),
       S::system,
       {K::system, "Software updates", "packagekitd" + dot + "part of the system", "cpu",
        "Checks for, downloads and installs software updates. Part of the system" + dot + "can't be quit."}},
      // The kernel's threads are the system's, also when root recorded them as its own.
      {withCount(group("kthreadd"), 110),
       S::system,
       {K::system, "Linux kernel", "kthreadd" + dot + "part of the system", "cpu", kernelExplanation}},
      {group("kthreadd", GroupOwner::system),
       S::system,
       {K::system, "Linux kernel", "kthreadd" + dot + "part of the system", "cpu", kernelExplanation}},
      {group("kthreadd", GroupOwner::user, "org.example.kthreadd"),
       S::apps,
       {K::app, "kthreadd", "App", "app", std::nullopt}},
      {group("alice", GroupOwner::otherUser),
       S::system,
       {K::otherUsers, "Other users", "Other people logged in on this computer", "person.2", std::nullopt}},
      {group("Simulator X"), S::simulators, {K::simulator, "Simulator X", "Simulator", "iphone", std::nullopt}},
      {group("Simulator X", GroupOwner::user, "com.example.sim"),
       S::apps,
       {K::app, "Simulator X", "App", "app", std::nullopt}},
      {group("iPhone 15 (sim)"), S::simulators, {K::simulator, "iPhone 15", "Simulator", "iphone", std::nullopt}},
      {group("launchd_sim"), S::simulators, {K::simulator, "iOS Simulator", "Simulator", "iphone", std::nullopt}},
      {group("com.apple.CoreSimulator.CoreSimulatorService", GroupOwner::system),
       S::simulators,
       {K::simulator, "Simulator service", "Simulator", "iphone", std::nullopt}},
      {group("Simulator X", GroupOwner::system),
       S::system,
       {K::system, "Simulator X", "Part of the system", "cpu",
        "A service of the system. Part of the system" + dot + "can't be quit."}},
      {withCount(group("node"), 0), S::apps, {K::app, "node", "App", "apple.terminal", std::nullopt}},
      {withCount(group("Python3"), 1), S::apps, {K::app, "Python3", "1 process", "apple.terminal", std::nullopt}},
      {withCount(group("Editor", GroupOwner::user, "com.example.editor"), 4),
       S::apps,
       {K::app, "Editor", "4 processes", "app", std::nullopt}},
      {group("helperd"), S::apps, {K::app, "helperd", "App", "gearshape", std::nullopt}},
      {group("bad\nname"), S::apps, {K::app, "bad\u00A0\u23CE\u00A0name", "App", "gearshape", std::nullopt}},
  };
  // Streaming the name makes a failing expectation say which case broke.
  for (const Case& c : cases) {
    const GroupTotal& g = c.group;
    EXPECT_EQ(ConsumersPresentation::scopeOf(g.name, g.bundleID, g.owner), c.scope) << g.name;
    EXPECT_EQ(ConsumersPresentation::identity(g.name, g.bundleID, g.owner, g.processCount), c.identity) << g.name;
  }
}

TEST(ConsumersPresentationTest, NumberTexts) {
  struct Case {
    double value;
    double divisor;
    const char* text;
  };
  // The value is divided by the divisor first. Anything under 0.1, including zero and negatives,
  // prints "<0.1": for example 5.4/60 is 0.09, but 6/60 is "0.1". From 100 up the decimal is
  // dropped, so 1234.5 gives "1234". The last case is 750/60, which is "12.5".
  for (const Case& c : std::vector<Case>{{0, 60, "<0.1"},
                                         {-5, 60, "<0.1"},
                                         {5.4, 60, "<0.1"},
                                         {6, 60, "0.1"},
                                         {0.09, 1, "<0.1"},
                                         {99.94, 1, "99.9"},
                                         {100, 1, "100"},
                                         {1234.5, 1, "1234"},
                                         {12.5 * 60, 60, "12.5"}}) {
    EXPECT_EQ(ConsumersPresentation::valueText(c.value, c.divisor), c.text) << c.value << "/" << c.divisor;
  }
}

TEST(ConsumersPresentationTest, CpuRowsRankCountAndCarryTheirProcesses) {
  std::vector<GroupTotal> groups;
  // Group i has 60*(i+1) CPU seconds, so App 29 leads with 1800 s, which is 30.0 minutes. Only 25
  // rows are kept, so the last one is App 5.
  for (int index = 0; index < 30; ++index) {
    groups.push_back(group("App " + std::to_string(index), GroupOwner::user, std::nullopt, 60.0 * (index + 1)));
  }
  // The ungrouped group has by far the most CPU but appears in no row and is not counted in "Apps
  // 30". The zero-CPU kernel_task gets no row but still counts as "System 1".
  GroupTotal early = group("before grouping", GroupOwner::user, std::nullopt, 99999);
  early.ungrouped = true;
  groups.push_back(early);
  groups.push_back(group("kernel_task", GroupOwner::system, std::nullopt, 0));
  // App 29's processes add up to its 1800 s, so it gets no remainder line. The zero-second "quiet"
  // process is left out, and "main" (1200 s) sorts ahead of "worker". "other" belongs to App 3,
  // which falls outside the 25 rows.
  UsageReport usage = report(groups, {process("worker", "App 29", 600), process("quiet", "App 29", 0),
                                      process("main", "App 29", 1200), process("other", "App 3", 30)});
  const ConsumersContent content = contentOf(usage, ConsumerMetric::cpu);

  ASSERT_EQ(content.rows.size(), 25u);
  EXPECT_EQ(content.rows.front().id, "user|App 29");
  EXPECT_EQ(content.rows.back().id, "user|App 5");
  EXPECT_EQ(content.columns, std::vector<std::string>{"CPU, min"});
  EXPECT_EQ(labels(content), (std::vector<std::string>{"All", "Apps 30", "System 1"}));
  EXPECT_EQ(content.summary, "CPU time each app used today. One minute is one core busy for a minute.");
  EXPECT_EQ(content.emptyLine, std::nullopt);
  EXPECT_TRUE(content.notes.empty());

  const ConsumerRow& leader = content.rows.front();
  EXPECT_TRUE(leader.isLeader);
  EXPECT_FALSE(content.rows[1].isLeader);
  EXPECT_EQ(leader.fraction, 1.0);
  // The fraction is relative to the leader: App 28 has 1740 s against 1800 s.
  EXPECT_DOUBLE_EQ(content.rows[1].fraction, 29.0 / 30.0);
  EXPECT_EQ(leader.value, "30.0");
  EXPECT_EQ(leader.secondaryValue, std::nullopt);
  EXPECT_EQ(leader.accessibilityLabel, "App 29, App, 30.0 CPU minutes");
  EXPECT_EQ(leader.processes, (std::vector<GroupRowContent::SubRow>{{"main", "main", "20.0", std::nullopt},
                                                                    {"worker", "worker", "10.0", std::nullopt}}));
  EXPECT_TRUE(leader.isExpandable());
  // A row can be expanded only when it carries process sub-rows; App 28 has none.
  EXPECT_FALSE(content.rows[1].isExpandable());
}

TEST(ConsumersPresentationTest, ProcessLinesAddUpToTheAppsFigure) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const std::string rest = "Processes not recorded one by one";
  struct Case {
    const char* name;
    ConsumerMetric metric;
    // The app's figure (CPU s, J or bytes) and its processes', in the metric.
    double figure;
    std::vector<double> processes;
    Lines lines;
  };
  // The remainder line takes whatever the app's figure has beyond its processes. For CPU, 600 −
  // 180 s leaves 420 s, shown as 7.0 minutes. 182.9 s leaves 2.9 s and gets no remainder line,
  // while 184 s leaves 4 s and shows "<0.1". When the processes add up to more than the app, as
  // with 150 s, no line is added. Past five processes the rest are folded into "N more": 30 + 30 s
  // gives "1.0". Energy is shown in Wh (3600 J each) and disk in MB (1e6 bytes each).
  const std::vector<Case> cases = {
      {"CPU beyond the processes", ConsumerMetric::cpu, 600, {120, 60}, {{"p0", "2.0"}, {"p1", "1.0"}, {rest, "7.0"}}},
      {"CPU within rounding", ConsumerMetric::cpu, 182.9, {120, 60}, {{"p0", "2.0"}, {"p1", "1.0"}}},
      {"CPU: processes above the app", ConsumerMetric::cpu, 150, {120, 60}, {{"p0", "2.0"}, {"p1", "1.0"}}},
      {"a small rest", ConsumerMetric::cpu, 184, {120, 60}, {{"p0", "2.0"}, {"p1", "1.0"}, {rest, "<0.1"}}},
      {"seven processes", ConsumerMetric::cpu, 1200, {300, 240, 180, 120, 60, 30, 30},
       {{"p0", "5.0"}, {"p1", "4.0"}, {"p2", "3.0"}, {"p3", "2.0"}, {"p4", "1.0"}, {"2 more processes", "1.0"},
        {rest, "4.0"}}},
      {"six processes, nothing else", ConsumerMetric::cpu, 960, {300, 240, 180, 120, 60, 60},
       {{"p0", "5.0"}, {"p1", "4.0"}, {"p2", "3.0"}, {"p3", "2.0"}, {"p4", "1.0"}, {"1 more process", "1.0"}}},
      {"energy", ConsumerMetric::energy, 36000, {7200, 3600}, {{"p0", "2.0"}, {"p1", "1.0"}, {rest, "7.0"}}},
      {"disk writes", ConsumerMetric::disk, 5e6, {3e6, 1e6}, {{"p0", "3.0"}, {"p1", "1.0"}, {rest, "1.0"}}},
      {"disk within rounding", ConsumerMetric::disk, 4.04e6, {3e6, 1e6}, {{"p0", "3.0"}, {"p1", "1.0"}}},
  };
  for (const Case& c : cases) {
    GroupTotal app = group("App", GroupOwner::user, std::nullopt, 0);
    std::vector<ProcessTotal> processes;
    for (size_t index = 0; index < c.processes.size(); ++index) {
      ProcessTotal total = process("p" + std::to_string(index), "App", 0);
      const double value = c.processes[index];
      switch (c.metric) {
        case ConsumerMetric::cpu:
          total.cpuSeconds = value;
          break;
        case ConsumerMetric::energy:
          total.energyJoules = value;
          break;
        default:
          // The `default` branch covers disk, the only other metric these cases use.
          total.diskWrittenBytes = static_cast<uint64_t>(value);
          break;
      }
      processes.push_back(total);
    }
    // For CPU the app's figure is the case's figure; for the other metrics its CPU is set to 1 s.
    app.cpuSeconds = c.metric == ConsumerMetric::cpu ? c.figure : 1;
    app.energyJoules = c.metric == ConsumerMetric::energy ? c.figure : 0;
    app.diskWrittenBytes = c.metric == ConsumerMetric::disk ? static_cast<uint64_t>(c.figure) : 0;
    const ConsumersContent content = contentOf(report({app}, processes), c.metric);
    ASSERT_EQ(content.rows.size(), 1u) << c.name;
    Lines lines;
    for (const GroupRowContent::SubRow& sub : content.rows[0].processes) {
      lines.emplace_back(sub.name, sub.value);
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }

  // Peak footprints do not add up: memory lists the processes alone.
  GroupTotal app = group("App");
  // `900 << 20` is 900 MiB. The peaks of the processes (100 and 200 MiB) leave 600 MiB unaccounted
  // for, yet only the two process lines appear.
  app.maxFootprintBytes = 900 << 20;
  app.averageFootprintBytes = 800 << 20;
  const ConsumersContent memory =
      contentOf(report({app}, {process("a", "App", 0, 100 << 20), process("b", "App", 0, 200 << 20)}),
                ConsumerMetric::memory);
  ASSERT_EQ(memory.rows.size(), 1u);
  EXPECT_EQ(memory.rows[0].processes.size(), 2u);
}

// The groups with a bundle ID use it as their row id. With equal CPU, names order by byte value,
// so "Z" comes before "a". The two groups named "b" keep the report's order.
TEST(ConsumersPresentationTest, EqualValuesOrderByNameThenKeepTheReportsOrder) {
  GroupTotal first = group("b", GroupOwner::user, "com.example.one");
  GroupTotal second = group("b", GroupOwner::user, "com.example.two");
  const UsageReport usage = report({group("c"), first, group("a"), second, group("Z")});
  EXPECT_EQ(ids(contentOf(usage, ConsumerMetric::cpu)),
            (std::vector<std::string>{"user|Z", "user|a", "user|com.example.one", "user|com.example.two", "user|c"}));
}

// The first of the three "iPhone (sim)" groups in sorted order keeps the plain id. The others are
// numbered from the next free number: "#2" is taken by the group whose name ends in "#2", so they
// get "#3" and "#4".
TEST(ConsumersPresentationTest, RepeatedRowIdsGetANumber) {
  // Two simulator devices of one name make two groups of one identity.
  GroupTotal other = group("iPhone (sim)", GroupOwner::user, std::nullopt, 30);
  const UsageReport usage = report({group("iPhone (sim)", GroupOwner::user, std::nullopt, 90), other,
                                    group("iPhone (sim)#2", GroupOwner::user, std::nullopt, 10),
                                    group("iPhone (sim)", GroupOwner::user, std::nullopt, 5)});
  // Sorted: the 90, the 30, the "#2" named one, the 5.
  const ConsumersContent content = contentOf(usage, ConsumerMetric::cpu);
  EXPECT_EQ(ids(content), (std::vector<std::string>{"user|iPhone (sim)", "user|iPhone (sim)#3", "user|iPhone (sim)#2",
                                                    "user|iPhone (sim)#4"}));
  EXPECT_EQ(content.rows[1].name, "iPhone");
}

// With every figure at zero there are no rows, but the chips still count groups: the app and logd
// each count once. The simulator group adds no Simulators chip.
TEST(ConsumersPresentationTest, NothingMeasuredLeavesTheEmptyLineAndTheChips) {
  const UsageReport usage = report({group("App", GroupOwner::user, std::nullopt, 0),
                                    group("iPhone (sim)", GroupOwner::user, std::nullopt, 0),
                                    group("logd", GroupOwner::system, std::nullopt, 0)});
  const ConsumersContent all = contentOf(usage, ConsumerMetric::cpu);
  EXPECT_TRUE(all.rows.empty());
  EXPECT_EQ(all.columns, std::vector<std::string>{"CPU, min"});
  EXPECT_EQ(all.emptyLine, "Nothing recorded today.");
  EXPECT_EQ(labels(all), (std::vector<std::string>{"All", "Apps 1", "System 1"}));

  // The empty line and the column follow the scope and the metric, while the chips stay the same
  // as for "All".
  const ConsumersContent simulators = contentOf(usage, ConsumerMetric::disk, ConsumerScope::simulators);
  EXPECT_EQ(simulators.emptyLine, "Nothing recorded today in simulators.");
  EXPECT_EQ(simulators.columns, std::vector<std::string>{"Written, MB"});
  EXPECT_EQ(simulators.scopes, all.scopes);
  EXPECT_EQ(simulators.summary, "Data each app wrote to disk today.");

  // A scope takes only its own groups.
  EXPECT_EQ(ids(contentOf(report({group("App"), group("logd", GroupOwner::system)}), ConsumerMetric::cpu,
                          ConsumerScope::system)),
            std::vector<std::string>{"system|logd"});
}

// Groups with an average sort by it, highest first. Groups without one come after, ordered by
// their peak. A group with neither an average nor a peak gets no row.
TEST(ConsumersPresentationTest, MemoryListsMissingAveragesLastByTheirPeak) {
  auto memory = [](std::string name, std::optional<uint64_t> average, uint64_t peak) {
    GroupTotal total = group(std::move(name));
    total.averageFootprintBytes = average;
    total.maxFootprintBytes = peak;
    return total;
  };
  const uint64_t mib = 1 << 20;
  const UsageReport usage =
      report({memory("no average small", std::nullopt, 100 * mib), memory("small", 200 * mib, 300 * mib),
              memory("no average big", std::nullopt, 2048 * mib), memory("big", 800 * mib, 900 * mib),
              memory("same average", 200 * mib, 400 * mib), memory("nothing", std::nullopt, 0)},
             {process("tab", "big", 0, 512 * mib)});
  const ConsumersContent content = contentOf(usage, ConsumerMetric::memory);
  EXPECT_EQ(ids(content), (std::vector<std::string>{"user|big", "user|same average", "user|small",
                                                    "user|no average big", "user|no average small"}));
  // Average is shown in MB and peak in GB of 1024 MiB: 900 MiB prints as "0.9" and 2048 MiB as
  // "2.0".
  EXPECT_EQ(content.columns, (std::vector<std::string>{"Average, MB", "Peak, GB"}));
  EXPECT_EQ(content.summary, "Memory each app held on average while it ran today, and at its peak.");
  EXPECT_EQ(content.notes,
            std::vector<std::string>{"\u2014 means the system did not report that app's memory over time; "
                                     "it is listed last, by its peak."});
  const ConsumerRow& big = content.rows[0];
  EXPECT_EQ(big.value, "800");
  EXPECT_EQ(big.secondaryValue, "0.9");
  EXPECT_EQ(big.accessibilityLabel, "big, App, 800 MB on average, 0.9 GB at peak");
  // A process sub-row has no average of its own, so it shows the dash; its 512 MiB peak prints as
  // "0.5".
  EXPECT_EQ(big.processes, (std::vector<GroupRowContent::SubRow>{{"tab", "tab", "\u2014", "0.5"}}));
  const ConsumerRow& missing = content.rows[3];
  EXPECT_EQ(missing.value, "\u2014");
  EXPECT_EQ(missing.secondaryValue, "2.0");
  // A row without an average gets no bar, so its fraction is 0.
  EXPECT_EQ(missing.fraction, 0);
  EXPECT_EQ(missing.accessibilityLabel, "no average big, App, no average, 2.0 GB at peak");
}

TEST(ConsumersPresentationTest, NotesOfTheMetrics) {
  UsageReport usage = report({group("App")});
  // 7200 J is 2.0 watt-hours, the value checked at the end of this test.
  usage.groups[0].energyJoules = 7200;
  usage.groups[0].gpuSeconds = 30;
  usage.processes = {process("App", "App", 10)};
  struct Case {
    int64_t samplesWithSystemGroups;
    ConsumerMetric metric;
    std::vector<std::string> notes;
  };
  const std::string early = "Part of this period was recorded before system services had their own rows.";
  const std::string energy = "Energy is CPU energy: the display, GPU and radios are not in it.";
  // Each case sets the report's count of samples with system groups against its 10 samples: 5 adds
  // no early note, 4 and 0 do. Energy always adds its CPU-only note, and GPU adds neither note.
  for (const Case& c : std::vector<Case>{{5, ConsumerMetric::cpu, {}},
                                         {4, ConsumerMetric::cpu, {early}},
                                         {0, ConsumerMetric::energy, {early, energy}},
                                         {10, ConsumerMetric::energy, {energy}},
                                         {10, ConsumerMetric::gpu, {}}}) {
    usage.samplesWithSystemGroups = c.samplesWithSystemGroups;
    EXPECT_EQ(contentOf(usage, c.metric).notes, c.notes) << c.samplesWithSystemGroups << toString(c.metric);
  }

  // GPU: only groups with GPU time, never processes, and the simulator note.
  GroupTotal service = group("com.apple.CoreSimulator.CoreSimulatorService", GroupOwner::system);
  // 9000 s is 2.5 h, which puts the service first. The "no gpu" group gets no row, and App's 10 s
  // process is not listed under it.
  service.gpuSeconds = 9000;
  const ConsumersContent gpu = contentOf(report({group("no gpu"), usage.groups[0], service}, usage.processes),
                                         ConsumerMetric::gpu);
  EXPECT_EQ(ids(gpu), (std::vector<std::string>{"system|com.apple.CoreSimulator.CoreSimulatorService", "user|App"}));
  EXPECT_EQ(gpu.columns, std::vector<std::string>{"GPU, h"});
  EXPECT_TRUE(gpu.rows[1].processes.empty());
  EXPECT_EQ(gpu.notes, std::vector<std::string>{
                           "Simulators draw through the Simulator service, so their GPU time is counted there."});

  const ConsumersContent energyContent = contentOf(usage, ConsumerMetric::energy);
  // The App group has 7200 J, and 7200 / 3600 gives "2.0" watt-hours.
  EXPECT_EQ(energyContent.rows[0].value, "2.0");
  EXPECT_EQ(energyContent.rows[0].accessibilityLabel, "App, App, 2.0 watt-hours of CPU energy");
}

}  // namespace consumers_presentation_test
