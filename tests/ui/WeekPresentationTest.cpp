/*
 * Tests WeekPresentation, which turns a WeekData, a list of findings with their states, and at
 * times the machine's power sources, into a WeekContent of tiles, day bars, chart title and
 * caption, notes and regression items. Helpers build weeks from one list of day energies in
 * joules, or of CPU hours for weeks without measured energy, starting at a fixed UTC Monday. The
 * tests cover the comparison chips' percentages, rounding and tone, and which days count toward
 * each week's totals. They also cover how bars are scaled, when the CPU form replaces the energy
 * form, when the battery tile appears, and which findings come back as regressions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/text/SymbolNames.h"
#include "ui/features/week/WeekPresentation.h"

namespace week_presentation_test {

// Joules in a watt-hour; day energies are written as multiples of it so the tiles show whole
// watt-hours.
constexpr double wattHour = 3600;
// The chips write a fall with U+2212, not an ASCII hyphen, so expected texts must use the same
// sign.
const std::string minus = "\u2212";

// Monday 9 November 2026, 00:00 UTC.
const Date monday = LocalCalendar::dateFromWholeSeconds(1794182400);

// A week of days with these energies (none: nothing recorded) and one hour on
// battery each.
std::vector<WeekDayData> days(Date start, const std::vector<std::optional<double>>& joules) {
  std::vector<WeekDayData> result;
  for (size_t i = 0; i < joules.size(); ++i) {
    // A day with an energy is recorded with one hour on battery; a day without one is unrecorded
    // with 0 s.
    result.push_back(WeekDayData{LocalCalendar::addingDays(start, static_cast<int64_t>(i), TimeZone::utc()), joules[i],
                                 joules[i] ? 3600.0 : 0.0, joules[i].has_value()});
  }
  return result;
}

WeekData week(const std::vector<std::optional<double>>& thisWeek, const std::vector<std::optional<double>>& lastWeek,
              int daysElapsed) {
  WeekData data;
  // Both weeks are anchored at the fixed Monday and the Monday before; daysElapsed is passed on
  // unchecked so tests can give values outside one to seven.
  data.start = monday;
  data.thisWeek = days(monday, thisWeek);
  data.lastWeek = days(LocalCalendar::addingDays(monday, -7, TimeZone::utc()), lastWeek);
  data.daysElapsed = daysElapsed;
  return data;
}

// Seven days: the first ones given, the rest not begun or not recorded.
std::vector<std::optional<double>> padded(std::vector<std::optional<double>> joules) {
  // Missing days become nullopt, unrecorded; a longer list would be cut to seven.
  joules.resize(7);
  return joules;
}

// A week recorded without energy: the days given (none: nothing recorded)
// with that many hours of the user's apps' CPU and no battery.
WeekData cpuWeek(const std::vector<std::optional<double>>& thisWeek, const std::vector<std::optional<double>>& lastWeek,
                 int daysElapsed) {
  // Starting from two empty weeks leaves every energy unset, which is what puts the week in the
  // CPU form.
  WeekData data = week(padded({}), padded({}), daysElapsed);
  const auto fill = [](std::vector<WeekDayData>& days, const std::vector<std::optional<double>>& hours) {
    // min keeps the fill inside the seven days even if more hours are given.
    for (size_t i = 0; i < std::min(days.size(), hours.size()); ++i) {
      days[i].recorded = hours[i].has_value();
      if (hours[i]) {
        // Hours become seconds: 1.5 gives 5400.
        days[i].appCpuSeconds = *hours[i] * 3600;
      }
    }
  };
  fill(data.thisWeek, thisWeek);
  fill(data.lastWeek, lastWeek);
  return data;
}

// A live reading with or without a battery.
LiveFrame frame(bool battery) {
  LiveFrame result;
  result.date = monday;
  // With a battery the frame carries a BatteryState; without one the field stays unset, which the
  // power presence reads as no battery.
  if (battery) {
    result.battery = BatteryState{80, false, true, 0};
  }
  return result;
}

TEST(WeekPresentationTest, ComparisonChips) {
  struct Case {
    const char* name;
    std::optional<double> current;
    std::optional<double> previous;
    bool higherIsWorse;
    std::optional<ChipContent> chip;
  };
  // Change is (current − previous) / previous, rounded to a whole percent. Within 5% either way
  // shows "Same", while exactly 5% shows "+5%". A rise over 20% is severity only when higher is
  // worse, and exactly 20% stays neutral. A previous 0 gives "New this week" unless both are 0,
  // and a missing figure gives no chip. For example 10.125 against 8 is +26.5625%, shown +27% and
  // severity.
  const std::vector<Case> cases{
      {"a fall", 3, 10, true, ChipContent{minus + "70% vs last week", ChipTone::neutral}},
      {"a rise above a fifth", 13, 10, true, ChipContent{"+30% vs last week", ChipTone::severity}},
      {"a rise of exactly a fifth", 12, 10, true, ChipContent{"+20% vs last week", ChipTone::neutral}},
      {"a small rise", 11.5, 10, true, ChipContent{"+15% vs last week", ChipTone::neutral}},
      {"within five percent", 10.4, 10, true, ChipContent{"Same as last week", ChipTone::neutral}},
      {"a fall within five percent", 9.6, 10, true, ChipContent{"Same as last week", ChipTone::neutral}},
      {"exactly five percent", 10.5, 10, true, ChipContent{"+5% vs last week", ChipTone::neutral}},
      {"half a percent rounds away from zero", 10.125, 8, true, ChipContent{"+27% vs last week", ChipTone::severity}},
      {"a half rounds up", 1.125, 1, false, ChipContent{"+13% vs last week", ChipTone::neutral}},
      {"higher is not worse", 3, 1, false, ChipContent{"+200% vs last week", ChipTone::neutral}},
      {"no previous figure", 3, std::nullopt, true, std::nullopt},
      {"no current figure", std::nullopt, 3, true, std::nullopt},
      {"nothing last week", 3, 0, true, ChipContent{"New this week", ChipTone::neutral}},
      {"nothing in either week", 0, 0, true, std::nullopt},
      {"a fall to nothing", 0, 4, true, ChipContent{minus + "100% vs last week", ChipTone::neutral}},
  };
  for (const Case& c : cases) {
    // The case name in the failure message tells which row broke.
    EXPECT_EQ(WeekPresentation::comparison(c.current, c.previous, c.higherIsWorse), c.chip) << c.name;
  }
}

TEST(WeekPresentationTest, EnergyTileComparesTheDaysSoFar) {
  // Monday: 3 Wh so far against 10 Wh last Monday; last Tuesday's 50 Wh is
  // not part of the comparison yet.
  const WeekData data = week(padded({3 * wattHour}), padded({10 * wattHour, 50 * wattHour}), 1);
  const WeekContent content = WeekPresentation::make(data, {}, {});
  // Energy, battery and findings; with no power sources given, the battery tile stays.
  ASSERT_EQ(content.tiles.size(), 3u);
  EXPECT_EQ(content.tiles[0], (WeekTile{"energy", "Energy", "3", "Wh",
                                        ChipContent{minus + "70% vs last week", ChipTone::neutral}}));
  EXPECT_EQ(content.tiles[1].id, "battery");
  EXPECT_EQ(content.tiles[1].label, "On battery");
  EXPECT_EQ(content.tiles[1].value, "1h 0m");
  EXPECT_EQ(content.tiles[1].unit, "");
  // One hour on battery against last Monday's one hour.
  EXPECT_EQ(content.tiles[1].comparison, (ChipContent{"Same as last week", ChipTone::neutral}));
}

TEST(WeekPresentationTest, BatteryCountsOnlyDaysWithEnergy) {
  // Three days elapsed; last week's first three days each have 1 J and, from days(), an hour on
  // battery.
  WeekData data = week(padded({0.0, std::nullopt, 5.0}), padded({1.0, 1.0, 1.0}), 3);
  // A day with samples but no user app counts as 0 J and adds its time.
  data.thisWeek[0].onBatterySeconds = 7200;
  // A day with nothing recorded adds no time, whatever it holds.
  data.thisWeek[1].onBatterySeconds = 99999;
  data.thisWeek[2].onBatterySeconds = 3600;
  const WeekContent content = WeekPresentation::make(data, {}, {});
  // 0 J + 5 J is far below one watt-hour and shows as "0".
  EXPECT_EQ(content.tiles[0].value, "0");
  // Only the recorded days add time: 7200 + 3600 = 10800 s, three hours; the unrecorded day's
  // 99999 s are skipped.
  EXPECT_EQ(content.tiles[1].value, Format::duration(3 * 3600));
  // Three hours against the three hours of last week's first three days.
  EXPECT_EQ(content.tiles[1].comparison, (ChipContent{"Same as last week", ChipTone::neutral}));
}

TEST(WeekPresentationTest, ComparesThisWeekSoFarWithLastWeekUpToTheSameMoment) {
  // Monday 00:15: a quarter of an hour against last Monday's first quarter of
  // an hour, not against the whole of last Monday.
  WeekData monday = week(padded({0.05 * wattHour}), padded({10 * wattHour}), 1);
  // The same-moment figure replaces last Monday's whole 10 Wh: 0.05 Wh against 0.05 Wh.
  monday.lastWeekSameTime = WeekDayData{monday.lastWeek[0].start, 0.05 * wattHour, 0, false};
  EXPECT_EQ(WeekPresentation::make(monday, {}, {}).tiles[0].comparison,
            (ChipContent{"Same as last week", ChipTone::neutral}));
  // Nothing recorded by then last week: nothing to compare with.
  monday.lastWeekSameTime = WeekDayData{monday.lastWeek[0].start, std::nullopt, 0, false};
  EXPECT_EQ(WeekPresentation::make(monday, {}, {}).tiles[0].comparison, std::nullopt);
  // Wednesday: last week's Monday and Tuesday whole, and its Wednesday so far.
  WeekData wednesday = week(padded({wattHour, wattHour, wattHour}), padded({wattHour, wattHour, 9 * wattHour}), 3);
  // 3 Wh this week against last Monday and Tuesday's 2 Wh plus last Wednesday's 2 Wh so far: (3 −
  // 4) / 4 = −25%, with the whole 9 Wh of last Wednesday ignored.
  wednesday.lastWeekSameTime = WeekDayData{wednesday.lastWeek[2].start, 2 * wattHour, 0, false};
  EXPECT_EQ(WeekPresentation::make(wednesday, {}, {}).tiles[0].comparison,
            (ChipContent{minus + "25% vs last week", ChipTone::neutral}));
}

TEST(WeekPresentationTest, WithoutABatteryTheTimeOnBatteryIsNotAMeasuredZero) {
  WeekData data = week(padded({wattHour, wattHour}), padded({wattHour, wattHour}), 2);
  // Both weeks lose every battery figure, as on a machine without one.
  for (auto* days : {&data.thisWeek, &data.lastWeek}) {
    for (WeekDayData& day : *days) {
      day.onBatterySeconds = 0;
      day.batteryKnown = false;
    }
  }
  const WeekContent none = WeekPresentation::make(data, {}, {});
  // No day knew a battery, so the time on battery is a dash rather than 0.
  EXPECT_EQ(none.tiles[1], (WeekTile{"battery", "On battery", "\u2014", "", std::nullopt}));
  // A battery on one day of each week: its days count, the others add 0.
  data.thisWeek[1].batteryKnown = true;
  data.thisWeek[1].onBatterySeconds = 600;
  // Last Monday knew a battery with 0 s, which makes last week's total a measured zero and this
  // week's 600 s "New this week".
  data.lastWeek[0].batteryKnown = true;
  const WeekContent some = WeekPresentation::make(data, {}, {});
  EXPECT_EQ(some.tiles[1].value, "10m 0s");
  EXPECT_EQ(some.tiles[1].comparison, (ChipContent{"New this week", ChipTone::neutral}));
}

TEST(WeekPresentationTest, MissingFiguresShowADashWithoutUnitOrChip) {
  // Two days elapsed, but none recorded in either week.
  const WeekData data = week(padded({}), padded({}), 2);
  const WeekContent content = WeekPresentation::make(data, {}, {});
  EXPECT_EQ(content.tiles[0], (WeekTile{"energy", "Energy", "\u2014", "", std::nullopt}));
  EXPECT_EQ(content.tiles[1], (WeekTile{"battery", "On battery", "\u2014", "", std::nullopt}));
  ASSERT_EQ(content.days.size(), 7u);
  for (const WeekDayBars& day : content.days) {
    EXPECT_FALSE(day.thisWeek);
    EXPECT_FALSE(day.lastWeek);
    // A day with neither week's figure is labelled "nothing recorded".
    EXPECT_TRUE(day.accessibilityLabel.ends_with(": nothing recorded")) << day.accessibilityLabel;
  }
  EXPECT_EQ(content.notes,
            (std::vector<std::string>{"Energy is what your apps used through the CPU, the one energy figure kept "
                                      "for every day; it leaves out the display and the GPU.",
                                      "Nothing was recorded last week, so there is nothing to compare with yet."}));
}

TEST(WeekPresentationTest, EnergyThisWeekAgainstAnEmptyOrIdleLastWeek) {
  // Nothing recorded last week: no chip, and the note says why.
  const WeekContent empty = WeekPresentation::make(week(padded({wattHour}), padded({}), 1), {}, {});
  EXPECT_EQ(empty.tiles[0].comparison, std::nullopt);
  EXPECT_EQ(empty.tiles[1].comparison, std::nullopt);
  EXPECT_EQ(empty.notes.size(), 2u);
  // Recorded but idle last Monday: new this week, and a note of one line.
  const WeekContent idle = WeekPresentation::make(week(padded({wattHour}), padded({0.0}), 1), {}, {});
  EXPECT_EQ(idle.tiles[0].comparison, (ChipContent{"New this week", ChipTone::neutral}));
  EXPECT_EQ(idle.notes.size(), 1u);
  // A recorded day later in last week also counts as something to compare.
  const WeekContent later =
      WeekPresentation::make(week(padded({wattHour}), padded({std::nullopt, std::nullopt, 5.0}), 1), {}, {});
  EXPECT_EQ(later.notes.size(), 1u);
  EXPECT_EQ(later.tiles[0].comparison, std::nullopt);
}

TEST(WeekPresentationTest, FindingsTileAndChip) {
  struct Case {
    int thisWeek;
    int lastWeek;
    ChipContent chip;
  };
  // Findings compare by the difference in counts, not by percent; a rise is severity, a fall
  // neutral, and equal counts, 0 and 0 included, are "Same".
  const std::vector<Case> cases{
      {5, 2, {"+3 vs last week", ChipTone::severity}},
      {2, 5, {minus + "3 vs last week", ChipTone::neutral}},
      {4, 4, {"Same as last week", ChipTone::neutral}},
      {0, 0, {"Same as last week", ChipTone::neutral}},
  };
  for (const Case& c : cases) {
    // Last Monday recorded 10 J, so last week counts as recorded and the chip appears.
    WeekData data = week(padded({}), padded({10}), 1);
    data.findingsThisWeek = c.thisWeek;
    data.findingsLastWeek = c.lastWeek;
    // The findings tile is third, after energy and battery.
    const WeekTile tile = WeekPresentation::make(data, {}, {}).tiles[2];
    EXPECT_EQ(tile, (WeekTile{"findings", "Findings", std::to_string(c.thisWeek), "", c.chip}))
        << c.thisWeek << " against " << c.lastWeek;
  }
  // Nothing recorded last week: nothing to compare with, so no chip.
  WeekData unrecorded = week(padded({}), padded({}), 1);
  unrecorded.findingsThisWeek = 1;
  EXPECT_EQ(WeekPresentation::make(unrecorded, {}, {}).tiles[2],
            (WeekTile{"findings", "Findings", "1", "", std::nullopt}));
}

TEST(WeekPresentationTest, BarsOnAWednesday) {
  // Three days elapsed: this week's 99 J from Thursday on are never shown.
  const WeekData data =
      week({7200.0, 3600.0, 1800.0, 99.0, 99.0, 99.0, 99.0}, {3600.0, std::nullopt, 0.0, 3600.0, 3600.0, 3600.0, 14400.0},
           3);
  const WeekContent content = WeekPresentation::make(data, {}, {});
  ASSERT_EQ(content.days.size(), 7u);
  const std::vector<std::string> labels{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(content.days[i].label, labels[i]);
    EXPECT_EQ(content.days[i].isToday, i == 2) << i;
    // Thursday to Sunday are still to come, whatever the list holds.
    EXPECT_EQ(content.days[i].thisWeek.has_value(), i < 3) << i;
  }
  // The scale is last Sunday's 14,400 J.
  EXPECT_EQ(content.days[0].thisWeek, 0.5);
  EXPECT_EQ(content.days[0].lastWeek, 0.25);
  // An unrecorded day of last week has no bar; a recorded 0 J has a bar of 0.
  EXPECT_EQ(content.days[1].lastWeek, std::nullopt);
  EXPECT_EQ(content.days[2].lastWeek, 0.0);
  EXPECT_EQ(content.days[6].lastWeek, 1.0);
  // The labels give watt-hours: 7200 J is 2.00 Wh.
  EXPECT_EQ(content.days[0].accessibilityLabel, "Monday: 2.00 Wh this week, 1.00 Wh last week");
  EXPECT_EQ(content.days[1].accessibilityLabel, "Tuesday: 1.00 Wh this week");
  // Thursday has not come this week, so only last week's figure is spoken.
  EXPECT_EQ(content.days[3].accessibilityLabel, "Thursday: 1.00 Wh last week");
  EXPECT_EQ(content.chartTitle, "Energy by day");
  EXPECT_EQ(content.chartCaption, "Your apps' CPU energy per day");
}

TEST(WeekPresentationTest, WithoutEnergyTheWeekIsShownByTheAppsCpuTime) {
  // Wednesday: 3 + 6 + 1.5 hours of CPU against 2 + 4 hours and last
  // Wednesday's 3 hours; last Sunday's 12 hours set the scale.
  const WeekData data = cpuWeek({3, 6, 1.5}, {2, 4, 3, std::nullopt, 1, 1, 12}, 3);
  EXPECT_TRUE(WeekPresentation::chartsCpu(data));
  // The live frame has no battery and no day knew one, so the battery tile is left out.
  const WeekContent content = WeekPresentation::make(data, {}, {}, PowerPresence::ofFrame(frame(false)));
  ASSERT_EQ(content.tiles.size(), 2u);
  EXPECT_EQ(content.tiles[0],
            (WeekTile{"cpu", "CPU", "10.5", "CPU hours", ChipContent{"+17% vs last week", ChipTone::neutral}}));
  EXPECT_EQ(content.tiles[1].id, "findings");
  EXPECT_EQ(content.chartTitle, "CPU by day");
  EXPECT_EQ(content.chartCaption, "Your apps' CPU time per day; one hour is one core busy for an hour");
  ASSERT_EQ(content.days.size(), 7u);
  // Scaled by last Sunday's 12 h: 3 / 12 = 0.25 and 6 / 12 = 0.5.
  EXPECT_EQ(content.days[0].thisWeek, 0.25);
  EXPECT_EQ(content.days[1].thisWeek, 0.5);
  EXPECT_EQ(content.days[2].lastWeek, 0.25);
  EXPECT_EQ(content.days[3].lastWeek, std::nullopt);
  EXPECT_EQ(content.days[6].lastWeek, 1.0);
  EXPECT_EQ(content.days[3].thisWeek, std::nullopt);
  EXPECT_EQ(content.days[0].accessibilityLabel, "Monday: 3.0 CPU hours this week, 2.0 CPU hours last week");
  EXPECT_EQ(content.days[3].accessibilityLabel, "Thursday: nothing recorded");
  EXPECT_EQ(content.notes,
            std::vector<std::string>{"Power is not measured on this computer, so CPU is shown."});
  // A rise of more than a fifth is flagged as energy's is.
  EXPECT_EQ(WeekPresentation::make(cpuWeek({3}, {2}, 1), {}, {}).tiles[0].comparison,
            (ChipContent{"+50% vs last week", ChipTone::severity}));
  // Nothing recorded last week: no chip, and the second note.
  const WeekContent first = WeekPresentation::make(cpuWeek({3}, {}, 1), {}, {});
  EXPECT_EQ(first.tiles[0].comparison, std::nullopt);
  EXPECT_EQ(first.notes.size(), 2u);
}

TEST(WeekPresentationTest, AnyDayWithEnergyKeepsTheEnergyForm) {
  struct Case {
    const char* name;
    std::function<void(WeekData&)> change;
    bool cpu;
  };
  // One day with energy, even 0 J, or an energy up to now last week, brings back the energy form;
  // a week with nothing recorded also keeps it.
  const std::vector<Case> cases{
      {"CPU only", [](WeekData&) {}, true},
      {"energy on a day of this week", [](WeekData& data) { data.thisWeek[1].appEnergyJoules = 0.0; }, false},
      {"energy on a day of last week", [](WeekData& data) { data.lastWeek[5].appEnergyJoules = 40.0; }, false},
      {"energy last week up to now",
       [](WeekData& data) { data.lastWeekSameTime = WeekDayData{data.lastWeek[0].start, 2.0, 0, false, true}; }, false},
      {"nothing recorded", [](WeekData& data) { data = cpuWeek({}, {}, 2); }, false},
  };
  for (const Case& c : cases) {
    // Two days of CPU this week and a whole week of CPU last week, with no energy anywhere.
    WeekData data = cpuWeek({1, 2}, {1, 1, 1, 1, 1, 1, 1}, 2);
    c.change(data);
    EXPECT_EQ(WeekPresentation::chartsCpu(data), c.cpu) << c.name;
    const WeekContent content = WeekPresentation::make(data, {}, {});
    EXPECT_EQ(content.tiles[0].id, c.cpu ? "cpu" : "energy") << c.name;
    EXPECT_EQ(content.chartTitle, c.cpu ? "CPU by day" : "Energy by day") << c.name;
    EXPECT_EQ(content.notes.front().starts_with("Energy is what your apps used through the CPU"), !c.cpu) << c.name;
  }
}

TEST(WeekPresentationTest, OnBatteryIsLeftOutOnlyWhereTheMachineHasNoBattery) {
  struct Case {
    const char* name;
    std::optional<LiveFrame> latest;
    bool dayKnewBattery;
    bool shown;
  };
  // The battery tile goes only when a live reading shows no battery and no recorded day knew one;
  // without any live reading it stays.
  const std::vector<Case> cases{
      {"no live reading yet", std::nullopt, false, true},
      {"a live reading without a battery", frame(false), false, false},
      {"a live battery", frame(true), false, true},
      {"a battery recorded on a day", frame(false), true, true},
  };
  for (const bool cpu : {true, false}) {
    for (const Case& c : cases) {
      // Each case runs in both forms, CPU and energy.
      WeekData data = cpu ? cpuWeek({1, 2}, {1, 1}, 2) : week(padded({1, 2}), padded({1, 1}), 2);
      for (auto* days : {&data.thisWeek, &data.lastWeek}) {
        for (WeekDayData& day : *days) {
          day.onBatterySeconds = 0;
          day.batteryKnown = false;
        }
      }
      // One day of last week knowing a battery is enough to keep the tile.
      data.lastWeek[1].batteryKnown = c.dayKnewBattery;
      const std::string form = cpu ? ", CPU" : ", energy";
      const PowerSources sources = PowerPresence::ofLatest(c.latest);
      EXPECT_EQ(WeekPresentation::hasBattery(data, sources), c.shown) << c.name << form;
      const std::vector<WeekTile> tiles = WeekPresentation::make(data, {}, {}, sources).tiles;
      std::vector<std::string> ids;
      for (const WeekTile& tile : tiles) {
        ids.push_back(tile.id);
      }
      std::vector<std::string> expected{cpu ? "cpu" : "energy", "findings"};
      if (c.shown) {
        expected.insert(expected.begin() + 1, "battery");
      }
      EXPECT_EQ(ids, expected) << c.name << form;
      if (c.shown) {
        // Kept with no day knowing a battery, the tile shows a dash and no chip.
        EXPECT_EQ(tiles[1].value, "\u2014") << c.name << form;
        EXPECT_EQ(tiles[1].comparison, std::nullopt) << c.name << form;
      }
    }
  }
  // A laptop whose energy is not measured: its days' time on battery counts
  // over the days with CPU time.
  WeekData laptop = cpuWeek({1, 2}, {1, 1}, 2);
  laptop.thisWeek[0].batteryKnown = true;
  laptop.thisWeek[0].onBatterySeconds = 1800;
  laptop.lastWeek[0].batteryKnown = true;
  laptop.lastWeek[0].onBatterySeconds = 3600;
  const WeekTile battery = WeekPresentation::make(laptop, {}, {}, PowerPresence::ofFrame(frame(true))).tiles[1];
  EXPECT_EQ(battery.value, Format::duration(1800));
  // 1800 s against 3600 s is −50%, counted over the days with CPU time.
  EXPECT_EQ(battery.comparison, (ChipContent{minus + "50% vs last week", ChipTone::neutral}));
}

TEST(WeekPresentationTest, SmallEnergiesUseAScaleOfOneJoule) {
  // The largest value is 1 J, so each bar equals its joules.
  const WeekContent content =
      WeekPresentation::make(week(padded({0.5, 1.0}), padded({0.25}), 2), {}, {});
  EXPECT_EQ(content.days[0].thisWeek, 0.5);
  EXPECT_EQ(content.days[1].thisWeek, 1.0);
  EXPECT_EQ(content.days[0].lastWeek, 0.25);
}

TEST(WeekPresentationTest, DaysElapsedOutsideTheWeekIsClamped) {
  // Below one counts as Monday; beyond seven as Sunday.
  const WeekContent early = WeekPresentation::make(week(padded({wattHour, wattHour}), padded({}), 0), {}, {});
  EXPECT_TRUE(early.days[0].isToday);
  EXPECT_FALSE(early.days[1].thisWeek);
  // daysElapsed 9 makes Sunday today.
  const WeekContent late = WeekPresentation::make(week(padded({wattHour}), padded({}), 9), {}, {});
  EXPECT_TRUE(late.days[6].isToday);
}

FindingState stateOf(std::function<void(FindingState&)> change) {
  // A default state with only the fields a case changes.
  FindingState state;
  change(state);
  return state;
}

TEST(WeekPresentationTest, Regressions) {
  Finding finding;
  finding.id = "f1";
  finding.rule = FindingRule::fastDrain;
  finding.title = "Drain\nfast";
  struct Case {
    const char* name;
    std::map<std::string, FindingState> states;
    std::optional<std::string> value;
  };
  EarlierResolution earlier{"f0", 100, "Ann"};
  // A finding comes back when its own state is resurfaced or holds an earlier resolution. The name
  // shown is the earlier resolution's, then the one who set the state, then "someone". Names are
  // cut to 40 characters and the title to one line of 256.
  const std::vector<Case> cases{
      {"no states", {}, std::nullopt},
      {"another finding's state", {{"f2", stateOf([](FindingState& s) { s.resurfaced = true; })}}, std::nullopt},
      {"resolved and not back",
       {{"f1", stateOf([](FindingState& s) {
           s.status = FindingStatus::resolved;
           s.setBy = "Bo";
         })}},
       std::nullopt},
      {"resurfaced, naming nobody", {{"f1", stateOf([](FindingState& s) { s.resurfaced = true; })}},
       "Resolved by someone"},
      {"resurfaced", {{"f1", stateOf([](FindingState& s) {
                         s.resurfaced = true;
                         s.setBy = "Bo";
                       })}},
       "Resolved by Bo"},
      {"an earlier resolution wins", {{"f1", stateOf([&](FindingState& s) {
                                         s.resurfaced = true;
                                         s.setBy = "Bo";
                                         s.earlierResolved = earlier;
                                       })}},
       "Resolved by Ann"},
      {"a long name is cut", {{"f1", stateOf([](FindingState& s) {
                                 s.resurfaced = true;
                                 s.setBy = std::string(60, 'x');
                               })}},
       "Resolved by " + DisplayText::singleLine(std::string(60, 'x'), 40)},
  };
  for (const Case& c : cases) {
    // Only the state under the finding's own id counts, so another finding's state gives no item.
    const std::optional<AttentionItem> item = WeekPresentation::regression(finding, c.states);
    ASSERT_EQ(item.has_value(), c.value.has_value()) << c.name;
    if (item) {
      EXPECT_EQ(*item, (AttentionItem{"regression:f1", std::string(symbolName(FindingRule::fastDrain)),
                                      DisplayText::singleLine("Drain\nfast", 256), c.value, "f1"}))
          << c.name;
    }
  }
}

TEST(WeekPresentationTest, RegressionsFollowTheListOrder) {
  // The ids are out of alphabetical order, so the test can tell list order from sorted order.
  std::vector<Finding> findings(3);
  findings[0].id = "b";
  findings[1].id = "a";
  findings[2].id = "c";
  const std::map<std::string, FindingState> states{
      {"a", stateOf([](FindingState& s) { s.resurfaced = true; })},
      {"b", stateOf([](FindingState& s) { s.earlierResolved = EarlierResolution{"x", 1, "Cy"}; })},
  };
  const WeekContent content = WeekPresentation::make(week(padded({}), padded({}), 1), findings, states);
  ASSERT_EQ(content.regressions.size(), 2u);
  EXPECT_EQ(content.regressions[0].id, "regression:b");
  EXPECT_EQ(content.regressions[1].id, "regression:a");
  // The empty-list text is filled even when there are regressions.
  EXPECT_EQ(content.regressionsEmpty, "None of the resolved findings came back this week.");
}

}  // namespace week_presentation_test
