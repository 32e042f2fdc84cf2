/*
 * Checks the rest of the Now tab. This covers the power hero with its chart, battery line and
 * severity chip, and the attention list built from sleep blockers and findings. It also covers
 * content, which bundles the hero, the energy card, the attention items and the notice. Helpers
 * build telemetry, on-battery inputs, findings and blockers, so each test changes one part and
 * compares the resulting texts. The on-battery inputs carry a 72 Wh capacity, so the 3.0 W
 * reference and the time-left figures can be worked out from the watts passed in.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NowFixtures.h"
#include "base/CLocale.h"
#include "core/reader/Format.h"
#include "ui/features/popover/PopoverNowPresentation.h"

namespace popover_now_presentation_test {

using namespace NowFixtures;
using namespace PopoverNowPresentation;

// Telemetry with a full charge and an optional remaining energy; passing the remaining energy is
// what lets a test reach battery life.
PowerTelemetry capacity(double fullChargeWattHours, std::optional<double> remainingWattHours = std::nullopt) {
  PowerTelemetry telemetry;
  telemetry.fullChargeWattHours = fullChargeWattHours;
  telemetry.remainingWattHours = remainingWattHours;
  return telemetry;
}

// On battery at `watts` for the last few seconds, with a 72 Wh battery.
Inputs onBattery(double watts, std::optional<double> remainingWattHours = std::nullopt) {
  // The frame is one second old and both history points repeat the same watts, so the hero's value
  // and chip depend on `watts` alone.
  LiveFrame frame = frameAt(after(-1));
  frame.battery = BatteryState{80, true, false, watts};
  frame.telemetry = capacity(72, remainingWattHours);
  return Inputs{.frame = frame,
                .history = {livePoint(after(-3), watts), livePoint(after(-1), watts)},
                .now = after(0)};
}

TEST(PopoverNowPresentationTest, HeroWithNothingMeasured) {
  const PowerHeroContent hero = PopoverNowPresentation::hero(Inputs{});
  EXPECT_EQ(hero.label, "Power now");
  EXPECT_EQ(hero.value, std::nullopt);
  EXPECT_EQ(hero.unit, "W");
  EXPECT_EQ(hero.severityChip, std::nullopt);
  EXPECT_EQ(hero.batteryPercent, std::nullopt);
  EXPECT_EQ(hero.batteryText, std::nullopt);
  EXPECT_EQ(hero.batteryDetail, std::nullopt);
  EXPECT_TRUE(hero.series.empty());
  // With nothing measured, the series window ends at the default current date and starts one hour
  // before it.
  EXPECT_EQ(hero.seriesEnd, at(0));
  EXPECT_EQ(hero.seriesStart, at(-3600));
  EXPECT_EQ(hero.referenceWatts, std::nullopt);
  EXPECT_EQ(hero.startLabel, "1 h ago");
  EXPECT_EQ(hero.endLabel, "Now");
  EXPECT_EQ(hero.chartSummary, "The computer's power over the last hour: not measured yet");
  EXPECT_EQ(hero.timeLeft, std::nullopt);
  EXPECT_EQ(hero.metric, NowChartMetric::power);

  Inputs gpu{.range = NowRange::sixHours, .chartMetric = NowChartMetric::gpu};
  EXPECT_EQ(PopoverNowPresentation::hero(gpu).chartSummary, "The GPU's load over the last 6 hours: not measured yet");
  EXPECT_EQ(PopoverNowPresentation::hero(gpu).startLabel, "6 h ago");

  // A live reading that measures no power: the power chart will stay empty.
  LiveFrame noPower;
  noPower.date = at(-1);
  noPower.energyMeasured = false;
  // energyMeasured set to false makes the summary say power is not measured on this computer,
  // instead of not measured yet.
  Inputs never{.frame = noPower, .now = at(0), .chartMetric = NowChartMetric::power};
  EXPECT_EQ(PopoverNowPresentation::hero(never).chartSummary,
            "The computer's power over the last hour: not measured on this computer");
}

TEST(PopoverNowPresentationTest, OnBatteryTheChipComparesTheDrawWithWhatLastsADay) {
  struct Case {
    double watts;
    std::optional<std::string> chip;
  };
  for (const Case& test : std::vector<Case>{{12, "4\u00D7 what lasts a day"},
                                            {7.5, "2.5\u00D7 what lasts a day"},
                                            {6, "2\u00D7 what lasts a day"},
                                            {5.9, std::nullopt}}) {
    // The reference is 72 Wh over 24 h = 3.0 W. The chip shows draw divided by reference, for
    // example 12 / 3 = 4×. It appears only from 2× up, so 6 W gets one and 5.9 W gets none.
    const PowerHeroContent hero = PopoverNowPresentation::hero(onBattery(test.watts));
    EXPECT_EQ(hero.severityChip, test.chip) << test.watts;
    EXPECT_EQ(hero.referenceWatts, 3.0);
    EXPECT_EQ(hero.referenceLabel, "3.0 W lasts a full day");
    EXPECT_EQ(hero.label, "Power now");
    EXPECT_EQ(hero.value, CLocale::printed("%.1f", test.watts));
    EXPECT_EQ(hero.batteryPercent, 80.0);
    EXPECT_EQ(hero.batteryText, "80%");
    // No time left without remaining energy or a gauge estimate.
    EXPECT_EQ(hero.batteryDetail, std::nullopt);
    EXPECT_EQ(hero.timeLeft, std::nullopt);
  }
}

TEST(PopoverNowPresentationTest, OnBatteryWithTimeLeftTheHeroShowsBatteryLife) {
  // 36 Wh remaining at 12 W lasts 36 / 12 = 3 h. The hero therefore switches its label and value
  // to battery life and moves the draw into the detail line.
  const PowerHeroContent hero = PopoverNowPresentation::hero(onBattery(12, 36));
  EXPECT_EQ(hero.label, "Battery lasts");
  EXPECT_EQ(hero.value, "3h");
  EXPECT_EQ(hero.timeLeft, "3h");
  EXPECT_EQ(hero.unit, "");
  EXPECT_EQ(hero.batteryDetail, "12 W now");
  EXPECT_EQ(hero.severityChip, "4\u00D7 what lasts a day");

  // The forecast's draw comes first.
  Inputs forecast = onBattery(12, 36);
  forecast.forecastWatts = 6;
  // At the forecast's 6 W, the same 36 Wh lasts 6 h.
  EXPECT_EQ(PopoverNowPresentation::hero(forecast).timeLeft, "6h");

  // Another metric: no reference line and no chip, the time left stays.
  Inputs cpu = onBattery(12, 36);
  cpu.chartMetric = NowChartMetric::cpu;
  const PowerHeroContent cpuHero = PopoverNowPresentation::hero(cpu);
  EXPECT_EQ(cpuHero.referenceWatts, std::nullopt);
  EXPECT_EQ(cpuHero.referenceLabel, std::nullopt);
  EXPECT_EQ(cpuHero.severityChip, std::nullopt);
  EXPECT_EQ(cpuHero.timeLeft, "3h");
  EXPECT_EQ(cpuHero.metric, NowChartMetric::cpu);
}

TEST(PopoverNowPresentationTest, PluggedInTheBatteryLineSaysSo) {
  for (const bool charging : {true, false}) {
    Inputs inputs = onBattery(-20);
    // A negative draw while on power gives no chip and no reference line. The value comes from the
    // newest history point, 14.0 W.
    inputs.frame->battery = BatteryState{55, false, charging, -20};
    inputs.history = {livePoint(after(-1), 14.0)};
    const PowerHeroContent hero = PopoverNowPresentation::hero(inputs);
    EXPECT_EQ(hero.batteryDetail, charging ? "Charging" : "On power");
    EXPECT_EQ(hero.referenceWatts, std::nullopt);
    EXPECT_EQ(hero.severityChip, std::nullopt);
    EXPECT_EQ(hero.label, "Power now");
    EXPECT_EQ(hero.value, "14.0");
    EXPECT_EQ(hero.batteryText, "55%");
  }
}

TEST(PopoverNowPresentationTest, WithoutAPowerGaugeTheHeroShowsTheAppsCpuPower) {
  LiveFrame frame = frameAt(after(-1));
  // With no power figure, the hero sums the apps' CPU power: 2.5 + 1.0 = 3.5 W.
  frame.apps = {LiveApp{userApp("Mail"), 20, 2.5, 0, 0, {}}, LiveApp{userApp("Notes"), 10, 1.0, 0, 0, {}}};
  const Inputs desktop{.frame = frame, .history = {livePoint(after(-1), std::nullopt)}, .now = after(0)};
  const PowerHeroContent hero = PopoverNowPresentation::hero(desktop);
  EXPECT_EQ(hero.label, "Apps' CPU power now");
  EXPECT_EQ(hero.value, "3.5");
  EXPECT_EQ(hero.unit, "W");

  // With telemetry that measures nothing, there is no figure at all.
  Inputs gauged = desktop;
  // Empty telemetry counts as a gauge that measured nothing, so the apps' sum is no longer shown.
  gauged.frame->telemetry = PowerTelemetry{};
  EXPECT_EQ(PopoverNowPresentation::hero(gauged).label, "Power now");
  EXPECT_EQ(PopoverNowPresentation::hero(gauged).value, std::nullopt);
}

TEST(PopoverNowPresentationTest, AFreshGlanceStandsInBeforeTheFirstReading) {
  LiveGlance glance;
  glance.date = after(-5);
  glance.telemetry = PowerTelemetry{};
  glance.telemetry->systemWatts = 7;
  const Inputs inputs{.glance = glance, .now = after(0)};
  // With no frame or history, the fresh glance's 7 W becomes both the single chart sample and the
  // value.
  const PowerHeroContent hero = PopoverNowPresentation::hero(inputs);
  EXPECT_EQ(hero.series, (std::vector<PowerSample>{{after(-5), 7.0, std::nullopt}}));
  EXPECT_EQ(hero.value, "7.0");
  EXPECT_EQ(hero.label, "Power now");
  EXPECT_EQ(hero.chartSummary, "The computer's power over the last hour, between 7.0 W and 7.0 W");
  // A glance on battery without the gauge's figure gives its discharge.
  Inputs discharging = inputs;
  discharging.glance->telemetry.reset();
  discharging.glance->battery = BatteryState{60, true, false, 5};
  EXPECT_EQ(PopoverNowPresentation::hero(discharging).value, "5.0");
  // Other metrics chart only real readings.
  Inputs cpu = inputs;
  cpu.chartMetric = NowChartMetric::cpu;
  EXPECT_TRUE(PopoverNowPresentation::hero(cpu).series.empty());
}

TEST(PopoverNowPresentationTest, TheChartJoinsTheStoredPastAndTheLivePresent) {
  Inputs inputs = onBattery(12);
  inputs.stored = {storedPoint(after(-4000), after(-3940), 50.0), storedPoint(after(-600), after(-540), 3.0, "Mail"),
                   storedPoint(after(-540), after(-480), 5.0)};
  // The series ends at the frame's date, −1 s, and starts an hour earlier at −3601 s, so the
  // stored point at −4000 s is left out. The stored points kept carry their top app as detail, the
  // live reading ends the series, and the summary spans 3.0 to 12 W.
  const PowerHeroContent hero = PopoverNowPresentation::hero(inputs);
  EXPECT_EQ(hero.seriesEnd, after(-1));
  EXPECT_EQ(hero.seriesStart, after(-3601));
  ASSERT_EQ(hero.series.size(), 3u);
  EXPECT_EQ(hero.series[0].detail, "Top: Mail");
  EXPECT_EQ(hero.series[2].date, after(-1));
  EXPECT_EQ(hero.chartSummary, "The computer's power over the last hour, between 3.0 W and 12 W");
}

// Builds a finding with a title derived from its id, a rule and an ongoing flag, the fields the
// attention list reads.
Finding finding(std::string id, FindingRule rule, bool ongoing, std::vector<FindingValue> cost = {}) {
  Finding result;
  result.id = std::move(id);
  result.rule = rule;
  result.title = "Title of " + result.id;
  result.period.ongoing = ongoing;
  result.cost = std::move(cost);
  return result;
}

// A blocker for a user app with a kind and a held time in seconds.
LiveBlocker blocker(std::string name, SleepBlockerKind kind, double heldSeconds) {
  return LiveBlocker{userApp(std::move(name)), kind, heldSeconds, 1};
}

// Item ids in list order, used to compare which items attention picked.
std::vector<std::string> idsOf(const std::vector<AttentionItem>& items) {
  std::vector<std::string> ids;
  for (const AttentionItem& item : items) {
    ids.push_back(item.id);
  }
  return ids;
}

TEST(PopoverNowPresentationTest, AttentionListsTheFirstLongBlockerThenFindings) {
  LiveFrame frame = frameAt(after(-1));
  frame.sleepBlockers = std::vector<LiveBlocker>{blocker("Short", SleepBlockerKind::system, 899),
                                                 blocker("Zoom", SleepBlockerKind::system, 1200),
                                                 blocker("Player", SleepBlockerKind::display, 7200)};
  Inputs inputs{.frame = frame, .now = after(0)};
  // Short at 899 s is not listed, while Zoom at 1200 s is, shown as 20 min. Only the first
  // qualifying blocker appears, so Player is skipped.
  EXPECT_EQ(attention(inputs),
            (std::vector<AttentionItem>{
                {"blocker:Zoom|system", "moon", "Zoom is keeping your computer awake", "20 min", std::nullopt}}));
  inputs.frame->sleepBlockers = std::vector<LiveBlocker>{blocker("Player", SleepBlockerKind::display, 7200)};
  // A display blocker gets its own wording, and 7200 s held reads 2 h.
  EXPECT_EQ(attention(inputs), (std::vector<AttentionItem>{{"blocker:Player|display", "moon",
                                                             "Player is keeping the display on", "2 h",
                                                             std::nullopt}}));
  inputs.frame->sleepBlockers = std::vector<LiveBlocker>{blocker("Short", SleepBlockerKind::system, 899)};
  EXPECT_TRUE(attention(inputs).empty());
  inputs.frame->sleepBlockers.reset();
  EXPECT_TRUE(attention(inputs).empty());

  // The blocker and two of five findings.
  inputs.frame->sleepBlockers = std::vector<LiveBlocker>{blocker("Zoom\nCall", SleepBlockerKind::system, 960)};
  for (int index = 1; index <= 5; ++index) {
    inputs.findings.push_back(finding("f" + std::to_string(index), FindingRule::fastDrain, false));
  }
  const std::vector<AttentionItem> items = attention(inputs);
  // The blocker and the findings together make at most three items, so only f1 and f2 follow the
  // blocker.
  EXPECT_EQ(idsOf(items), (std::vector<std::string>{"blocker:Zoom\nCall|system", "finding:f1", "finding:f2"}));
  // The newline in the name shows as a return symbol between no-break spaces, and 960 s reads 16
  // min.
  EXPECT_EQ(items[0].title, "Zoom\u00A0\u23CE\u00A0Call is keeping your computer awake");
  EXPECT_EQ(items[0].value, "16 min");
  // Without the blocker, the first three findings.
  inputs.frame->sleepBlockers.reset();
  EXPECT_EQ(idsOf(attention(inputs)), (std::vector<std::string>{"finding:f1", "finding:f2", "finding:f3"}));
}

TEST(PopoverNowPresentationTest, AnOngoingSleepFindingTellsOfTheBlockerItself) {
  LiveFrame frame = frameAt(after(-1));
  frame.sleepBlockers = std::vector<LiveBlocker>{blocker("Zoom", SleepBlockerKind::system, 1200)};
  Inputs inputs{.frame = frame, .findings = {finding("awake", FindingRule::sleepPrevented, true)}, .now = after(0)};
  // An ongoing sleepPrevented finding takes the place of the blocker item, which would tell the
  // same thing.
  EXPECT_EQ(idsOf(attention(inputs)), std::vector<std::string>{"finding:awake"});
  // One that has ended does not.
  inputs.findings = {finding("awake", FindingRule::sleepPrevented, false)};
  EXPECT_EQ(idsOf(attention(inputs)), (std::vector<std::string>{"blocker:Zoom|system", "finding:awake"}));
}

TEST(PopoverNowPresentationTest, FindingLinesShowTheFirstCost) {
  Finding drain = finding("drain-1", FindingRule::fastDrain, true,
                          {FindingValue("energy", "Energy", 12.5, "Wh"), FindingValue("power", "Power", 3, "W")});
  drain.title = "Battery\ndrains fast";
  const Inputs inputs{.findings = {drain, finding("storm", FindingRule::processStorm, false)}};
  // Each line's value is the first cost formatted by Format::value, the symbol follows the rule,
  // and the last field carries the finding id. A finding without a cost has no value.
  EXPECT_EQ(attention(inputs),
            (std::vector<AttentionItem>{
                {"finding:drain-1", "bolt", "Battery\u00A0\u23CE\u00A0drains fast", Format::value(12.5, "Wh", "energy"),
                 "drain-1"},
                {"finding:storm", "square.stack.3d.up", "Title of storm", std::nullopt, "storm"},
            }));
}

TEST(PopoverNowPresentationTest, ContentAssemblesTheTab) {
  Inputs inputs = onBattery(12);
  inputs.notice = StateMessage{"Not recording", "The collector is not running.", "pause.circle", std::nullopt};
  PopoverNowContent content = PopoverNowPresentation::content(inputs);
  EXPECT_EQ(content.hero, hero(inputs));
  EXPECT_EQ(content.energy, energy(inputs, 4));
  EXPECT_EQ(content.attention, attention(inputs));
  EXPECT_EQ(content.notice, inputs.notice);
  // canAnalyze is false with no findings and becomes true once there is one.
  EXPECT_FALSE(content.canAnalyze);
  inputs.findings = {finding("f", FindingRule::crashLoop, true)};
  EXPECT_TRUE(PopoverNowPresentation::content(inputs).canAnalyze);
}

}  // namespace popover_now_presentation_test
