/*
 * Tests how the now window turns one set of popover inputs into its texts: the headline, the
 * content around the live card, the awake notice, the mini tiles, the list beside the chart and
 * the card of a picked moment. The inputs are the latest live frame, the live history, findings, a
 * notice and an optional moment. The helpers build inputs on top of the shared fixtures. drawing
 * gives a frame one second old and two history readings at one wattage, and onBattery and capacity
 * add the battery state. Most tests run a table of cases through one presentation function and
 * print the case's name when a check fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NowFixtures.h"
#include "core/reader/Format.h"
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/features/popover/PopoverNowPresentation.h"

namespace now_window_presentation_test {

using namespace NowFixtures;
using PopoverNowPresentation::Inputs;

// Telemetry with only the battery's capacity figures. A full charge of 0 counts as no capacity, as
// the headline's no-capacity case shows.
PowerTelemetry capacity(double fullChargeWattHours, std::optional<double> remainingWattHours = std::nullopt) {
  PowerTelemetry telemetry;
  telemetry.fullChargeWattHours = fullChargeWattHours;
  telemetry.remainingWattHours = remainingWattHours;
  return telemetry;
}

// A live reading a second ago with the Mac drawing `watts` for a few seconds.
Inputs drawing(double watts, std::optional<BatteryState> battery = std::nullopt,
               std::optional<PowerTelemetry> telemetry = std::nullopt) {
  // Both readings, at -3 s and -1 s, fall inside the six seconds the headline averages, so the
  // headline's draw is exactly the given watts.
  LiveFrame frame = frameAt(after(-1));
  frame.battery = battery;
  frame.telemetry = telemetry;
  return Inputs{.frame = frame,
                .history = {livePoint(after(-3), watts), livePoint(after(-1), watts)},
                .now = after(0)};
}

// The first field is the percent the battery chip shows. This state is shared by every case that
// runs on battery.
BatteryState onBattery() { return BatteryState{80, true, false, 10}; }

// The summary holds a line break so the section test can check that a happening item's detail
// drops it; ongoing decides whether the finding is listed as happening.
Finding finding(std::string id, bool ongoing) {
  Finding result;
  result.id = std::move(id);
  result.title = "Title of " + result.id;
  result.summary = "Summary\nof " + result.id;
  result.period.ongoing = ongoing;
  return result;
}

// The held time is in seconds, the unit the awake notice compares with its 900 s minimum.
LiveBlocker blocker(std::string name, SleepBlockerKind kind, double heldSeconds) {
  return LiveBlocker{userApp(std::move(name)), kind, heldSeconds, 1};
}

// A full-day pace is the full charge spread over 24 h, so with 72 Wh it is 3 W. The multiple shown
// is the measured draw divided by that pace.
TEST(NowWindowPresentationTest, Headline) {
  struct Case {
    const char* name;
    Inputs inputs;
    std::string expected;
  };
  // 70 Wh left at the forecast's 12 W: 5h 50m.
  const auto withTimeLeft = [](double watts) {
    // The forecast gives the time left, while the multiple comes from the measured draw. 12 W / 3
    // W shows 4×, 4.5 W is exactly 1.5× and still shows it, and 4.47 W (1.49×) and 4 W (1.33×)
    // give the plain at-this-pace text.
    Inputs inputs = drawing(watts, onBattery(), capacity(72, 70));
    inputs.forecastWatts = 12;
    return inputs;
  };
  Inputs appsOnly = drawing(0);
  // Readings without system watts leave the headline nothing to average, so it falls back to the
  // apps' CPU power.
  appsOnly.history = {livePoint(after(-3), std::nullopt), livePoint(after(-1), std::nullopt)};
  // The third field is the app's watts: 1.5 W plus the system app's 0.5 W is the 2.0 W the
  // headline names.
  appsOnly.frame->apps = {LiveApp{userApp("A"), 0, 1.5, 0, 0, {}}, LiveApp{systemApp("B"), 0, 0.5, 0, 0, {}}};
  // Charging on a battery with capacity and remaining energy still reads as drawing on power, with
  // no time left.
  Inputs charging = drawing(12, BatteryState{64, false, true, 0}, capacity(72, 70));
  // With no time left, a 60 Wh charge at 0.05 W would last 1200 h, which the time-left text caps
  // at 20h+.
  const std::vector<Case> cases = {
      {"no frame", Inputs{}, "Measuring what your computer is doing\u2026"},
      {"on power", drawing(12), "Drawing 12 W on power"},
      {"charging", charging, "Drawing 12 W on power"},
      {"four times the pace", withTimeLeft(12), "About 5h 50m left \u2014 4\u00D7 the full-day pace"},
      {"below the multiple", withTimeLeft(4), "About 5h 50m left at this pace"},
      {"exactly 1.5", withTimeLeft(4.5), "About 5h 50m left \u2014 1.5\u00D7 the full-day pace"},
      {"1.49", withTimeLeft(4.47), "About 5h 50m left at this pace"},
      {"no time left, small draw", drawing(0.05, onBattery(), capacity(60)),
       "Drawing 0.050 W \u2014 a full charge lasts about 20h+ at this rate"},
      {"no time left, fast", drawing(12, onBattery(), capacity(72)),
       "Drawing 12 W \u2014 4\u00D7 what lasts a full day"},
      {"no telemetry", drawing(12, onBattery()), "Drawing 12 W"},
      {"no capacity", drawing(12, onBattery(), capacity(0)), "Drawing 12 W"},
      {"no system power", appsOnly, "Your apps draw about 2.0 W of CPU power"},
  };
  for (const Case& c : cases) {
    // The headline reads the popover's hero, so each case first builds the hero from the same
    // inputs.
    const PowerHeroContent hero = PopoverNowPresentation::hero(c.inputs);
    EXPECT_EQ(NowWindowPresentation::headline(c.inputs, hero), c.expected) << c.name;
  }
}

TEST(NowWindowPresentationTest, HeadlineAveragesOnlyTheLastSixSeconds) {
  Inputs inputs = drawing(0);
  // Only the readings at -5 s and -1 s lie within six seconds of now, so the headline shows (10 +
  // 14) / 2 = 12 W. Counting the 100 W reading would give about 41 W.
  inputs.history = {livePoint(after(-9), 100), livePoint(after(-5), 10), livePoint(after(-1), 14)};
  EXPECT_EQ(NowWindowPresentation::headline(inputs, PopoverNowPresentation::hero(inputs)), "Drawing 12 W on power");
}

TEST(NowWindowPresentationTest, SectionAroundTheLiveCard) {
  // A charging battery without telemetry gives the battery chip its charging text.
  Inputs inputs = drawing(12, BatteryState{64, false, true, 0});
  // The latest reading's per-app watts choose the subline's app: 3 W beats 1 W.
  inputs.history.back().wattsByApp = {{userApp("Safari", "com.apple.Safari"), 3}, {userApp("Mail"), 1}};
  // Only the ongoing findings, b and d, become happening items, in input order.
  inputs.findings = {finding("a", false), finding("b", true), finding("c", false), finding("d", true)};
  inputs.notice = StateMessage{"Not recording", "m", "pause", std::nullopt};

  // content takes the current time as its own argument, next to the inputs.
  const NowWindowContent content = NowWindowPresentation::content(inputs, after(0));
  EXPECT_EQ(content.hero.label, "Power");
  // The start label follows from the chart spanning the last hour.
  EXPECT_EQ(content.hero.startLabel, "1 h ago");
  EXPECT_EQ(content.subline, "Safari uses the most");
  EXPECT_EQ(content.batteryChip, "64% \u00B7 Charging");
  EXPECT_EQ(content.energy.title, "Using energy");
  ASSERT_EQ(content.happening.size(), 2u);
  // The expected item reuses the produced detail, because only the detail's missing line break is
  // checked, on the next lines.
  EXPECT_EQ(content.happening[0], (HappeningItem{"b", "Title of b", content.happening[0].detail}));
  EXPECT_EQ(content.happening[1].id, "d");
  EXPECT_EQ(content.happening[0].detail.find('\n'), std::string::npos);
  EXPECT_EQ(content.notice, inputs.notice);
  EXPECT_EQ(content.tiles.size(), 4u);

  // The percent alone without a battery line; nothing without a battery.
  Inputs percentOnly = inputs;
  // On battery and not charging, the chip shows the percent alone.
  percentOnly.frame->battery = BatteryState{64, true, false, 12};
  EXPECT_EQ(NowWindowPresentation::content(percentOnly, after(0)).batteryChip, "64%");
  Inputs noBattery = inputs;
  noBattery.frame->battery = std::nullopt;
  EXPECT_EQ(NowWindowPresentation::content(noBattery, after(0)).batteryChip, std::nullopt);

  // Without a frame: no tiles, no notice of a blocker; the hero and notice stay.
  const NowWindowContent empty = NowWindowPresentation::content(Inputs{.notice = inputs.notice}, after(0));
  EXPECT_TRUE(empty.tiles.empty());
  EXPECT_EQ(empty.awake, std::nullopt);
  EXPECT_EQ(empty.subline, std::nullopt);
  EXPECT_EQ(empty.energy.placeholder, "Measuring what your computer is doing\u2026");
  EXPECT_EQ(empty.notice, inputs.notice);
}

TEST(NowWindowPresentationTest, AMomentShowsItsCardOnlyWhileTheChartShowsIt) {
  Inputs inputs = drawing(12);
  inputs.history.back().wattsByApp = {{userApp("Safari"), 3}};
  NowMoment moment;
  // A stored minute from -600 s to -540 s, well inside the hour the chart shows.
  moment.date = moment.start = after(-600);
  moment.end = after(-540);
  moment.source = NowMoment::Source::stored;
  moment.wattsByApp = {{userApp("Xcode"), 5}};
  inputs.moment = moment;
  // The zone is UTC so the clock text is fixed: the base time after(0) reads 12:00, so -600 s is
  // 11:50.
  inputs.timeZone = TimeZone::utc();

  const NowWindowContent shown = NowWindowPresentation::content(inputs, after(0));
  EXPECT_EQ(shown.energy.title, "Using energy at 11:50");
  ASSERT_FALSE(shown.energy.rows.empty());
  // The card lists the moment's own app, with 5 W, not the live reading's app.
  EXPECT_EQ(shown.energy.rows[0].name, "Xcode");
  // The subline keeps telling the live state.
  EXPECT_EQ(shown.subline, "Safari uses the most");

  // The card's choice follows the moment's date: 3602 s back lies outside the charted hour, even
  // though start and end are unchanged.
  inputs.moment->date = after(-3602);
  const NowWindowContent gone = NowWindowPresentation::content(inputs, after(0));
  // Once the moment is off the chart, the card is the same as the live energy card built from the
  // same inputs.
  EXPECT_EQ(gone.energy, NowWindowPresentation::energy(inputs));
}

TEST(NowWindowPresentationTest, AwakeNotice) {
  struct Case {
    const char* name;
    std::optional<std::vector<LiveBlocker>> blockers;
    std::optional<AwakeNotice> expected;
  };
  // Only system blockers count, and only from 900 s on. The longest wins, equal times keep the
  // first in the list, and a display blocker never shows, even at 20000 s. 10800 s reads as 3 h
  // and 900 s as 15 min.
  const std::vector<Case> cases = {
      {"longest system blocker",
       std::vector{blocker("Backup", SleepBlockerKind::system, 7200),
                   blocker("Render", SleepBlockerKind::system, 10800),
                   blocker("Video", SleepBlockerKind::display, 20000)},
       AwakeNotice{"Render is keeping your computer awake", "3 h without sleep"}},
      {"tie keeps the first",
       std::vector{blocker("First", SleepBlockerKind::system, 900), blocker("Second", SleepBlockerKind::system, 900)},
       AwakeNotice{"First is keeping your computer awake", "15 min without sleep"}},
      {"display only", std::vector{blocker("Video", SleepBlockerKind::display, 18000)}, std::nullopt},
      {"too short", std::vector{blocker("Brief", SleepBlockerKind::system, 899)}, std::nullopt},
      {"no list", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case starts from a live frame; only its blocker list changes.
    Inputs inputs = drawing(5);
    inputs.frame->sleepBlockers = c.blockers;
    EXPECT_EQ(NowWindowPresentation::awakeNotice(inputs), c.expected) << c.name;
  }
  // Without a frame there is no blocker list to read, so there is no notice.
  EXPECT_EQ(NowWindowPresentation::awakeNotice(Inputs{}), std::nullopt);
}

TEST(NowWindowPresentationTest, Tiles) {
  // The check uses at, so a missing tile fails with an exception instead of reading past the end.
  const auto tileOf = [](const LiveFrame& frame, size_t index) {
    return NowWindowPresentation::tiles(Inputs{.frame = frame}).at(index);
  };
  LiveFrame frame = frameAt(after(0));
  frame.memory.swapUsedBytes = 0;
  // The CPU figure is set so the fourth tile has a value; its own checks follow further down.
  frame.systemCpuPercent = 100;

  // Pressure level 1 reads Normal. Levels 2 and 4 read Warning and Critical, and both mark the
  // tile as elevated.
  frame.memory.pressureLevel = 1;
  EXPECT_EQ(tileOf(frame, 0), (MiniTileContent{"memory", "Memory", "Normal", std::nullopt, "no swap used", false}));
  // Swap set up or not, in use or not; an unread total says nothing of it.
  struct Swap {
    std::optional<uint64_t> total;
    uint64_t used;
    std::string detail;
  };
  // A total of 0 means no swap is set up. A total that was not read falls back to judging by use
  // alone, so it never gives the not-set-up text.
  const Swap swaps[] = {
      {0, 0, "no swap set up"},
      {2'000'000'000, 0, "no swap used"},
      {std::nullopt, 0, "no swap used"},
      {2'000'000'000, 1'400'000'000, "swap " + Format::memoryBytes(1'400'000'000)},
      {std::nullopt, 1'400'000'000, "swap " + Format::memoryBytes(1'400'000'000)},
  };
  for (const Swap& swap : swaps) {
    frame.memory.swapTotalBytes = swap.total;
    frame.memory.swapUsedBytes = swap.used;
    EXPECT_EQ(tileOf(frame, 0).detail, swap.detail) << swap.used;
  }
  frame.memory.pressureLevel = 2;
  EXPECT_EQ(tileOf(frame, 0).value, "Warning");
  EXPECT_TRUE(tileOf(frame, 0).isElevated);
  frame.memory.pressureLevel = 4;
  EXPECT_EQ(tileOf(frame, 0).value, "Critical");
  EXPECT_TRUE(tileOf(frame, 0).isElevated);

  struct Disk {
    double rate;
    std::string value;
    std::optional<std::string> unit;
    bool elevated;
  };
  // Rates are bytes per second in decimal units: 1000 B/s is 1 KB/s. The tile is elevated from
  // 50,000,000 B/s on. 49,999,999 B/s also shows 50 MB/s yet is not elevated, so the threshold is
  // checked against the raw rate and not the rounded text.
  for (const Disk& disk : {Disk{999, "0", "B/s", false}, Disk{1000, "1", "KB/s", false},
                           Disk{50'000'000, "50", "MB/s", true}, Disk{49'999'999, "50", "MB/s", false}}) {
    frame.diskWrittenBytesPerSecond = disk.rate;
    EXPECT_EQ(tileOf(frame, 1), (MiniTileContent{"disk", "Disk writes", disk.value, disk.unit, "your apps",
                                                 disk.elevated}))
        << disk.rate;
  }

  struct Thermal {
    int64_t state;
    std::string value;
    bool elevated;
  };
  // States 2 and 3 mark the thermal tile as elevated; 0 and 1 do not.
  for (const Thermal& thermal : {Thermal{0, "Normal", false}, Thermal{1, "Fair", false},
                                 Thermal{2, "Serious", true}, Thermal{3, "Critical", true}}) {
    frame.thermalState = thermal.state;
    EXPECT_EQ(tileOf(frame, 2), (MiniTileContent{"thermal", "Thermal", thermal.value, std::nullopt, std::nullopt,
                                                 thermal.elevated}));
  }

  struct Cpu {
    double percent;
    std::string value;
    std::string unit;
  };
  // System CPU is shown in cores, where 100 % is one core. The unit is singular only while the
  // shown value is 1.0: 104.9 % stays 1.0 core, 105 % rounds to 1.1 cores, and 94.9 % shows 0.9
  // cores.
  for (const Cpu& cpu : {Cpu{100, "1.0", "core"}, Cpu{104.9, "1.0", "core"}, Cpu{105, "1.1", "cores"},
                         Cpu{94.9, "0.9", "cores"}, Cpu{250, "2.5", "cores"}}) {
    frame.systemCpuPercent = cpu.percent;
    EXPECT_EQ(tileOf(frame, 3), (MiniTileContent{"cpu", "CPU", cpu.value, cpu.unit, "all processes", false}))
        << cpu.percent;
  }
  // A GPU figure takes the fourth slot in place of CPU. 80 % and above is elevated, while 79.4 %
  // shows 79 and is not.
  frame.gpuUtilizationPercent = 80;
  EXPECT_EQ(tileOf(frame, 3), (MiniTileContent{"gpu", "GPU", "80", "%", std::nullopt, true}));
  frame.gpuUtilizationPercent = 79.4;
  EXPECT_EQ(tileOf(frame, 3), (MiniTileContent{"gpu", "GPU", "79", "%", std::nullopt, false}));

  EXPECT_TRUE(NowWindowPresentation::tiles(Inputs{}).empty());
}

// Process i draws 1 + i W and the app's watts are their sum, so the lines add up exactly and no
// rest line appears. The pids start at 100 and become the sub-row ids.
LiveApp appWithProcesses(const ProcessGroup& group, int count, double cpuPercent = 0) {
  LiveApp app{group, cpuPercent, 0, 0, 0, {}};
  for (int index = 0; index < count; ++index) {
    app.processes.push_back(LiveProcess{100 + index, "proc" + std::to_string(index), 0, 1.0 + index, 0, 0});
    app.watts += 1.0 + index;
  }
  return app;
}

TEST(NowWindowPresentationTest, LiveCardProcessLines) {
  const ProcessGroup app = userApp("Xcode", "com.apple.dt.Xcode");
  struct Case {
    int processes;
    std::optional<std::string> meta;
    std::vector<std::string> ids;
    std::optional<std::string> more;
  };
  // A single process gets neither a meta text nor lines. Up to three processes are listed by pid.
  // With more, the third line is followed by a line with the id more that sums those after it.
  const std::vector<Case> cases = {
      {1, std::nullopt, {}, std::nullopt},
      {2, "2 processes", {"100", "101"}, std::nullopt},
      {4, "4 processes", {"100", "101", "102", "more"}, "1 more process"},
      {5, "5 processes", {"100", "101", "102", "more"}, "2 more processes"},
  };
  for (const Case& c : cases) {
    Inputs inputs = drawing(20);
    // The app's watts in the latest reading put it in the list; the frame supplies its processes.
    inputs.history.back().wattsByApp = {{app, 10}};
    inputs.frame->apps = {appWithProcesses(app, c.processes)};
    const UsingEnergyContent card = NowWindowPresentation::energy(inputs);
    ASSERT_FALSE(card.rows.empty());
    const GroupRowContent& row = card.rows[0];
    EXPECT_EQ(row.meta, c.meta) << c.processes;
    std::vector<std::string> ids;
    for (const GroupRowContent::SubRow& sub : row.subRows) {
      ids.push_back(sub.id);
    }
    EXPECT_EQ(ids, c.ids) << c.processes;
    if (c.more) {
      EXPECT_EQ(row.subRows.back().name, *c.more);
      // Processes after the third: 4 W, plus 5 W with five.
      EXPECT_EQ(row.subRows.back().value, c.processes == 4 ? "4.0 W" : "9.0 W");
      EXPECT_EQ(row.subRows[0].name, "proc0");
      EXPECT_EQ(row.subRows[0].value, "1.0 W");
    }
  }

  // On battery with a capacity the lines are percent per hour, like the rows.
  Inputs battery = drawing(20, onBattery(), capacity(50));
  battery.history.back().wattsByApp = {{app, 10}};
  battery.frame->apps = {appWithProcesses(app, 2)};
  const UsingEnergyContent card = NowWindowPresentation::energy(battery);
  EXPECT_EQ(card.unitChip, "% of battery per hour \u00B7 last 5 min \u00B7 est.");
  // The value is compared with the inputs' own rate format for 1 W, so only the unit text is tied
  // to a literal.
  EXPECT_EQ(card.rows[0].subRows[0].value, battery.rateFormat().valueText(1));
  EXPECT_NE(card.rows[0].subRows[0].value.find("%/h"), std::string::npos);

  // A row that kept its own line under the name keeps it.
  const ProcessGroup device = ProcessGroup::forDevice(SimulatorDevice{"UDID-1", "iPhone 17", std::nullopt, "iOS 26.0"});
  Inputs simulator = drawing(20);
  simulator.history.back().wattsByApp = {{device, 10}};
  simulator.frame->apps = {appWithProcesses(device, 3)};
  const GroupRowContent simulatorRow = NowWindowPresentation::energy(simulator).rows.at(0);
  EXPECT_NE(simulatorRow.meta, "3 processes");
  EXPECT_EQ(simulatorRow.subRows.size(), 3u);
}

// The names and values of a row's process lines.
std::vector<std::pair<std::string, std::string>> linesOf(const GroupRowContent& row) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const GroupRowContent::SubRow& sub : row.subRows) {
    lines.emplace_back(sub.name, sub.value);
  }
  return lines;
}

TEST(NowWindowPresentationTest, LiveCardLinesAddUpToTheAppsFigure) {
  const ProcessGroup app = userApp("bash");
  using Lines = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    // The app's figure in the frame: watts, or CPU percent without energy.
    double figure;
    // Its listed processes' figures.
    std::vector<double> processes;
    // How many processes the frame saw start or end. A count above 0 gives the at-least wording of
    // the rest line; 0 gives the wording without a number.
    int64_t startedOrEnded;
    // When energy is not measured, the list and its lines show CPU percent instead of watts.
    bool energyMeasured;
    bool onBattery;
    std::optional<std::string> meta;
    Lines lines;
  };
  // The rest line is the app's figure less its listed processes, and it appears only if the
  // difference survives the shown rounding. 10 - (2 + 1) = 7 W shows. 3.04 - 3 = 0.04 W rounds to
  // 0.0 and is left out, and a negative difference (2 - 3) is also left out. In %/h, 0.03 W of 50
  // Wh is 0.06 %/h, which rounds to 0.1 and shows. With five processes, 20 - 15 = 5 W goes to the
  // rest line, and the two after the third, 2 + 1, go to the more line. With CPU, 632.6 - 11.3 =
  // 621.3 %.
  const std::vector<Case> cases = {
      {"ended processes, counted", 10, {2, 1}, 3, true, false, "2 processes",
       {{"proc0", "2.0 W"}, {"proc1", "1.0 W"}, {"At least 3 processes started or ended", "7.0 W"}}},
      {"one counted", 5, {2, 1}, 1, true, false, "2 processes",
       {{"proc0", "2.0 W"}, {"proc1", "1.0 W"}, {"At least 1 process started or ended", "2.0 W"}}},
      {"none seen: they came and went between the readings", 5, {2, 1}, 0, true, false, "2 processes",
       {{"proc0", "2.0 W"}, {"proc1", "1.0 W"}, {"Processes that started or ended", "2.0 W"}}},
      {"within rounding", 3.04, {2, 1}, 2, true, false, "2 processes", {{"proc0", "2.0 W"}, {"proc1", "1.0 W"}}},
      {"processes above the app", 2, {2, 1}, 2, true, false, "2 processes", {{"proc0", "2.0 W"}, {"proc1", "1.0 W"}}},
      // 0.03 W of a 50 Wh battery is 0.06 %/h: shown, where 0.03 W would not be.
      {"rounding in the shown unit", 3.03, {2, 1}, 0, true, true, "2 processes",
       {{"proc0", "4.0%/h"}, {"proc1", "2.0%/h"}, {"Processes that started or ended", "0.1%/h"}}},
      {"one process and a rest", 4, {1}, 2, true, false, std::nullopt,
       {{"proc0", "1.0 W"}, {"At least 2 processes started or ended", "3.0 W"}}},
      {"one process, nothing else", 1, {1}, 0, true, false, std::nullopt, {}},
      // Other users' processes are not listed: nothing to add up.
      {"no listed process", 6, {}, 4, true, false, std::nullopt, {}},
      {"five processes and a rest", 20, {5, 4, 3, 2, 1}, 12, true, false, "5 processes",
       {{"proc0", "5.0 W"},
        {"proc1", "4.0 W"},
        {"proc2", "3.0 W"},
        {"2 more processes", "3.0 W"},
        {"At least 12 processes started or ended", "5.0 W"}}},
      {"CPU without energy", 632.6, {9.4, 1.9, 0, 0}, 18, false, false, "4 processes",
       {{"proc0", "9.4%"},
        {"proc1", "1.9%"},
        {"proc2", "0.0%"},
        {"1 more process", "0.0%"},
        {"At least 18 processes started or ended", "621.3%"}}},
      {"CPU within rounding", 11.34, {9.4, 1.9}, 5, false, false, "2 processes",
       {{"proc0", "9.4%"}, {"proc1", "1.9%"}}},
  };
  for (const Case& c : cases) {
    // The battery cases use a 50 Wh capacity, so their lines read in %/h.
    Inputs inputs = c.onBattery ? drawing(20, onBattery(), capacity(50)) : drawing(20);
    // With energy measured the figure goes to the watts slot and CPU is 1.0; otherwise it goes to
    // the CPU slot and the watts are 0. Each process is split the same way.
    LiveApp live{app, c.energyMeasured ? 1.0 : c.figure, c.energyMeasured ? c.figure : 0, 0, 0, {}};
    for (size_t index = 0; index < c.processes.size(); ++index) {
      const double value = c.processes[index];
      live.processes.push_back(LiveProcess{static_cast<int32_t>(100 + index), "proc" + std::to_string(index),
                                           c.energyMeasured ? 0 : value, c.energyMeasured ? value : 0, 0, 0});
    }
    live.startedOrEndedCount = c.startedOrEnded;
    inputs.frame->apps = {live};
    inputs.frame->energyMeasured = c.energyMeasured;
    // The reading's per-app watts carry the same figure, so the row is listed by the number its
    // lines add up to.
    inputs.history.back().wattsByApp = {{app, c.energyMeasured ? c.figure : 0}};
    const UsingEnergyContent card = NowWindowPresentation::energy(inputs);
    ASSERT_FALSE(card.rows.empty()) << c.name;
    const GroupRowContent& row = card.rows[0];
    EXPECT_EQ(row.meta, c.meta) << c.name;
    EXPECT_EQ(linesOf(row), c.lines) << c.name;
    // Every rest line, counted or not, carries the id rest.
    if (!c.lines.empty() && c.lines.back().first.find("started or ended") != std::string::npos) {
      EXPECT_EQ(row.subRows.back().id, "rest") << c.name;
    }
  }
}

TEST(NowWindowPresentationTest, LiveCardTexts) {
  Inputs inputs = drawing(20);
  inputs.history.back().wattsByApp = {{userApp("Safari"), 3}};
  inputs.frame->apps = {LiveApp{userApp("Safari"), 10, 3, 0, 0, {}}};
  const UsingEnergyContent card = NowWindowPresentation::energy(inputs);
  EXPECT_EQ(card.title, "Using energy");
  // Off battery the chip names no unit, only the five-minute window and that the figures are
  // estimates.
  EXPECT_EQ(card.unitChip, "last 5 min \u00B7 est.");
  // rfind from position 0 only matches at the start, so this checks that the footnote begins with
  // that text.
  EXPECT_EQ(card.footnote.rfind("App figures are estimated from CPU energy \u00B7 ", 0), 0u) << card.footnote;
  EXPECT_EQ(card.footnote.find("CPU energy only"), std::string::npos);
}

// The list beside the chart follows the chart's metric: CPU and memory list
// the apps (and their processes) by that figure, largest first.
TEST(NowWindowPresentationTest, TheLiveListFollowsTheChartsMetric) {
  constexpr uint64_t gib = 1024ull * 1024 * 1024;
  Inputs inputs = drawing(20);
  inputs.history.back().wattsByApp = {{userApp("Safari"), 3}, {userApp("Mail"), 1}};
  // The fifth field is memory. The 3 GiB app's processes hold 0.5 + 2.5 GiB and 5 + 35 % CPU,
  // matching its totals, so neither list needs a rest line.
  inputs.frame->apps = {
      LiveApp{userApp("Safari"), 10, 3, 0, gib, {}},
      LiveApp{userApp("Mail"), 40, 1, 0, 3 * gib,
              {LiveProcess{11, "mail-a", 5, 0.5, gib / 2, 0}, LiveProcess{12, "mail-b", 35, 0.5, 5 * gib / 2, 0}}},
  };
  const auto namesAndValues = [](const UsingEnergyContent& card) {
    std::vector<std::string> shown;
    for (const GroupRowContent& row : card.rows) {
      shown.push_back(row.name + " " + row.valueText);
      for (const GroupRowContent::SubRow& sub : row.subRows) shown.push_back("  " + sub.name + " " + sub.value);
    }
    return shown;
  };

  inputs.chartMetric = NowChartMetric::memory;
  const UsingEnergyContent memory = NowWindowPresentation::energy(inputs);
  EXPECT_EQ(memory.title, "Using memory");
  EXPECT_EQ(memory.unitChip, "memory \u00B7 now");
  EXPECT_EQ(memory.footnote, "");
  // Apps and processes are sorted largest first by memory, so the 3 GiB app leads even though the
  // other draws more watts. Binary bytes show as GB: 3 GiB reads 3.0 GB.
  EXPECT_EQ(namesAndValues(memory), (std::vector<std::string>{"Mail 3.0 GB", "  mail-b 2.5 GB", "  mail-a 0.5 GB",
                                                                "Safari 1.0 GB"}));

  inputs.chartMetric = NowChartMetric::cpu;
  const UsingEnergyContent cpu = NowWindowPresentation::energy(inputs);
  EXPECT_EQ(cpu.title, "Using CPU");
  EXPECT_EQ(cpu.unitChip, "% CPU \u00B7 now");
  EXPECT_EQ(cpu.footnote, "");
  // By CPU the 40 % app leads the 10 % one, and within it the 35 % process leads the 5 % one.
  ASSERT_EQ(cpu.rows.size(), 2u);
  EXPECT_EQ(cpu.rows[0].name, "Mail");
  ASSERT_EQ(cpu.rows[0].subRows.size(), 2u);
  EXPECT_EQ(cpu.rows[0].subRows[0].name, "mail-b");
  EXPECT_EQ(cpu.rows[1].name, "Safari");

  // Power, and GPU (which has no figure per app), keep the energy list.
  for (const NowChartMetric metric : {NowChartMetric::power, NowChartMetric::gpu}) {
    // GPU has no figure per app, so, like power, it keeps the energy list's title.
    inputs.chartMetric = metric;
    EXPECT_EQ(NowWindowPresentation::energy(inputs).title, "Using energy") << toString(metric);
  }
}

TEST(NowWindowPresentationTest, SystemProcessesRow) {
  struct Case {
    const char* name;
    double systemCpu;
    std::vector<LiveApp> apps;
    int64_t unreadable;
    std::optional<std::string> cpuText;
  };
  // The row's CPU text is the system CPU less the listed apps' CPU: 30 - 29.7 = 0.3 shows <1%, 30
  // - 25 shows 5%, and 20 - 25 shows 0%. The row comes only while some processes are unreadable
  // and no system app is listed.
  const std::vector<Case> cases = {
      {"below one percent", 30, {LiveApp{userApp("A"), 29.7, 1, 0, 0, {}}}, 3, "<1% CPU"},
      {"five percent", 30, {LiveApp{userApp("A"), 25, 1, 0, 0, {}}}, 3, "5% CPU"},
      {"apps above the system", 20, {LiveApp{userApp("A"), 25, 1, 0, 0, {}}}, 1, "0% CPU"},
      {"nothing unreadable", 30, {LiveApp{userApp("A"), 25, 1, 0, 0, {}}}, 0, std::nullopt},
      {"a system app is listed", 30, {LiveApp{systemApp("kernel_task"), 25, 1, 0, 0, {}}}, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    Inputs inputs = drawing(20);
    inputs.frame->systemCpuPercent = c.systemCpu;
    inputs.frame->apps = c.apps;
    inputs.frame->unreadableProcessCount = c.unreadable;
    const UsingEnergyContent card = NowWindowPresentation::energy(inputs);
    // The system row, when there is one, is the last row of the list.
    const bool hasRow = !card.rows.empty() && card.rows.back().id == "system-processes";
    ASSERT_EQ(hasRow, c.cpuText.has_value()) << c.name;
    if (!hasRow) {
      continue;
    }
    const GroupRowContent& row = card.rows.back();
    EXPECT_EQ(row.name, "System processes");
    EXPECT_EQ(row.symbol, "cpu");
    EXPECT_EQ(row.valueText, "\u2014");
    EXPECT_EQ(row.watts, std::nullopt);
    EXPECT_EQ(row.emphasis, GroupRowContent::Emphasis::rest);
    EXPECT_EQ(row.meta, c.cpuText);
    // The label is built from the case's CPU text, which hasRow confirmed is present.
    EXPECT_EQ(row.accessibilityLabel, "System processes, " + *c.cpuText + "; their power is part of the rest");
    EXPECT_TRUE(row.subRows.empty());
  }

  // A frame older than five minutes: the placeholder stays and the row still comes.
  Inputs stale = drawing(20);
  // The history and the frame are 400 s old, beyond the five-minute window of the live list.
  stale.history = {livePoint(after(-400), 20)};
  stale.frame->date = after(-400);
  stale.frame->unreadableProcessCount = 2;
  const UsingEnergyContent card = NowWindowPresentation::energy(stale);
  EXPECT_TRUE(card.placeholder.has_value());
  ASSERT_EQ(card.rows.size(), 1u);
  EXPECT_EQ(card.rows[0].id, "system-processes");

  // Without a frame there is no such row.
  EXPECT_TRUE(NowWindowPresentation::energy(Inputs{}).rows.empty());
}

NowMoment storedMoment(Date start, Date end) {
  NowMoment moment;
  moment.date = moment.start = start;
  moment.end = end;
  moment.source = NowMoment::Source::stored;
  return moment;
}

TEST(NowWindowPresentationTest, MomentTitles) {
  const TimeZone zone = TimeZone::utc();
  // These inputs carry only the zone and locale that shape the title's clock text.
  Inputs inputs{.timeZone = zone, .locale = "en_US"};
  const Date now = at(1772719200 + 3600);  // 2026-03-05 15:00 UTC
  const Date today = at(1772719200 - 3300);  // 13:05
  const Date earlierDay = at(1772719200 - 86400 + 300);  // 2026-03-04 14:05

  // A moment on the same day as now shows the time alone; one on an earlier day adds the month and
  // day first.
  EXPECT_EQ(NowWindowPresentation::momentEnergy(storedMoment(today, today + std::chrono::seconds(60)), inputs, now).title,
            "Using energy at 13:05");
  EXPECT_EQ(NowWindowPresentation::momentEnergy(storedMoment(earlierDay, earlierDay + std::chrono::seconds(60)),
                                                inputs, now)
                .title,
            "Using energy at Mar 4, 14:05");
  NowMoment stretch = storedMoment(at(1772712000 - 86400), at(1772717400 - 86400));  // 12:00–13:30 the day before
  // A range joins start and end with a dash, and adds the date only when it lies on an earlier
  // day.
  stretch.isRange = true;
  EXPECT_EQ(NowWindowPresentation::momentEnergy(stretch, inputs, now).title,
            "Using energy Mar 4, 12:00\u201313:30");
  stretch.date = stretch.start = at(1772712000);
  stretch.end = at(1772717400);
  EXPECT_EQ(NowWindowPresentation::momentEnergy(stretch, inputs, now).title, "Using energy 12:00\u201313:30");

  // The day is judged in the given zone; the locale orders month and day.
  const TimeZone kolkata = *TimeZone::named("Asia/Kolkata");
  const Date lateEvening = at(1772654400);  // 2026-03-04 20:00 UTC, 01:30 on Mar 5 in Kolkata
  // In that zone both the moment and now fall on the same day, so only the time shows; in UTC the
  // moment lies on the day before.
  EXPECT_EQ(NowWindowPresentation::momentTimeText(lateEvening, now, kolkata, "en_US"), "01:30");
  EXPECT_EQ(NowWindowPresentation::momentTimeText(lateEvening, now, zone, "en_US"), "Mar 4, 20:00");
  // The en_GB locale puts the day before the month.
  EXPECT_EQ(NowWindowPresentation::momentTimeText(earlierDay, now, zone, "en_GB"), "4 Mar, 14:05");
}

TEST(NowWindowPresentationTest, AveragingCaption) {
  struct Case {
    NowMoment::Source source;
    double seconds;
    std::string expected;
  };
  // Live moments count 2 s more than their span: 0 s reads 2-s, 58 s reads 1-min and 298 s reads
  // 5-min. Stored spans count as they are, with at least 1 s: 59.4 s reads 59-s and 7200 s stays
  // in minutes as 120-min.
  const std::vector<Case> cases = {
      {NowMoment::Source::live, 298, "5-min average"},  {NowMoment::Source::live, 0, "2-s average"},
      {NowMoment::Source::live, 60, "62-s average"},    {NowMoment::Source::live, 58, "1-min average"},
      {NowMoment::Source::stored, 60, "1-min average"}, {NowMoment::Source::stored, 90, "2-min average"},
      {NowMoment::Source::stored, 0, "1-s average"},    {NowMoment::Source::stored, 59.4, "59-s average"},
      {NowMoment::Source::stored, 7200, "120-min average"},
  };
  for (const Case& c : cases) {
    NowMoment moment = storedMoment(after(0), after(c.seconds));
    moment.source = c.source;
    EXPECT_EQ(NowWindowPresentation::averagingCaption(moment), c.expected) << c.seconds;
  }
}

TEST(NowWindowPresentationTest, MomentCard) {
  const ProcessGroup xcode = userApp("Xcode", "com.apple.dt.Xcode");
  NowMoment moment = storedMoment(after(-600), after(-540));
  moment.wattsByApp = {{xcode, 6}, {userApp("Mail"), 1}};
  moment.macWatts = 12;
  std::vector<ProcessWatts> five;
  for (int index = 0; index < 5; ++index) {
    // Process i of five draws 2 - 0.25 i W: 2, 1.75, 1.5, 1.25 and 1.0, together 7.5 W.
    five.push_back(ProcessWatts{"p" + std::to_string(index), 2.0 - 0.25 * index});
  }
  // Recorded processes are keyed by the app's name, the same key that processCounts uses below.
  moment.processes = {{"Xcode", five}};
  Inputs inputs{.now = after(0)};

  struct Case {
    int64_t counted;
    size_t listed;
    std::optional<std::string> meta;
    std::vector<std::string> names;
    // The app's watts; the five processes hold 7.5 W.
    double xcodeWatts = 6;
  };
  const std::string rest = "Processes not recorded one by one";
  // A counted number above 1 gives the meta, and a count of 0 falls back to the number listed.
  // When the count exceeds the five listed, the fourth line is Other processes; otherwise it says
  // how many more were listed. The app's watts beyond its listed processes close the list with a
  // rest line, except where the difference rounds away: 2.04 - 2 and 7.54 - 7.5.
  const std::vector<Case> cases = {
      {10, 5, "10 processes", {"p0", "p1", "p2", "Other processes"}},
      {5, 5, "5 processes", {"p0", "p1", "p2", "2 more processes"}},
      {0, 4, "4 processes", {"p0", "p1", "p2", "1 more process"}},
      // The app's watts beyond its recorded processes close the lines.
      {7, 1, "7 processes", {"p0", rest}},
      {1, 1, std::nullopt, {"p0", rest}},
      {10, 5, "10 processes", {"p0", "p1", "p2", "Other processes", rest}, 8},
      {1, 1, std::nullopt, {}, 2.04},
      {5, 5, "5 processes", {"p0", "p1", "p2", "2 more processes"}, 7.54},
  };
  for (const Case& c : cases) {
    NowMoment picked = moment;
    picked.wattsByApp[xcode] = c.xcodeWatts;
    // Keeps the first listed processes of the five, so the lines can be checked against a shorter
    // record.
    picked.processes["Xcode"].resize(c.listed);
    picked.processCounts = {{"Xcode", c.counted}};
    const UsingEnergyContent card = NowWindowPresentation::momentEnergy(picked, inputs, after(0));
    const GroupRowContent& row = card.rows.at(0);
    EXPECT_EQ(row.id, "app:" + xcode.key());
    EXPECT_EQ(row.meta, c.meta) << c.counted;
    std::vector<std::string> names;
    for (const GroupRowContent::SubRow& sub : row.subRows) {
      names.push_back(sub.name);
    }
    EXPECT_EQ(names, c.names) << c.counted;
    if (c.listed == 5) {
      // Sub-row ids are the indices of the recorded processes, and more marks the line that sums
      // those after the third.
      EXPECT_EQ(row.subRows[0].id, "0");
      EXPECT_EQ(row.subRows[2].id, "2");
      EXPECT_EQ(row.subRows[3].id, "more");
      EXPECT_EQ(row.subRows[3].value, "2.2 W");  // 1.25 + 1.0
    }
    if (!names.empty() && names.back() == rest) {
      EXPECT_EQ(row.subRows.back().id, "rest");
      // 6 W less p0's 2 W; 8 W less the five's 7.5 W.
      EXPECT_EQ(row.subRows.back().value, c.listed == 1 ? "4.0 W" : "0.5 W");
    }
    // The second app has no recorded processes, so its row has no lines.
    EXPECT_TRUE(card.rows.at(1).subRows.empty());
    // The row of a picked moment carries no chip and no sparkline.
    EXPECT_EQ(row.chip, std::nullopt);
    EXPECT_TRUE(row.sparkline.empty());
  }

  const UsingEnergyContent card = NowWindowPresentation::momentEnergy(moment, inputs, after(0));
  // Without a battery capacity, the chip names only the averaging span and that the figures are
  // estimates.
  EXPECT_EQ(card.unitChip, "1-min average \u00B7 est.");
  EXPECT_EQ(card.placeholder, std::nullopt);
  EXPECT_EQ(card.footnote.rfind("App figures are estimated from CPU energy", 0), 0u) << card.footnote;

  // With a battery capacity the chip names the unit.
  Inputs battery = drawing(10, onBattery(), capacity(50));
  EXPECT_EQ(NowWindowPresentation::momentEnergy(moment, battery, after(0)).unitChip,
            "%/h \u00B7 1-min average \u00B7 est.");

  NowMoment failed = moment;
  // A moment that carries a message is shown as a placeholder built from that message, with no
  // rows.
  failed.message = "The database is busy.";
  const UsingEnergyContent failedCard = NowWindowPresentation::momentEnergy(failed, inputs, after(0));
  EXPECT_TRUE(failedCard.rows.empty());
  EXPECT_EQ(failedCard.placeholder, "Cannot read that moment. The database is busy.");

  // A moment with no apps and no message gets the nothing-recorded placeholder.
  const UsingEnergyContent nothing =
      NowWindowPresentation::momentEnergy(storedMoment(after(-600), after(-540)), inputs, after(0));
  EXPECT_TRUE(nothing.rows.empty());
  EXPECT_EQ(nothing.placeholder, "Nothing was recorded at that moment.");
}

}  // namespace now_window_presentation_test
