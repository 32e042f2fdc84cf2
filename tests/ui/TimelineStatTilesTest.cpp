/*
 * Tests how TimelinePresentation builds the timeline's stat tiles. statTiles turns a day's data,
 * the latest live frame, the power sources, a clock reading, an optional forecast, optional
 * background power and a gauge maximum into an ordered list of tiles. The tests also cover
 * daySleepValue, asleepValue, hasBattery and chartsCpu. Each test copies a fixture day, edits a
 * few report fields or points, and checks one tile's value, unit, chip, gauge and warning flag.
 * tileOf is the shared path: it builds every tile with noon as now and returns the one with the
 * requested id. Table-driven cases pass their name into each failure message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/TimelineFixtures.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/features/timeline/TimelineStatTiles.h"

namespace timeline_stat_tiles_test {

using namespace TimelineFixtures;

// The placeholder a tile shows when it has no value. Several cases below expect an empty unit
// alongside it.
constexpr std::string_view missing = "\u2014";

// The tile of that id among those built for the data.
StatTileContent tileOf(const std::string& id, const DayTimelineData& data, const std::optional<LiveFrame>& latest = {},
                       std::optional<double> forecastWatts = {}, std::optional<double> background = {},
                       double maximum = 20) {
  // The endsNow flag comes from the data, so setting data.endsNow to false makes a test read
  // recorded values instead of the live frame. The power sources come from the same latest frame,
  // so a frame without a battery also yields sources without one.
  const std::vector<StatTileContent> tiles =
      TimelinePresentation::statTiles(data, data.endsNow, latest, PowerPresence::ofLatest(latest), noon,
                                      forecastWatts, background, maximum);
  for (const StatTileContent& tile : tiles) {
    if (tile.id == id) {
      return tile;
    }
  }
  // ADD_FAILURE records the failure but lets the test go on. The default tile returned here then
  // fails the caller's own expectations as well.
  ADD_FAILURE() << "no tile " << id;
  return {};
}

// With no live frame and empty sources, the default fixture produces the power form of the tiles,
// and a battery tile is still included.
TEST(TimelineStatTilesTest, FourTilesInTheirOrderWithSymbolsAndLabels) {
  const std::vector<StatTileContent> tiles =
      TimelinePresentation::statTiles(today(), true, std::nullopt, PowerSources{}, noon, std::nullopt, std::nullopt, 5);
  // ASSERT stops the test here, so the loop below never indexes past the end of either vector.
  ASSERT_EQ(tiles.size(), 4u);
  const std::vector<std::vector<std::string>> expected{{"power", "bolt", "Power"},
                                                       {"battery", "battery.75percent", "Battery"},
                                                       {"background", "waveform.path.ecg", "Background"},
                                                       {"sleep", "moon", "Sleep"}};
  for (size_t index = 0; index < tiles.size(); ++index) {
    EXPECT_EQ(tiles[index].id, expected[index][0]);
    EXPECT_EQ(tiles[index].symbol, expected[index][1]);
    EXPECT_EQ(tiles[index].label, expected[index][2]);
  }
}

TEST(TimelineStatTilesTest, PowerTileShowsTheAverageAndWarnsAboveTheFastDrainThreshold) {
  // change edits only the report. A nullopt chip or gauge means the tile must have none. The gauge
  // is the value divided by tileOf's default maximum of 20.
  struct Case {
    const char* name;
    std::function<void(UsageReport&)> change;
    std::string value;
    std::string unit;
    std::optional<ChipContent> chip;
    std::optional<double> gauge;
    bool warns;
  };
  const ChipContent fast{"Draining fast", ChipTone::severity};
  const ChipContent onPower{"On power", ChipTone::neutral};
  // Worked cases follow. 15 W over 20 W gives a gauge of 0.75 with no warning, while 15.1 W warns,
  // so the threshold test is strict. The on-battery discharge of 16 W stands in when no system
  // power is given, giving a gauge of 0.8. The value comes from the whole-day average, but the
  // warning comes from the on-battery average, here 30 W. A 45 W average gives a gauge held at
  // 1.0, not 2.25. Below 60 s on battery the chip reads "On power".
  const std::vector<Case> cases{
      {"no average", [](UsageReport&) {}, std::string(missing), "", ChipContent{"Not measured", ChipTone::neutral},
       std::nullopt, false},
      {"exactly the threshold on battery",
       [](UsageReport& r) {
         r.averageSystemWattsOnBattery = 15;
         r.onBatterySeconds = 3600;
       },
       "15.0", "W avg", std::nullopt, 0.75, false},
      {"above the threshold on battery",
       [](UsageReport& r) {
         r.averageSystemWattsOnBattery = 15.1;
         r.onBatterySeconds = 3600;
       },
       "15.1", "W avg", fast, 15.1 / 20, true},
      {"the discharge when no system power",
       [](UsageReport& r) {
         r.averageDischargeWattsOnBattery = 16;
         r.onBatterySeconds = 3600;
       },
       "16.0", "W avg", fast, 0.8, true},
      {"59 s on battery",
       [](UsageReport& r) {
         r.averageSystemWatts = 8;
         r.onBatterySeconds = 59;
       },
       "8.0", "W avg", onPower, 0.4, false},
      {"60 s on battery",
       [](UsageReport& r) {
         r.averageSystemWatts = 8;
         r.onBatterySeconds = 60;
       },
       "8.0", "W avg", std::nullopt, 0.4, false},
      {"the whole average before the on-battery one",
       [](UsageReport& r) {
         r.averageSystemWatts = 4;
         r.averageSystemWattsOnBattery = 30;
         r.onBatterySeconds = 600;
       },
       "4.0", "W avg", fast, 0.2, true},
      {"a gauge of at most 1", [](UsageReport& r) { r.averageSystemWatts = 45; }, "45.0", "W avg", onPower, 1.0,
       false},
      {"a negative average shown as 0", [](UsageReport& r) { r.averageSystemWatts = -2; }, "0.0", "W avg", onPower,
       -0.1, false},
  };
  // Each case starts from a fresh fixture, so one case's edits never leak into the next.
  for (const Case& c : cases) {
    DayTimelineData data = today();
    c.change(data.report);
    const StatTileContent tile = tileOf("power", data);
    EXPECT_EQ(tile.value, c.value) << c.name;
    EXPECT_EQ(tile.unit, c.unit) << c.name;
    EXPECT_EQ(tile.chip, c.chip) << c.name;
    // The gauge is checked for presence first, then compared with EXPECT_DOUBLE_EQ, because values
    // such as 15.1 / 20 need not match exactly.
    EXPECT_EQ(tile.gauge.has_value(), c.gauge.has_value()) << c.name;
    if (tile.gauge && c.gauge) {
      EXPECT_DOUBLE_EQ(*tile.gauge, *c.gauge) << c.name;
    }
    EXPECT_EQ(tile.gaugeWarns, c.warns) << c.name;
  }
}

TEST(TimelineStatTilesTest, BatteryTileReadsTheLiveBatteryWhileTheDataEndsNow) {
  DayTimelineData data = today();
  data.report.batteryPercentAtStart = 80;
  data.report.batteryPercentAtEnd = 52;

  // The live reading of 47.6 % is rounded to "48" for display, while the gauge keeps the unrounded
  // fraction, 0.476.
  StatTileContent tile = tileOf("battery", data, liveFrame(battery(47.6, false)));
  EXPECT_EQ(tile.value, "48");
  EXPECT_EQ(tile.unit, "%");
  EXPECT_DOUBLE_EQ(tile.gauge.value_or(0), 0.476);
  EXPECT_EQ(tile.chip, (ChipContent{"On power", ChipTone::neutral}));
  EXPECT_FALSE(tile.gaugeWarns);
  // Passing true as the third battery argument changes the chip from "On power" to "Charging".
  EXPECT_EQ(tileOf("battery", data, liveFrame(battery(60, false, true))).chip,
            (ChipContent{"Charging", ChipTone::neutral}));

  // A past window, or a live frame without a battery, shows what was recorded.
  for (const std::optional<LiveFrame>& latest : {std::optional(liveFrame(std::nullopt)), std::optional<LiveFrame>()}) {
    tile = tileOf("battery", data, latest);
    EXPECT_EQ(tile.value, "52");
    EXPECT_DOUBLE_EQ(tile.gauge.value_or(0), 0.52);
    EXPECT_EQ(tile.chip, (ChipContent{"80% \u2192 52%", ChipTone::neutral}));
  }
  // Once the data no longer ends now, the live frame is ignored even when it has a battery, and
  // the recorded end value is shown.
  data.endsNow = false;
  EXPECT_EQ(tileOf("battery", data, liveFrame(battery(47.6, false))).value, "52");

  // Without a start percentage, the start-to-end chip cannot be formed, so the tile has no chip.
  data.report.batteryPercentAtStart.reset();
  tile = tileOf("battery", data);
  EXPECT_EQ(tile.value, "52");
  EXPECT_EQ(tile.chip, std::nullopt);
  // Without an end percentage, the tile falls back to the placeholder, an empty unit and no gauge.
  data.report.batteryPercentAtEnd.reset();
  tile = tileOf("battery", data);
  EXPECT_EQ(tile.value, missing);
  EXPECT_EQ(tile.unit, "");
  EXPECT_EQ(tile.gauge, std::nullopt);
}

TEST(TimelineStatTilesTest, TheBatteryTileIsLeftOutWhereTheMachineHasNone) {
  struct Case {
    const char* name;
    std::optional<LiveFrame> latest;
    bool endsNow;
    bool pointCharge;
    // The Battery tile's value and chip; no tile when absent.
    std::optional<std::pair<std::string, std::optional<ChipContent>>> battery;
  };
  const std::vector<Case> cases{
      {"before the first live reading", std::nullopt, true, false, std::pair{std::string(missing), std::nullopt}},
      {"a live reading without a battery", liveFrame(std::nullopt), true, false, std::nullopt},
      {"an earlier day on that machine", liveFrame(std::nullopt), false, false, std::nullopt},
      {"a charge recorded in the window", liveFrame(std::nullopt), true, true,
       std::pair{std::string(missing), std::nullopt}},
      {"a live battery", liveFrame(battery(64, false)), true, false,
       std::pair{std::string("64"), std::optional(ChipContent{"On power", ChipTone::neutral})}},
  };
  // Every case runs in both chart forms. A point with CPU percent but no system watts selects the
  // CPU form. Adding 9 W of system power selects the power form.
  for (const bool cpu : {true, false}) {
    for (const Case& c : cases) {
      DayTimelineData data = today();
      data.endsNow = c.endsNow;
      TimelinePoint point;
      point.start = noon - 1h;
      point.end = noon;
      point.cpuPercent = 120;
      if (!cpu) {
        point.systemWatts = 9;
      }
      if (c.pointCharge) {
        point.batteryPercent = 70;
      }
      data.points = {point};
      const std::string form = cpu ? ", CPU" : ", power";
      const PowerSources sources = PowerPresence::ofLatest(c.latest);
      // This assertion confirms that the point setup selected the intended form before any tile
      // list is compared.
      ASSERT_EQ(TimelinePresentation::chartsCpu(data, sources), cpu);
      EXPECT_EQ(TimelinePresentation::hasBattery(data, sources), c.battery.has_value()) << c.name;
      const std::vector<StatTileContent> tiles =
          TimelinePresentation::statTiles(data, c.endsNow, c.latest, sources, noon, std::nullopt, std::nullopt, 20);
      std::vector<std::string> ids;
      for (const StatTileContent& tile : tiles) {
        ids.push_back(tile.id);
      }
      // The CPU form replaces the background tile with a cpu tile placed first. The battery tile,
      // when present, always goes second.
      std::vector<std::string> expected =
          cpu ? std::vector<std::string>{"cpu", "power", "sleep"} : std::vector<std::string>{"power", "background", "sleep"};
      if (c.battery) {
        expected.insert(expected.begin() + 1, "battery");
        EXPECT_EQ(tiles[1].value, c.battery->first) << c.name << form;
        EXPECT_EQ(tiles[1].chip, c.battery->second) << c.name << form;
      }
      EXPECT_EQ(ids, expected) << c.name << form;
    }
  }
}

TEST(TimelineStatTilesTest, BatteryTileOnBatteryShowsTheTimeLeft) {
  struct Case {
    const char* name;
    std::optional<double> forecast;
    std::optional<double> reportAverage;
    std::optional<PowerTelemetry> telemetry;
    double discharge;
    std::optional<std::string> chip;
  };
  // Both telemetry variants hold 55 Wh remaining, and the time left is that energy divided by the
  // chosen draw. withSystem also carries 27.5 W of system power.
  PowerTelemetry remaining;
  remaining.remainingWattHours = 55;
  PowerTelemetry withSystem = remaining;
  withSystem.systemWatts = 27.5;
  // The draw is chosen in this order: forecast, then the report's average, then telemetry system
  // power, then the live discharge. For example, 55 Wh / 14.2 W is about 232 minutes and is shown
  // as 3h 50m. 55 / 11 gives 5h, 55 / 27.5 gives 2h and 55 / 5.5 gives 10h. A draw of zero gives
  // no chip.
  const std::vector<Case> cases{
      {"the forecast", 14.2, 5, remaining, 3, "\u2248" "3h 50m left"},
      {"the report's average without a forecast", std::nullopt, 11, withSystem, 3, "\u2248" "5h left"},
      {"the telemetry's system power next", std::nullopt, std::nullopt, withSystem, 3, "\u2248" "2h left"},
      {"the live discharge last", std::nullopt, std::nullopt, remaining, 5.5, "\u2248" "10h left"},
      {"no draw at all", std::nullopt, std::nullopt, remaining, 0, std::nullopt},
      {"no telemetry, forecast or average and no discharge", std::nullopt, std::nullopt, std::nullopt, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    data.report.averageSystemWatts = c.reportAverage;
    LiveFrame frame = liveFrame(battery(70, true, false, c.discharge));
    frame.telemetry = c.telemetry;
    const StatTileContent tile = tileOf("battery", data, frame, c.forecast);
    EXPECT_EQ(tile.value, "70") << c.name;
    EXPECT_EQ(tile.chip, c.chip ? std::optional(ChipContent{*c.chip, ChipTone::neutral}) : std::nullopt) << c.name;
  }
}

TEST(TimelineStatTilesTest, BackgroundTileWarnsAboveSixWattsOnlyAfterAMinuteOnBattery) {
  struct Case {
    const char* name;
    std::optional<double> background;
    double onBatterySeconds;
    std::string value;
    bool warns;
  };
  // A warning needs more than 6 W and at least 60 s on battery. Exactly 6 W never warns, and 6.5 W
  // warns only at 60 s or more. The warning chip appears only when the gauge warns.
  const std::vector<Case> cases{
      {"no background", std::nullopt, 3600, std::string(missing), false},
      {"exactly 6 W", 6, 3600, "6.0", false},
      {"6.5 W with 30 s on battery", 6.5, 30, "6.5", false},
      {"6.5 W with 60 s on battery", 6.5, 60, "6.5", true},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    data.report.onBatterySeconds = c.onBatterySeconds;
    // tileOf is given a maximum of 10 here, so the expected gauge is the background watts divided
    // by 10.
    const StatTileContent tile = tileOf("background", data, std::nullopt, std::nullopt, c.background, 10);
    EXPECT_EQ(tile.value, c.value) << c.name;
    EXPECT_EQ(tile.unit, c.background ? "W" : "") << c.name;
    EXPECT_EQ(tile.gauge, c.background ? std::optional(*c.background / 10) : std::nullopt) << c.name;
    EXPECT_EQ(tile.gaugeWarns, c.warns) << c.name;
    EXPECT_EQ(tile.chip, c.warns ? std::optional(ChipContent{"Above 6.0 W", ChipTone::severity}) : std::nullopt)
        << c.name;
  }
}

TEST(TimelineStatTilesTest, SleepTileNamesTheLongestSystemBlockerOfAnHourOrMore) {
  const auto blocker = [](std::string name, std::string kind, double held) {
    SleepBlockerTotal total;
    total.name = std::move(name);
    total.kind = std::move(kind);
    total.heldSeconds = held;
    return total;
  };
  struct Case {
    const char* name;
    std::vector<SleepBlockerTotal> blockers;
    std::optional<std::string> chip;
  };
  // Only blockers of kind "system" held for at least 3600 s are named. On a tie the first one
  // listed wins. A display blocker is skipped even when held long. A newline in a name is replaced
  // by a visible return symbol between no-break spaces.
  const std::vector<Case> cases{
      {"two equally long", {blocker("caffeinate", "system", 5400), blocker("backupd", "system", 5400)},
       "Blocked by caffeinate"},
      {"the longest", {blocker("caffeinate", "system", 3600), blocker("backupd", "system", 5400)},
       "Blocked by backupd"},
      {"just under an hour", {blocker("caffeinate", "system", 3599)}, std::nullopt},
      {"a display blocker", {blocker("Video\nPlayer", "display", 9000)}, std::nullopt},
      {"a name made safe", {blocker("Evil\nName", "system", 9000)}, "Blocked by Evil\u00A0\u23CE\u00A0Name"},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    data.report.sleep = SleepSummary{};
    data.report.sleep->sleepBlockers = c.blockers;
    const StatTileContent tile = tileOf("sleep", data);
    EXPECT_EQ(tile.chip, c.chip ? std::optional(ChipContent{*c.chip, ChipTone::severity}) : std::nullopt) << c.name;
    EXPECT_EQ(tile.gauge, std::nullopt) << c.name;
    EXPECT_FALSE(tile.gaugeWarns) << c.name;
  }
  // The unmodified fixture's sleep data gives no chip.
  EXPECT_EQ(tileOf("sleep", today()).chip, std::nullopt);
}

TEST(TimelineStatTilesTest, DaySleepValueCountsHoursAwakeWhileTheDayEndsNow) {
  DayTimelineData data = today();
  // Each point starts at the given time and lasts five minutes. Only points with at least 60 s
  // asleep count as sleep.
  data.points = {point(midnight + 1h, 5min), point(midnight + 2h, 5min), point(midnight + 3h, 5min)};
  // No point slept a minute: awake since midnight, 12 h before now.
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, true, noon), (StatTileValue{"12+", "h awake"}));
  // Hours are counted down to whole hours: one second short of noon gives 11, not 12. When now
  // falls before midnight, the count is held at 0.
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, true, noon - 1s), (StatTileValue{"11+", "h awake"}));
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, true, midnight - 1h), (StatTileValue{"0+", "h awake"}));

  data.points[1].asleepSeconds = 60;
  data.points[2].asleepSeconds = 59;
  // The point at two o'clock counts as sleep with 60 s asleep, while 59 s does not. The count
  // therefore runs from that point's start: noon minus two hours gives "10", with no "+".
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, true, noon), (StatTileValue{"10", "h awake"}));
  EXPECT_EQ(tileOf("sleep", data).value, "10");

  // A past day counts the hours asleep.
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, false, noon), (StatTileValue{std::string(missing), ""}));
  data.report.sleep = SleepSummary{};
  data.report.sleep->asleepSeconds = 5.6 * 3600;
  EXPECT_EQ(TimelinePresentation::daySleepValue(data, false, noon), (StatTileValue{"6", "h asleep"}));
}

TEST(TimelineStatTilesTest, HoursAwakeCountFromTheLaterOfTheLastSleepAndTheBoot) {
  struct Case {
    const char* name;
    std::optional<Date> boot;
    std::optional<Date> slept;
    std::string value;
  };
  const std::vector<Case> cases{
      // Booted half an hour ago with nothing asleep today: 0 h, no "+".
      {"booted minutes ago", noon - 30min, std::nullopt, "0"},
      {"booted this morning", midnight + 3h + 20min, std::nullopt, "8"},
      // A sleep after the boot counts from the sleep.
      {"slept after the boot", midnight + 1h, midnight + 4h, "8"},
      // A boot after the last sleep counts from the boot.
      {"booted after a sleep", midnight + 6h, midnight + 4h, "6"},
      // Booted before the day: only "since midnight, and longer" is known.
      {"booted yesterday", midnight - 5h, std::nullopt, "12+"},
      {"boot unknown", std::nullopt, std::nullopt, "12+"},
      // A boot later than now (a clock set back) counts nothing.
      {"boot after now", noon + 1h, std::nullopt, "0"},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    // When a case has a sleep time, the first point is moved to that start and given 120 s asleep,
    // so it counts as the last sleep.
    data.points = {point(midnight + 4h, 5min), point(midnight + 5h, 5min)};
    if (c.slept) {
      data.points[0].start = *c.slept;
      data.points[0].asleepSeconds = 120;
    }
    data.bootTime = c.boot;
    // Example: a boot at 03:20 leaves 8 h 40 min before noon, which is counted down to "8".
    EXPECT_EQ(TimelinePresentation::daySleepValue(data, true, noon), (StatTileValue{c.value, "h awake"})) << c.name;
  }
}

TEST(TimelineStatTilesTest, AsleepValueOfASpanIsInMinutesUnderTwoHours) {
  struct Case {
    std::optional<double> asleep;
    StatTileValue value;
  };
  // Spans under 7200 s asleep are shown in minutes, rounded. 7199 s is about 119.98 min and shows
  // as "120". At 7200 s the unit switches to hours.
  const std::vector<Case> cases{
      {std::nullopt, {std::string(missing), ""}},
      {0, {"0", "min asleep"}},
      {90 * 60, {"90", "min asleep"}},
      {7199, {"120", "min asleep"}},
      {7200, {"2", "h asleep"}},
  };
  for (const Case& c : cases) {
    // sixHours(true) supplies a short span of data. The sleep tile must then show the same value
    // as asleepValue.
    DayTimelineData data = sixHours(true);
    if (c.asleep) {
      data.report.sleep = SleepSummary{};
      data.report.sleep->asleepSeconds = *c.asleep;
    }
    EXPECT_EQ(TimelinePresentation::asleepValue(data.report), c.value) << c.asleep.value_or(-1);
    EXPECT_EQ(tileOf("sleep", data).value, c.value.value) << c.asleep.value_or(-1);
  }
}

}  // namespace timeline_stat_tiles_test
