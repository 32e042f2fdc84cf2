/*
 * Tests PopoverHistoryPresentation::content and barRow. These turn a tab's stored history, the
 * latest live frame, its PowerPresence and the current findings into the History tab's hero, bar
 * list, placeholder, notes and unavailable sentence. Dates are fixed around kNow and shown in
 * Berlin's zone, so clock labels read one hour ahead of UTC. The `build` helper derives presence
 * from the same frame it passes, so a test varies only the data, tab, frame and findings. The
 * cases cover several areas: the unread placeholder, the battery stretch and its on-power note,
 * watts versus percent per hour versus CPU cores, the top-five CPU bars and their ids, and where
 * the chart's line breaks.
 */
#include "ui/foundations/live/PowerPresence.h"
#include "ui/features/popover/PopoverHistoryPresentation.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/NowFixtures.h"
#include "tests/ui/ReportFixtures.h"
#include "ui/features/popover/PopoverNowPresentation.h"

namespace popover_history_presentation_test {

using namespace PopoverHistoryPresentation;
using NowFixtures::after;

const TimeZone kBerlin = *TimeZone::named("Europe/Berlin");
// 2026-11-13 12:00:43 UTC, 13:00:43 in Berlin.
const Date kNow = after(43);

// Telemetry is attached only when a capacity figure is given. Without one, the frame has no
// telemetry at all, which is how tests remove the time left and percent-per-hour forms.
LiveFrame frameWith(std::optional<BatteryState> battery, std::optional<double> fullChargeWattHours = std::nullopt,
                    std::optional<double> remainingWattHours = std::nullopt) {
  LiveFrame frame = NowFixtures::frameAt(kNow);
  frame.battery = battery;
  if (fullChargeWattHours || remainingWattHours) {
    PowerTelemetry telemetry;
    telemetry.fullChargeWattHours = fullChargeWattHours;
    telemetry.remainingWattHours = remainingWattHours;
    frame.telemetry = telemetry;
  }
  return frame;
}

BatteryState batteryAt(double percent, bool onBattery, bool isCharging = false) {
  BatteryState state;
  state.percent = percent;
  state.onBattery = onBattery;
  state.isCharging = isCharging;
  return state;
}

using ReportFixtures::group;

// A user's app with this much CPU time.
GroupTotal cpu(std::string name, double cpuSeconds) {
  // The group is owned by the user and has no bundle id, so barRow gives it the generic symbol.
  return group(std::move(name), GroupOwner::user, std::nullopt, cpuSeconds);
}

// The window is the last hour ending at kNow, with no points. The session defaults to none, which
// is what Battery data looks like when no stretch was found.
PopoverHistoryData dataOf(PopoverTab tab, std::optional<UsageReport> report,
                          std::optional<BatterySession> session = std::nullopt) {
  return PopoverHistoryData{tab, after(-3600), kNow, {}, std::move(report), session};
}

UsageReport reportWith(std::optional<double> systemOnBattery, std::optional<double> system = std::nullopt) {
  UsageReport report;
  report.averageSystemWattsOnBattery = systemOnBattery;
  report.averageSystemWatts = system;
  return report;
}

PopoverHistoryContent build(const std::optional<PopoverHistoryData>& data, PopoverTab tab,
                            const std::optional<LiveFrame>& frame = std::nullopt,
                            const std::vector<Finding>& findings = {}) {
  // Presence is derived from the same frame, so a missing frame also means no presence.
  return content(data, tab, frame, PowerPresence::ofLatest(frame), findings, kNow, kBerlin, std::nullopt);
}

TEST(PopoverHistoryPresentationTest, WithoutTheTabsDataThePlaceholderWaitsForTheFirstRead) {
  const LiveFrame frame = frameWith(batteryAt(81, true));
  // Four cases: no data on Battery, Today's data asked for on Battery, no data on Today, and
  // Today's data on the Now tab. Data for another tab counts as unread. Any tab other than Battery
  // takes the Today labels.
  for (const auto& [data, tab] : std::vector<std::pair<std::optional<PopoverHistoryData>, PopoverTab>>{
           {std::nullopt, PopoverTab::battery},
           {dataOf(PopoverTab::today, reportWith(9)), PopoverTab::battery},
           {std::nullopt, PopoverTab::today},
           {dataOf(PopoverTab::today, reportWith(9)), PopoverTab::now}}) {
    const PopoverHistoryContent result = build(data, tab, frame);
    const PowerHeroContent& hero = result.hero;
    EXPECT_EQ(hero.label, tab == PopoverTab::battery ? "Average on battery" : "Average today");
    EXPECT_EQ(hero.value, std::nullopt);
    EXPECT_EQ(hero.unit, "W");
    // Battery figures come from the live frame, so they appear before the first read.
    EXPECT_EQ(hero.batteryPercent, 81);
    EXPECT_EQ(hero.batteryText, "81%");
    EXPECT_EQ(hero.batteryDetail, std::nullopt);
    EXPECT_TRUE(hero.series.empty());
    // Before a read, the chart spans the last hour up to kNow.
    EXPECT_EQ(hero.seriesStart, kNow - std::chrono::hours(1));
    EXPECT_EQ(hero.seriesEnd, kNow);
    EXPECT_EQ(hero.startLabel, "");
    EXPECT_EQ(hero.endLabel, "Now");
    EXPECT_EQ(hero.chartSummary, "Not read yet");
    EXPECT_EQ(result.title, "Who used it");
    EXPECT_EQ(result.unitChip, "CPU minutes");
    EXPECT_TRUE(result.bars.empty());
    EXPECT_EQ(result.placeholder, "Reading the history\u2026");
    EXPECT_EQ(result.note, std::nullopt);
  }
  // Without a frame there is no battery text.
  EXPECT_EQ(build(std::nullopt, PopoverTab::today).hero.batteryText, std::nullopt);
}

TEST(PopoverHistoryPresentationTest, BatteryWithoutAStretchSaysSo) {
  // Battery data with no report is how a read that found no stretch is stored.
  const PopoverHistoryContent result = build(dataOf(PopoverTab::battery, std::nullopt), PopoverTab::battery);
  EXPECT_EQ(result.placeholder, "No time on battery in the last day.");
  EXPECT_EQ(result.hero.chartSummary, "No power readings in this period");
  EXPECT_EQ(result.hero.startLabel, "");
  EXPECT_EQ(result.hero.endLabel, "Now");
  EXPECT_EQ(result.hero.value, std::nullopt);
  EXPECT_EQ(result.note, std::nullopt);
  EXPECT_EQ(result.hero.seriesStart, after(-3600));
  EXPECT_EQ(result.hero.seriesEnd, kNow);
}

TEST(PopoverHistoryPresentationTest, AStretchTheLiveReadingShowsEndedGetsTheOnPowerNote) {
  // 08:10 to 10:40 UTC: 09:10 to 11:40 in Berlin.
  const BatterySession session{after(-13800), after(-4800), true};
  PopoverHistoryData data = dataOf(PopoverTab::battery, reportWith(8), session);
  // The points carry 9 W, no system power, 4.5 W, and then a point with nothing. The second point
  // gets a discharge figure of 12 W, and the last point has no power of any kind.
  data.points = {NowFixtures::storedPoint(after(-13800), after(-13740), 9),
                 NowFixtures::storedPoint(after(-13740), after(-13680), std::nullopt),
                 NowFixtures::storedPoint(after(-13680), after(-13620), 4.5)};
  data.points[1].dischargeWatts = 12;
  data.points.push_back(NowFixtures::storedPoint(after(-13620), after(-13560), std::nullopt));

  // A charging frame on power ends the stretch even though the session says it is ongoing. The end
  // label then becomes the clock time of the data's until (kNow, 13:00 in Berlin) instead of Now.
  const PopoverHistoryContent onPower = build(data, PopoverTab::battery, frameWith(batteryAt(60, false, true)));
  EXPECT_EQ(onPower.note, "On power now. The last time on battery: 09:10\u201311:40");
  EXPECT_EQ(onPower.hero.startLabel, "09:10");
  EXPECT_EQ(onPower.hero.endLabel, "13:00");
  EXPECT_EQ(onPower.hero.batteryDetail, "Charging");
  ASSERT_EQ(onPower.hero.series.size(), 3u);
  // A point with only a discharge figure charts that figure, while a point with neither figure is
  // left out. The summary then spans the minimum of 4.5 W to the maximum of 12 W.
  EXPECT_EQ(onPower.hero.series[1], (PowerSample{after(-13740), 12, std::nullopt}));
  EXPECT_EQ(onPower.hero.chartSummary, "The computer's power from 4.5 W to 12 W");
  // The report has no groups, so the bars give way to this placeholder.
  EXPECT_EQ(onPower.placeholder, "No recorded CPU time in this period yet.");

  // Still on battery, or without a live battery state, it goes on.
  for (const std::optional<LiveFrame>& frame :
       {std::optional<LiveFrame>(frameWith(batteryAt(60, true))), std::optional<LiveFrame>()}) {
    const PopoverHistoryContent ongoing = build(data, PopoverTab::battery, frame);
    EXPECT_EQ(ongoing.note, std::nullopt);
    EXPECT_EQ(ongoing.hero.endLabel, "Now");
  }
}

TEST(PopoverHistoryPresentationTest, TodayTellsTheTimeOnBatteryFromAMinute) {
  UsageReport report = reportWith(std::nullopt);
  // 59 s is under a minute, so the day counts as all on power. With no system average, the note
  // explains why.
  report.onBatterySeconds = 59;
  const LiveFrame frame = frameWith(batteryAt(90, false));
  const PopoverHistoryContent allDay = build(dataOf(PopoverTab::today, report), PopoverTab::today, frame);
  EXPECT_EQ(allDay.note, "On power all day: older samples have the battery's power only.");
  EXPECT_EQ(allDay.hero.batteryDetail, "On power");
  EXPECT_EQ(allDay.hero.startLabel, "00:00");
  EXPECT_EQ(allDay.hero.label, "Average today");

  // From 60 s, the battery detail shows the time on battery and the note goes away.
  report.onBatterySeconds = 60;
  const PopoverHistoryContent minute = build(dataOf(PopoverTab::today, report), PopoverTab::today, frame);
  EXPECT_EQ(minute.note, std::nullopt);
  EXPECT_EQ(minute.hero.batteryDetail, "1m 0s on battery");

  // A system average means the power was measured: no note.
  report.onBatterySeconds = 0;
  report.averageSystemWatts = 7;
  EXPECT_EQ(build(dataOf(PopoverTab::today, report), PopoverTab::today, frame).note, std::nullopt);
}

TEST(PopoverHistoryPresentationTest, TheAverageIsAPercentPerHourOnlyWithAKnownCapacity) {
  struct Case {
    PopoverTab tab;
    std::optional<double> onBattery;
    std::optional<double> system;
    std::optional<double> capacity;
    std::optional<std::string> value;
    std::string unit;
    std::optional<std::string> chip;
  };
  // 5 W against a 50 Wh capacity gives 5 / 50 × 100 = 10 %/h. An unknown or zero capacity falls
  // back to watts. −2 W shows as 0.0. The chip appears only above 15 W. A capacity with no
  // on-battery average keeps %/h but shows no value.
  const std::vector<Case> cases{
      {PopoverTab::battery, 5, std::nullopt, 50, "10.0", "%/h", std::nullopt},
      {PopoverTab::battery, 5, std::nullopt, std::nullopt, "5.0", "W", std::nullopt},
      {PopoverTab::battery, 5, std::nullopt, 0, "5.0", "W", std::nullopt},
      {PopoverTab::battery, -2, std::nullopt, std::nullopt, "0.0", "W", std::nullopt},
      {PopoverTab::battery, 15, std::nullopt, std::nullopt, "15.0", "W", std::nullopt},
      {PopoverTab::battery, 15.1, std::nullopt, std::nullopt, "15.1", "W", "Draining fast"},
      {PopoverTab::battery, std::nullopt, 9, 50, std::nullopt, "%/h", std::nullopt},
      // Today shows the whole day's average in watts, and the chip of the
      // time on battery.
      {PopoverTab::today, 15.1, 6, 50, "6.0", "W", "Draining fast"},
      {PopoverTab::today, 4, std::nullopt, 50, "4.0", "W", std::nullopt},
  };
  for (const Case& test : cases) {
    // Only Battery data carries a session; it is ongoing and ten minutes long.
    const BatterySession session{after(-600), kNow, true};
    const PopoverHistoryData data =
        dataOf(test.tab, reportWith(test.onBattery, test.system),
               test.tab == PopoverTab::battery ? std::optional<BatterySession>(session) : std::nullopt);
    const PowerHeroContent hero = build(data, test.tab, frameWith(batteryAt(50, true), test.capacity)).hero;
    // Streams the on-battery figure, or −1 when it is absent, to name the failing row.
    EXPECT_EQ(hero.value, test.value) << test.onBattery.value_or(-1);
    EXPECT_EQ(hero.unit, test.unit) << test.onBattery.value_or(-1);
    EXPECT_EQ(hero.severityChip, test.chip) << test.onBattery.value_or(-1);
  }
}

TEST(PopoverHistoryPresentationTest, OnBatteryTheDetailIsTheTimeLeftAndTheReferenceAFullDay) {
  const BatterySession session{after(-600), kNow, true};
  // With a 48 Wh full charge and 20 Wh remaining: 20 Wh ÷ 5 W = 4 h left, and the reference is 48
  // Wh ÷ 24 h = 2 W.
  const PowerHeroContent hero = build(dataOf(PopoverTab::battery, reportWith(5), session), PopoverTab::battery,
                                      frameWith(batteryAt(50, true), 48, 20))
                                    .hero;
  // 20 Wh left at the tab's 5 W.
  EXPECT_EQ(hero.batteryDetail, "\u22484h left");
  EXPECT_EQ(hero.referenceWatts, 2);
  EXPECT_EQ(hero.referenceLabel, "2.0 W lasts a full day");
  // Without telemetry, the remaining energy is unknown, so there is no time-left detail.
  EXPECT_EQ(
      build(dataOf(PopoverTab::battery, reportWith(5), session), PopoverTab::battery, frameWith(batteryAt(50, true)))
          .hero.batteryDetail,
      std::nullopt);
}

// Three five-minute points of a day with this CPU (percent) and, when
// given, the machine's power in the middle one.
std::vector<TimelinePoint> cpuPoints(std::optional<double> middleWatts = std::nullopt) {
  // Builds three five-minute points starting 15, 10 and 5 minutes before kNow, at 40 %, 310 % and
  // 125 % CPU.
  std::vector<TimelinePoint> points;
  const std::vector<double> percents{40, 310, 125};
  for (size_t index = 0; index < percents.size(); ++index) {
    const double start = -900 + 300.0 * static_cast<double>(index);
    TimelinePoint point = NowFixtures::storedPoint(after(start), after(start + 300), std::nullopt);
    point.cpuPercent = percents[index];
    points.push_back(point);
  }
  // Only the middle point can carry system power; the default leaves it unset.
  points[1].systemWatts = middleWatts;
  return points;
}

TEST(PopoverHistoryPresentationTest, WherePowerIsNotMeasuredTodayShowsTheDaysCpuInCores) {
  UsageReport report = reportWith(std::nullopt);
  // 237 % shows as 2.4 cores, and 468 CPU seconds show as 7.8 minutes on the bar.
  report.averageCpuPercent = 237;
  report.groups = {cpu("bash", 468)};
  PopoverHistoryData data = dataOf(PopoverTab::today, report);
  data.points = cpuPoints();
  // A desktop: no battery, no power gauge, energy not measured.
  LiveFrame frame = frameWith(std::nullopt);
  // With energy not measured and no battery, the hero switches to the CPU form.
  frame.energyMeasured = false;

  const PopoverHistoryContent result = build(data, PopoverTab::today, frame);
  const PowerHeroContent& hero = result.hero;
  EXPECT_EQ(hero.label, "Average CPU today");
  EXPECT_EQ(hero.value, "2.4");
  EXPECT_EQ(hero.unit, "cores");
  EXPECT_EQ(hero.metric, NowChartMetric::cpu);
  ASSERT_EQ(hero.series.size(), 3U);
  // Each CPU percent is divided by 100 to give cores, and each sample is dated at its point's
  // start.
  EXPECT_DOUBLE_EQ(hero.series[0].watts, 0.4);
  EXPECT_DOUBLE_EQ(hero.series[1].watts, 3.1);
  EXPECT_DOUBLE_EQ(hero.series[2].watts, 1.25);
  EXPECT_EQ(hero.series[1].date, after(-600));
  EXPECT_EQ(hero.chartSummary, "The computer's CPU from 0.4 cores to 3.1 cores");
  EXPECT_EQ(hero.startLabel, "00:00");
  EXPECT_EQ(hero.endLabel, "Now");
  // A cores chart gets no reference line in watts.
  EXPECT_EQ(hero.referenceWatts, std::nullopt);
  EXPECT_EQ(hero.batteryPercent, std::nullopt);
  EXPECT_EQ(result.note, std::nullopt);
  EXPECT_EQ(result.unavailable, std::nullopt);
  ASSERT_EQ(result.bars.size(), 1U);
  EXPECT_EQ(result.bars[0].value, "7.8");

  // A day without a CPU average still says its unit.
  data.report->averageCpuPercent.reset();
  EXPECT_EQ(build(data, PopoverTab::today, frame).hero.value, std::nullopt);
  EXPECT_EQ(build(data, PopoverTab::today, frame).hero.unit, "cores");
}

TEST(PopoverHistoryPresentationTest, OnePointWithPowerKeepsTheMeasuredForm) {
  // The report has a system average of 6.25 W, which shows as 6.2, yet the points decide the form.
  UsageReport report = reportWith(std::nullopt, 6.25);
  report.averageCpuPercent = 237;
  struct Case {
    std::vector<TimelinePoint> points;
    std::string label;
    std::optional<std::string> value;
    std::string unit;
    NowChartMetric metric;
    std::string summary;
  };
  // Points with CPU but no power give the CPU form. A single point with 8 W keeps the power form.
  // No points at all also take the power form.
  const std::vector<Case> cases{
      {cpuPoints(), "Average CPU today", "2.4", "cores", NowChartMetric::cpu,
       "The computer's CPU from 0.4 cores to 3.1 cores"},
      {cpuPoints(8), "Average today", "6.2", "W", NowChartMetric::power, "The computer's power from 8.0 W to 8.0 W"},
      // Nothing recorded yet: the power form, as the Timeline's.
      {{}, "Average today", "6.2", "W", NowChartMetric::power, "No power readings in this period"},
  };
  for (const Case& test : cases) {
    PopoverHistoryData data = dataOf(PopoverTab::today, report);
    data.points = test.points;
    const PowerHeroContent hero = build(data, PopoverTab::today, frameWith(std::nullopt)).hero;
    EXPECT_EQ(hero.label, test.label);
    EXPECT_EQ(hero.value, test.value);
    EXPECT_EQ(hero.unit, test.unit);
    EXPECT_EQ(hero.metric, test.metric);
    EXPECT_EQ(hero.chartSummary, test.summary);
  }
}

TEST(PopoverHistoryPresentationTest, OnBatteryWithoutPowerTheStretchIsShownByItsCpu) {
  const BatterySession session{after(-900), kNow, true};
  UsageReport report = reportWith(std::nullopt);
  report.averageCpuPercent = 90;
  PopoverHistoryData data = dataOf(PopoverTab::battery, report, session);
  data.points = cpuPoints();
  // Capacity and time left are known, but the points have no power, so the stretch is shown by its
  // CPU: 90 % gives 0.9 cores.
  const PopoverHistoryContent result =
      build(data, PopoverTab::battery, frameWith(batteryAt(64, true), 48, 20));
  EXPECT_EQ(result.hero.label, "Average CPU on battery");
  EXPECT_EQ(result.hero.value, "0.9");
  EXPECT_EQ(result.hero.unit, "cores");
  EXPECT_EQ(result.hero.metric, NowChartMetric::cpu);
  // The battery's own forms stay, without a line in watts on the cores chart.
  EXPECT_EQ(result.hero.batteryText, "64%");
  EXPECT_EQ(result.hero.referenceWatts, std::nullopt);
  EXPECT_EQ(result.hero.referenceLabel, std::nullopt);
  EXPECT_EQ(result.unavailable, std::nullopt);
}

TEST(PopoverHistoryPresentationTest, WithoutABatteryTheBatteryTabSaysSoOnceInPlaceOfTheHero) {
  // The collector's Battery data without a stretch, as a desktop has it.
  const PopoverHistoryData data = dataOf(PopoverTab::battery, std::nullopt);
  Finding finding;
  finding.id = "f1";
  finding.title = "Fast battery drain";
  const std::vector<Finding> findings{finding};

  // A live frame with no battery puts one sentence in place of the hero's content. The placeholder
  // and note go away, but findings still show.
  const PopoverHistoryContent none = build(data, PopoverTab::battery, frameWith(std::nullopt), findings);
  EXPECT_EQ(none.unavailable, "This computer has no battery.");
  EXPECT_EQ(none.placeholder, std::nullopt);
  EXPECT_TRUE(none.bars.empty());
  EXPECT_EQ(none.note, std::nullopt);
  EXPECT_EQ(none.findings.size(), 1U);

  // With a battery, or before the first live reading, the tab is as it was.
  for (const std::optional<LiveFrame>& frame : {std::optional(frameWith(batteryAt(80, false))),
                                               std::optional<LiveFrame>()}) {
    const PopoverHistoryContent battery = build(data, PopoverTab::battery, frame);
    EXPECT_EQ(battery.unavailable, std::nullopt);
    EXPECT_EQ(battery.placeholder, "No time on battery in the last day.");
    EXPECT_EQ(battery.hero.label, "Average on battery");
    EXPECT_EQ(battery.hero.unit, "W");
  }
  // Today on the same desktop has no such sentence.
  EXPECT_EQ(build(dataOf(PopoverTab::today, std::nullopt), PopoverTab::today, frameWith(std::nullopt)).unavailable,
            std::nullopt);
}

TEST(PopoverHistoryPresentationTest, TheListShowsTheFiveAppsWithTheMostCpuTimeAndThreeFindings) {
  UsageReport report;
  // The groups include a zero-CPU group and three tied at 60 s. Sorted by CPU, the top five are e
  // (600), b (120), then a, c and f in report order. d, g and the idle group are left out.
  report.groups = {cpu("a", 60), cpu("idle", 0), cpu("b", 120), cpu("c", 60),
                   cpu("d", 30), cpu("e", 600),  cpu("f", 60),  cpu("g", 10)};
  std::vector<Finding> findings;
  for (const char* id : {"f1", "f2", "f3", "f4"}) {
    Finding finding;
    finding.id = id;
    finding.title = id;
    findings.push_back(finding);
  }
  const PopoverHistoryContent result =
      build(dataOf(PopoverTab::today, report), PopoverTab::today, std::nullopt, findings);
  std::vector<std::string> names;
  for (const BarRowContent& bar : result.bars) {
    names.push_back(bar.name);
  }
  // Equal CPU time keeps the report's order.
  EXPECT_EQ(names, (std::vector<std::string>{"e", "b", "a", "c", "f"}));
  // Fractions are relative to the top group: 120 / 600 = 0.2. Only the first bar is the leader.
  EXPECT_EQ(result.bars[1].fraction, 0.2);
  EXPECT_TRUE(result.bars[0].isLeader);
  EXPECT_FALSE(result.bars[1].isLeader);
  EXPECT_EQ(result.placeholder, std::nullopt);
  // Only the first three of the four findings are listed, each formatted by the Now tab's
  // findingLine.
  EXPECT_EQ(result.findings, (std::vector<AttentionItem>{PopoverNowPresentation::findingLine(findings[0]),
                                                         PopoverNowPresentation::findingLine(findings[1]),
                                                         PopoverNowPresentation::findingLine(findings[2])}));
}

TEST(PopoverHistoryPresentationTest, ABarShowsCpuMinutesWholeFromAHundred) {
  // 5970 s is 99.5 minutes, and its fraction is 5970 / 6000 = 0.995. Index 1 is not the leader.
  const BarRowContent almost = barRow(1, cpu("Editor", 5970), 6000);
  EXPECT_EQ(almost.value, "99.5");
  EXPECT_EQ(almost.fraction, 0.995);
  EXPECT_FALSE(almost.isLeader);
  // At 6000 s the value is a whole "100", while the accessibility label keeps one decimal. A group
  // with no bundle id gets an id ending in a bare bar.
  const BarRowContent hundred = barRow(0, cpu("Editor", 6000), 6000);
  EXPECT_EQ(hundred, (BarRowContent{"Editor|", "Editor", std::nullopt, "gearshape", "100", 1, true,
                                    "Editor, 100.0 CPU minutes"}));
  // A zero maximum gives a fraction of 0 rather than a division by zero.
  EXPECT_EQ(barRow(0, cpu("Editor", 30), 0).fraction, 0);

  // With a bundle id, the id includes it and the symbol becomes the app symbol.
  const BarRowContent app = barRow(0, group("Mail", GroupOwner::user, "com.apple.mail"), 60);
  EXPECT_EQ(app.id, "Mail|com.apple.mail");
  EXPECT_EQ(app.bundleID, "com.apple.mail");
  EXPECT_EQ(app.symbol, "app");
  // A display name replaces the raw name, but the id still uses the raw one.
  const BarRowContent simulator = barRow(0, cpu("launchd_sim", 60), 60);
  EXPECT_EQ(simulator.name, "iOS Simulator");
  EXPECT_EQ(simulator.symbol, "iphone");
  EXPECT_EQ(simulator.id, "launchd_sim|");
  EXPECT_EQ(barRow(0, group("zsh", GroupOwner::system), 60).symbol, "apple.terminal");
}

TEST(PopoverHistoryPresentationTest, GroupsThatDifferOnlyByOwnerKeepApartIds) {
  // The user's group gets no owner suffix; the system and other-user groups append their owner's
  // raw value after a further bar.
  EXPECT_EQ(barRow(0, cpu("python3", 60), 60).id, "python3|");
  EXPECT_EQ(barRow(1, group("python3", GroupOwner::system), 60).id, "python3||system");
  EXPECT_EQ(barRow(2, group("python3", GroupOwner::otherUser, "org.python"), 60).id, "python3|org.python|other-user");
}

// The bars name a group as the other sections do: the kernel's tree is the
// Linux kernel, whoever the collector counted it for.
TEST(PopoverHistoryPresentationTest, ABarNamesTheKernelAsTheOtherSectionsDo) {
  struct Case {
    GroupTotal group;
    std::string name;
    std::string symbol;
  };
  // kthreadd without a bundle id is renamed whatever its owner. With a bundle id it keeps its own
  // name and takes the app symbol.
  const Case cases[] = {
      {group("kthreadd", GroupOwner::user), "Linux kernel", "cpu"},
      {group("kthreadd", GroupOwner::system), "Linux kernel", "cpu"},
      {group("kthreadd", GroupOwner::user, "org.example.kthreadd"), "kthreadd", "app"},
      {group("launchd_sim", GroupOwner::user), "iOS Simulator", "iphone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group.name + " " + std::string(toString(c.group.owner)));
    const BarRowContent row = barRow(0, c.group, 60);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.symbol, c.symbol);
    // The accessibility label starts with the display name, followed by a comma and a space.
    EXPECT_EQ(row.accessibilityLabel.substr(0, c.name.size() + 2), c.name + ", ");
  }
}

// The day's chart stops where nothing of what it shows was recorded: between
// buckets more than one bucket apart and after the last one; a reading with
// only a discharge figure counts as power.
TEST(PopoverHistoryPresentationTest, TheChartsLineStopsWhereNothingWasRecorded) {
  PopoverHistoryData data = dataOf(PopoverTab::today, reportWith(std::nullopt, 8));
  // Points run at −3600 (9 W), −3540 (discharge 11 W only), −3420 (no power at all) and −600 (7
  // W). Three of them are charted.
  data.points = {NowFixtures::storedPoint(after(-3600), after(-3540), 9),
                 NowFixtures::storedPoint(after(-3540), after(-3480), std::nullopt),
                 NowFixtures::storedPoint(after(-3420), after(-3360), std::nullopt),
                 NowFixtures::storedPoint(after(-600), after(-540), 7)};
  data.points[1].dischargeWatts = 11;
  const PowerHeroContent hero = build(data, PopoverTab::today, frameWith(batteryAt(80, true))).hero;
  ASSERT_EQ(hero.series.size(), 3U);
  // The gap opens at −3480, the end of the last point with power, and runs to −600, because the
  // point at −3420 holds nothing charted. A second gap runs from the last point's end at −540 to
  // kNow.
  EXPECT_EQ(hero.gaps, (std::vector<ClosedDateRange>{{after(-3480), after(-600)}, {after(-540), kNow}}));
}

}  // namespace popover_history_presentation_test
