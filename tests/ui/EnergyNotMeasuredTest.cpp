// Where the machine measures no CPU energy for its apps (and no power of
// its own), every power view says so in its not-measured form instead of
// showing a measured 0.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/recording/Reading.h"
#include "tests/ui/NowFixtures.h"
#include "tests/ui/ReportFixtures.h"
#include "ui/features/consumers/ConsumersPresentation.h"
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/features/popover/PopoverNowPresentation.h"
#include "ui/features/week/WeekData.h"
#include "ui/features/week/WeekPresentation.h"

namespace energy_not_measured_test {

using NowFixtures::after;
using NowFixtures::systemApp;
using NowFixtures::userApp;

// A desktop without a gauge or a battery whose readings carry no energy:
// the editor busiest, then the browser, a service and an idle app.
PopoverNowPresentation::Inputs desktopInputs(bool energyMeasured) {
  PopoverNowPresentation::Inputs inputs;
  for (int step = 0; step < 10; ++step) {
    inputs.history.push_back(NowFixtures::livePoint(after(2.0 * step), std::nullopt, {}, 150));
  }
  LiveFrame frame = NowFixtures::frameAt(after(18));
  frame.intervalSeconds = 2;
  frame.systemCpuPercent = 160;
  frame.energyMeasured = energyMeasured;
  const double watts = energyMeasured ? 1.5 : 0;
  frame.apps = {
      LiveApp{userApp("Editor"), 80, watts * 2, 0, 0, {LiveProcess{10, "editor", 60, 0, 0, 0},
                                                      LiveProcess{11, "editor-helper", 20, 0, 0, 0}}},
      LiveApp{userApp("Browser"), 40, watts, 0, 0, {}},
      LiveApp{systemApp("indexer"), 12, watts / 3, 0, 0, {}},
      LiveApp{userApp("Idle"), 0, 0, 0, 0, {}},
  };
  if (energyMeasured) {
    for (LiveHistoryPoint& point : inputs.history) {
      point.wattsByApp = {{userApp("Editor"), 3}, {userApp("Browser"), 1.5}, {systemApp("indexer"), 0.5}};
    }
  }
  inputs.frame = std::move(frame);
  inputs.now = after(18);
  return inputs;
}

std::vector<std::string> rowTexts(const UsingEnergyContent& card) {
  std::vector<std::string> texts;
  for (const GroupRowContent& row : card.rows) {
    texts.push_back(row.name + " " + row.valueText + card.valueSuffix);
  }
  return texts;
}

TEST(EnergyNotMeasuredTest, LiveFrameSaysWhetherBothReadingsMeasuredEnergy) {
  Reading previous;
  previous.processes.uptimeNs = 1'000'000'000;
  Reading current;
  current.processes.uptimeNs = 3'000'000'000;
  EXPECT_TRUE(LiveFrame::make(previous, current, after(0))->energyMeasured);
  current.processes.energyMeasured = false;
  EXPECT_FALSE(LiveFrame::make(previous, current, after(0))->energyMeasured);
  // An interval that begins without energy has no energy over its length.
  current.processes.energyMeasured = true;
  previous.processes.energyMeasured = false;
  EXPECT_FALSE(LiveFrame::make(previous, current, after(0))->energyMeasured);
}

TEST(EnergyNotMeasuredTest, PopoverShowsNoWattsAndListsAppsByCpu) {
  PopoverNowPresentation::Inputs inputs = desktopInputs(false);
  EXPECT_FALSE(inputs.powerMeasured());
  EXPECT_EQ(inputs.openingMetric(), NowChartMetric::cpu);
  inputs.chartMetric = inputs.openingMetric();

  const PopoverNowContent content = PopoverNowPresentation::content(inputs);
  // The headline reads the machine's CPU, in cores, never "— W".
  EXPECT_EQ(content.hero.label, "CPU now");
  EXPECT_EQ(content.hero.value, "1.6");
  EXPECT_EQ(content.hero.unit, "cores");
  EXPECT_EQ(content.hero.metric, NowChartMetric::cpu);

  const UsingEnergyContent& card = content.energy;
  EXPECT_EQ(rowTexts(card), (std::vector<std::string>{"Editor 80.0%", "Browser 40.0%", "System 12.0%"}));
  EXPECT_EQ(card.unitChip, "% CPU");
  EXPECT_EQ(card.title, "Using CPU now");
  EXPECT_EQ(card.footnote, "CPU time only \u00B7 energy is not measured here");
  EXPECT_EQ(card.rows.front().accessibilityLabel, "Editor, 80.0 percent CPU");
  ASSERT_EQ(card.rows.back().subRows.size(), 1u);
  EXPECT_EQ(card.rows.back().subRows.front().value, "12.0%");
  EXPECT_FALSE(card.placeholder.has_value());

  // The same desktop with its apps' energy measured keeps the power forms.
  PopoverNowPresentation::Inputs measured = desktopInputs(true);
  EXPECT_TRUE(measured.powerMeasured());
  EXPECT_EQ(measured.openingMetric(), NowChartMetric::power);
  const PopoverNowContent shown = PopoverNowPresentation::content(measured);
  EXPECT_EQ(shown.hero.value, "5.0");
  EXPECT_EQ(shown.energy.rows.front().valueText, "3.0");
  EXPECT_EQ(shown.energy.unitChip, "W, est.");
}

TEST(EnergyNotMeasuredTest, PowerOfTheMachineOrAGlanceDecidesWhereAppsEnergyIsMissing) {
  // On battery the machine's draw is measured even where the apps' is not.
  PopoverNowPresentation::Inputs onBattery = desktopInputs(false);
  onBattery.frame->battery = BatteryState{60, true, false, 9.5};
  EXPECT_TRUE(onBattery.powerMeasured());
  // Before the first frame: a glance without the machine's power opens on
  // CPU, no inputs at all on power.
  PopoverNowPresentation::Inputs glanceOnly;
  glanceOnly.glance = LiveGlance{after(0), std::nullopt, std::nullopt};
  glanceOnly.now = after(1);
  EXPECT_FALSE(glanceOnly.powerMeasured());
  EXPECT_TRUE(PopoverNowPresentation::Inputs{}.powerMeasured());
}

TEST(EnergyNotMeasuredTest, NowWindowSaysPowerIsNotMeasuredAndShowsNoWatts) {
  PopoverNowPresentation::Inputs inputs = desktopInputs(false);
  inputs.chartMetric = inputs.openingMetric();
  const NowWindowContent content = NowWindowPresentation::content(inputs, after(18));
  // The headline, the hero and the CPU tile read the same figure.
  EXPECT_EQ(content.headline, "Your computer uses 1.6 cores of CPU; its power is not measured here");
  EXPECT_EQ(content.hero.label, "CPU");
  EXPECT_EQ(content.hero.value, "1.6");
  EXPECT_EQ(content.tiles.back().value, "1.6");
  EXPECT_EQ(content.subline, "Editor uses the most");
  EXPECT_EQ(content.energy.unitChip, "% CPU \u00B7 now");
  EXPECT_EQ(content.energy.title, "Using CPU");
  // An app of several processes opens to them, busiest first, by their CPU.
  const GroupRowContent& editor = content.energy.rows.front();
  ASSERT_EQ(editor.subRows.size(), 2u);
  EXPECT_EQ(editor.subRows[0].name, "editor");
  EXPECT_EQ(editor.subRows[0].value, "60.0%");
  EXPECT_EQ(editor.subRows[1].value, "20.0%");
  EXPECT_EQ(editor.meta, "2 processes");
  EXPECT_EQ(rowTexts(content.energy), (std::vector<std::string>{"Editor 80.0%", "Browser 40.0%", "System 12.0%"}));
  for (const GroupRowContent& row : content.energy.rows) {
    for (const GroupRowContent::SubRow& sub : row.subRows) {
      EXPECT_EQ(sub.value.find(" W"), std::string::npos) << sub.value;
    }
  }
}

UsageReport cpuWithoutEnergy() {
  UsageReport report;
  report.sampleCount = 60;
  report.samplesWithSystemGroups = 60;
  report.totalCpuSeconds = 400;
  report.groups = {ReportFixtures::group("Browser", GroupOwner::user, std::nullopt, 100),
                   ReportFixtures::group("Editor", GroupOwner::user, std::nullopt, 300),
                   ReportFixtures::group("indexer", GroupOwner::system, std::nullopt, 0)};
  return report;
}

TEST(EnergyNotMeasuredTest, RecordedPeriodsWithCpuButNoEnergyReadAsNotMeasured) {
  const UsageReport report = cpuWithoutEnergy();
  EXPECT_FALSE(report.energyMeasured());
  UsageReport measured = report;
  measured.totalEnergyJoules = 12;
  EXPECT_TRUE(measured.energyMeasured());
  EXPECT_TRUE(UsageReport{}.energyMeasured());  // nothing ran: a true 0

  // Week: no energy figure for such a day, never "0 Wh"; the week is shown
  // by the user's apps' 400 s of CPU.
  const WeekDayData day = WeekDayData::fromReport(after(0), report);
  EXPECT_FALSE(day.appEnergyJoules.has_value());
  WeekData week;
  week.thisWeek = {day};
  week.lastWeek = {WeekDayData::fromReport(after(0), report)};
  week.daysElapsed = 1;
  const WeekContent content = WeekPresentation::make(week, {}, {});
  ASSERT_FALSE(content.tiles.empty());
  EXPECT_EQ(content.tiles.front().id, "cpu");
  EXPECT_EQ(content.tiles.front().value, "0.1");
  EXPECT_EQ(content.tiles.front().unit, "CPU hours");

  // Consumers under Energy: the apps by CPU time, with CPU figures, said so.
  const ConsumersContent consumers = ConsumersPresentation::content(report, ConsumerScope::all, ConsumerMetric::energy,
                                                                    ConsumerPeriod::today, std::nullopt, false);
  const ConsumersContent byCpu = ConsumersPresentation::content(report, ConsumerScope::all, ConsumerMetric::cpu,
                                                                ConsumerPeriod::today, std::nullopt, false);
  ASSERT_EQ(consumers.rows.size(), 2u);
  EXPECT_EQ(consumers.rows, byCpu.rows);
  EXPECT_EQ(consumers.rows.front().name, "Editor");
  EXPECT_EQ(consumers.columns, byCpu.columns);
  ASSERT_FALSE(consumers.notes.empty());
  EXPECT_EQ(consumers.notes.front(), "Energy was not measured here: apps are listed by their CPU time instead.");
}



TEST(EnergyNotMeasuredTest, AMomentWithoutEnergyListsTheAppsCpuThen) {
  UsageReport report = cpuWithoutEnergy();
  report.recordedSeconds = 600;
  const NowMoment stored = NowMoment::stored(after(0), after(600), report, std::nullopt);
  EXPECT_FALSE(stored.energyMeasured);
  PopoverNowPresentation::Inputs inputs = desktopInputs(false);
  UsingEnergyContent card = NowWindowPresentation::momentEnergy(stored, inputs, after(900));
  // 300 s and 100 s of CPU over 600 s recorded.
  EXPECT_EQ(rowTexts(card), (std::vector<std::string>{"Editor 50.0%", "Browser 16.7%"}));
  EXPECT_EQ(card.unitChip, "% CPU \u00B7 10-min average");
  EXPECT_EQ(card.title.rfind("Using CPU at ", 0), 0u) << card.title;
  EXPECT_FALSE(card.placeholder.has_value());

  // A live moment goes by the frame, and lists the apps' CPU of its readings.
  for (LiveHistoryPoint& point : inputs.history) {
    point.cpuByApp = {{userApp("Editor"), 90}, {userApp("Browser"), 30}};
  }
  const auto live = NowMoment::live(after(10), inputs.history, 2);
  ASSERT_TRUE(live.has_value());
  card = NowWindowPresentation::momentEnergy(*live, inputs, after(18));
  EXPECT_EQ(rowTexts(card), (std::vector<std::string>{"Editor 90.0%", "Browser 30.0%"}));
  EXPECT_FALSE(card.placeholder.has_value());
  // Without any app's CPU at that moment: nothing recorded.
  for (LiveHistoryPoint& point : inputs.history) {
    point.cpuByApp.clear();
  }
  card = NowWindowPresentation::momentEnergy(*NowMoment::live(after(10), inputs.history, 2), inputs, after(18));
  EXPECT_EQ(card.placeholder, "Nothing was recorded at that moment.");
  const PopoverNowPresentation::Inputs measured = desktopInputs(true);
  const auto measuredLive = NowMoment::live(after(10), measured.history, 2);
  ASSERT_TRUE(measuredLive.has_value());
  card = NowWindowPresentation::momentEnergy(*measuredLive, measured, after(18));
  EXPECT_FALSE(card.rows.empty());
  EXPECT_FALSE(card.placeholder.has_value());
}

}  // namespace energy_not_measured_test
