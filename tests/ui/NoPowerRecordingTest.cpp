// What every section shows of a recording made by the collector on a Linux
// desktop without a battery or readable powercap counters
// (tests/fixtures/ui/linux-no-power-recorded.sql): fifty-four readings of
// five seconds on Monday 14 December 2026 from 17:38:52 UTC, twenty minutes
// after the machine booted, by an unprivileged user running CPU spinners,
// dd writes and bursts of short-lived processes while the machine's eight
// cores were busy.

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CLocale.h"
#include "core/reader/RecordedPower.h"
#include "core/reader/StoreReader.h"
#include "core/storage/Connection.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/NowFixtures.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/live/NowMoment.h"
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/features/popover/PopoverNowPresentation.h"
#include "ui/features/popover/PopoverHistoryPresentation.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/features/week/WeekModel.h"
#include "ui/features/week/WeekPresentation.h"

// After our headers: Qt defines the macro `slots`, a name they use.
#include <QTest>

namespace no_power_recording_test {

using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::TempDir;

// The machine's boot, the first and the last reading of the recording.
constexpr int64_t kBoot = 1797268739;
constexpr int64_t kFirstSample = 1797269932;
constexpr int64_t kLastSample = 1797270194;
constexpr int64_t kSamples = 54;
constexpr int64_t kMidnight = 1797206400;

Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

// The recording as a database file in `dir`.
std::string recording(const TempDir& dir) {
  const std::string path = (dir / "quillmere.sqlite").string();
  const std::shared_ptr<Connection> connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection->execute(readFile(fixturePath("ui/linux-no-power-recorded.sql")));
  return path;
}

// Five seconds after the last reading.
AppEnvironment justAfter() { return AppEnvironment::fixed(at(kLastSample + 5), TimeZone::utc()); }

// Today's Timeline data, with the machine's boot as given (none: unknown).
DayTimelineData today(const std::string& path, std::optional<int64_t> boot = kBoot) {
  DayTimelineModel model(std::make_shared<StoreService>(path), justAfter());
  model.setBootTime([boot]() -> std::optional<Date> { return boot ? std::optional(at(*boot)) : std::nullopt; });
  bool loaded = false;
  model.load(statusWithNewest(kLastSample, kSamples), [&loaded] { loaded = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 60000));
  EXPECT_EQ(model.error(), std::nullopt);
  return model.data().value_or(DayTimelineData{});
}

const StatTileContent* tile(const TimelineScreenContent& content, const std::string& id) {
  const auto found = std::find_if(content.tiles.begin(), content.tiles.end(),
                                  [&id](const StatTileContent& candidate) { return candidate.id == id; });
  return found == content.tiles.end() ? nullptr : &*found;
}

TEST(NoPowerRecordingTest, TheTimelineLeadsWithTheCpuWherePowerIsNotMeasured) {
  TempDir dir;
  const DayTimelineData data = today(recording(dir));
  ASSERT_FALSE(data.points.empty());
  EXPECT_EQ(data.bootTime, at(kBoot));
  const Date now = at(kLastSample + 5);
  const TimelineScreenContent content =
      TimelinePresentation::content(data, data.endsNow, std::nullopt, PowerSources{}, now, TimeZone::utc(), std::nullopt);

  // The chart draws the machine's CPU in cores, under its own title.
  EXPECT_EQ(content.metric, NowChartMetric::cpu);
  EXPECT_EQ(content.chartTitle, "CPU today");
  EXPECT_EQ(content.chartSubtitle, "Power is not measured on this computer, so CPU is shown");
  ASSERT_EQ(content.series.size(), data.points.size());
  for (size_t index = 0; index < content.series.size(); ++index) {
    EXPECT_DOUBLE_EQ(content.series[index].watts, data.points[index].cpuPercent / 100);
  }
  // Every core was busy: about 8 cores, on an axis that reaches them.
  const auto busiest = std::max_element(content.series.begin(), content.series.end(),
                                        [](const PowerSample& a, const PowerSample& b) { return a.watts < b.watts; });
  EXPECT_NEAR(busiest->watts, 8, 0.1);
  EXPECT_GE(content.maximum, busiest->watts);
  EXPECT_EQ(content.referenceWatts, std::nullopt);
  EXPECT_NE(content.chartSummary.find("computer's CPU from"), std::string::npos) << content.chartSummary;
  EXPECT_NE(content.chartSummary.find("cores"), std::string::npos) << content.chartSummary;

  // The tiles: the CPU first, power "Not measured", never a watt figure.
  ASSERT_EQ(content.tiles.size(), 4u);
  EXPECT_EQ(content.tiles[0].id, "cpu");
  EXPECT_EQ(content.tiles[0].unit, "cores avg");
  EXPECT_EQ(content.tiles[0].value, "8.0");
  const StatTileContent* power = tile(content, "power");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->value, "\u2014");
  EXPECT_EQ(power->chip, (ChipContent{"Not measured", ChipTone::neutral}));
  EXPECT_EQ(tile(content, "background"), nullptr);

  // No battery: the Battery tile stays, a bare dash, until a live reading
  // shows none; then it is left out.
  const StatTileContent* battery = tile(content, "battery");
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->value, "\u2014");
  EXPECT_EQ(battery->chip, std::nullopt);
  const TimelineScreenContent live =
      TimelinePresentation::content(data, data.endsNow, NowFixtures::frameAt(now), PowerPresence::ofLatest(NowFixtures::frameAt(now)), now, TimeZone::utc(), std::nullopt);
  ASSERT_EQ(live.tiles.size(), 3u);
  EXPECT_EQ(tile(live, "battery"), nullptr);
  EXPECT_EQ(live.tiles[1].id, "power");

  // Booted twenty minutes before the recording ended: no hour awake yet, and
  // no "+" since the boot lies within today.
  const StatTileContent* sleep = tile(content, "sleep");
  ASSERT_NE(sleep, nullptr);
  EXPECT_EQ(sleep->value, "0");
  EXPECT_EQ(sleep->unit, "h awake");

  // The events name the CPU peak, and the present moment's hours awake.
  const auto peak = std::find_if(content.events.begin(), content.events.end(),
                                 [](const TimelineEvent& event) { return event.id.starts_with("peak:"); });
  ASSERT_NE(peak, content.events.end());
  EXPECT_TRUE(peak->title.starts_with("CPU peak of 8.0 cores")) << peak->title;
  ASSERT_FALSE(content.events.empty());
  EXPECT_EQ(content.events.back().title, "awake for 0 hours");
}

TEST(NoPowerRecordingTest, HoursAwakeNeverExceedTheTimeSinceBoot) {
  TempDir dir;
  const std::string path = recording(dir);
  const Date now = at(kLastSample + 5);
  struct Case {
    std::optional<int64_t> boot;
    std::string awake;
    std::string title;
  };
  // Unknown boot: the day's start, "+"; a boot yesterday: the same; a boot
  // three hours before now: three hours, no "+"; one hour is one "hour".
  const std::vector<Case> cases{{std::nullopt, "17+", "awake for 17+ hours"},
                                {kMidnight - 3600, "17+", "awake for 17+ hours"},
                                {kLastSample + 5 - 3 * 3600, "3", "awake for 3 hours"},
                                {kLastSample + 5 - 3600 - 120, "1", "awake for 1 hour"},
                                {kBoot, "0", "awake for 0 hours"}};
  for (const Case& c : cases) {
    const DayTimelineData data = today(path, c.boot);
    const TimelineScreenContent content =
        TimelinePresentation::content(data, data.endsNow, std::nullopt, PowerSources{}, now, TimeZone::utc(), std::nullopt);
    ASSERT_FALSE(content.tiles.empty());
    EXPECT_EQ(content.tiles.back().value, c.awake) << c.boot.value_or(0);
    EXPECT_EQ(content.events.back().title, c.title) << c.boot.value_or(0);
  }
}

TEST(NoPowerRecordingTest, ThePopoverSaysThisComputerHasNoBatteryAndNoBatteryOnlyLines) {
  TempDir dir;
  const std::string path = recording(dir);
  StoreReader reader(path);
  PopoverHistoryData data;
  data.since = at(kFirstSample - 60);
  data.until = at(kLastSample + 5);
  data.points = TimelineContent::make(reader.timeline(kFirstSample - 60, kLastSample + 5, 60, TimeZone::utc())).points;
  data.report = reader.usageReport(kFirstSample - 60, kLastSample + 5, 20);
  const Date now = at(kLastSample + 5);

  data.tab = PopoverTab::battery;
  const PopoverHistoryContent battery = PopoverHistoryPresentation::content(
      data, PopoverTab::battery, NowFixtures::frameAt(now), PowerPresence::ofLatest(NowFixtures::frameAt(now)), {}, now, TimeZone::utc(), std::nullopt);
  // Said once, in place of the hero and its chart.
  EXPECT_EQ(battery.unavailable, "This computer has no battery.");
  EXPECT_EQ(battery.placeholder, std::nullopt);

  data.tab = PopoverTab::today;
  const PopoverHistoryContent today = PopoverHistoryPresentation::content(
      data, PopoverTab::today, NowFixtures::frameAt(now), PowerPresence::ofLatest(NowFixtures::frameAt(now)), {}, now, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(today.note, std::nullopt);
  EXPECT_EQ(today.hero.batteryDetail, std::nullopt);
  EXPECT_EQ(today.unavailable, std::nullopt);
}

TEST(NoPowerRecordingTest, ThePopoversTodayShowsTheDaysCpuInCoresAsTheTimelineDoes) {
  TempDir dir;
  const std::string path = recording(dir);
  StoreReader reader(path);
  const Date now = at(kLastSample + 5);
  // The Today tab's own read: from midnight in five-minute buckets.
  PopoverHistoryData data;
  data.tab = PopoverTab::today;
  data.since = at(kMidnight);
  data.until = now;
  data.points = TimelineContent::make(reader.timeline(kMidnight, kLastSample + 5, 300, TimeZone::utc())).points;
  data.report = reader.usageReport(kMidnight, kLastSample + 5, 50);
  ASSERT_TRUE(data.report->averageCpuPercent);
  const PopoverHistoryContent tab = PopoverHistoryPresentation::content(
      data, PopoverTab::today, NowFixtures::frameAt(now), PowerPresence::ofLatest(NowFixtures::frameAt(now)), {}, now, TimeZone::utc(), std::nullopt);
  const PowerHeroContent& hero = tab.hero;
  EXPECT_EQ(hero.label, "Average CPU today");
  EXPECT_EQ(hero.unit, "cores");
  EXPECT_EQ(hero.metric, NowChartMetric::cpu);
  EXPECT_EQ(hero.value, CLocale::printed("%.1f", *data.report->averageCpuPercent / 100));
  ASSERT_FALSE(hero.series.empty());
  EXPECT_EQ(hero.series.size(), data.points.size());
  EXPECT_EQ(hero.chartSummary.rfind("The computer's CPU from ", 0), 0U) << hero.chartSummary;

  // The Timeline's day reads the same recording by its CPU too.
  const DayTimelineData day = today(path, std::nullopt);
  const TimelineScreenContent timeline =
      TimelinePresentation::content(day, day.endsNow, std::nullopt, PowerSources{}, now, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(timeline.metric, hero.metric);
  ASSERT_FALSE(timeline.tiles.empty());
  EXPECT_EQ(timeline.tiles.front().id, "cpu");
  EXPECT_EQ(timeline.tiles.front().value, hero.value);
}

TEST(NoPowerRecordingTest, APickedMomentWithoutEnergyListsTheAppsCpu) {
  TempDir dir;
  StoreReader reader(recording(dir));
  const int64_t start = kFirstSample + 60;
  const UsageReport report = reader.usageReport(start, start + 60, 20);
  ASSERT_FALSE(report.energyMeasured());
  const NowMoment moment = NowMoment::stored(at(start), at(start + 60), report, std::nullopt);
  ASSERT_FALSE(moment.cpuByApp.empty());

  PopoverNowPresentation::Inputs inputs;
  inputs.frame = NowFixtures::frameAt(at(kLastSample));
  inputs.frame->energyMeasured = false;
  inputs.now = at(kLastSample + 1);
  inputs.moment = moment;
  const UsingEnergyContent card = NowWindowPresentation::momentEnergy(moment, inputs, at(kLastSample + 1));
  EXPECT_EQ(card.placeholder, std::nullopt);
  EXPECT_EQ(card.unitChip, "% CPU \u00B7 1-min average");
  EXPECT_EQ(card.valueSuffix, "%");
  ASSERT_FALSE(card.rows.empty());
  // The spinners of load.sh lead the user's apps, by their CPU over that minute.
  const auto load = std::find_if(card.rows.begin(), card.rows.end(),
                                 [](const GroupRowContent& row) { return row.name == "load.sh"; });
  ASSERT_NE(load, card.rows.end());
  double loadSeconds = 0;
  for (const GroupTotal& group : report.groups) {
    if (group.name == "load.sh") {
      loadSeconds += group.cpuSeconds;
    }
  }
  EXPECT_EQ(load->valueText, CLocale::printed("%.1f", loadSeconds / report.recordedSeconds * 100));
}

TEST(NoPowerRecordingTest, TheNowHeroChartAndHeadlineReadOneCpuFigure) {
  TempDir dir;
  StoreReader reader(recording(dir));
  PopoverNowPresentation::Inputs inputs;
  inputs.frame = NowFixtures::frameAt(at(kLastSample));
  inputs.frame->energyMeasured = false;
  inputs.frame->systemCpuPercent = 730;
  inputs.frame->apps = {LiveApp{NowFixtures::userApp("load.sh"), 720, 0, 0, 0, {}}};
  inputs.history = {NowFixtures::livePoint(at(kLastSample - 2), std::nullopt, {}, 800),
                    NowFixtures::livePoint(at(kLastSample), std::nullopt, {}, 730)};
  inputs.now = at(kLastSample + 1);
  inputs.chartMetric = NowChartMetric::cpu;
  inputs.range = NowRange::oneHour;
  inputs.stored = TimelineContent::make(reader.timeline(kFirstSample - 60, kLastSample + 5, 60, TimeZone::utc())).points;

  // Live: the popover's and the window's hero, the headline and the CPU tile
  // all read the machine's 7.3 cores.
  const PowerHeroContent popover = PopoverNowPresentation::hero(inputs);
  EXPECT_EQ(popover.label, "CPU now");
  EXPECT_EQ(popover.value, "7.3");
  EXPECT_EQ(popover.unit, "cores");
  const NowWindowContent live = NowWindowPresentation::content(inputs, at(kLastSample + 1));
  EXPECT_EQ(live.hero.label, "CPU");
  EXPECT_EQ(live.hero.value, "7.3");
  EXPECT_EQ(live.headline, "Your computer uses 7.3 cores of CPU; its power is not measured here");
  const auto cpuTile = std::find_if(live.tiles.begin(), live.tiles.end(),
                                    [](const MiniTileContent& tile) { return tile.id == "cpu"; });
  ASSERT_NE(cpuTile, live.tiles.end());
  EXPECT_EQ(cpuTile->value, "7.3");

  // Picked: the hero reads the chart's own point at that moment.
  ASSERT_FALSE(live.hero.series.empty());
  const PowerSample& picked = live.hero.series.front();
  inputs.moment = NowMoment::stored(picked.date, picked.date + std::chrono::seconds(60),
                                    reader.usageReport(wholeUnixSeconds(picked.date),
                                                       wholeUnixSeconds(picked.date) + 60, 20),
                                    std::nullopt);
  const NowWindowContent chosen = NowWindowPresentation::content(inputs, at(kLastSample + 1));
  EXPECT_EQ(chosen.hero.value, CLocale::printed("%.1f", picked.watts));
  EXPECT_TRUE(chosen.hero.label.starts_with("CPU at ")) << chosen.hero.label;
  EXPECT_EQ(chosen.energy.placeholder, std::nullopt);
}

// The week of the recording, loaded by the Week section's model.
WeekData recordedWeek(const std::string& path) {
  WeekModel model(std::make_shared<StoreService>(path), justAfter());
  bool loaded = false;
  model.load(statusWithNewest(kLastSample, kSamples), [&loaded] { loaded = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 60000));
  EXPECT_TRUE(model.data()) << model.error().value_or("");
  return model.data().value_or(WeekData{});
}

TEST(NoPowerRecordingTest, TheWeekShowsTheAppsCpuTimeWhereEnergyIsNotMeasured) {
  TempDir dir;
  const std::string path = recording(dir);
  const WeekData data = recordedWeek(path);
  // Monday 14 December is the week's first day and the recording's.
  ASSERT_EQ(data.thisWeek.size(), 7u);
  EXPECT_EQ(data.daysElapsed, 1);
  const WeekDayData& monday = data.thisWeek[0];
  EXPECT_TRUE(monday.recorded);
  EXPECT_EQ(monday.appEnergyJoules, std::nullopt);
  EXPECT_FALSE(monday.batteryKnown);
  // The user's apps' CPU over the day so far, as the store reports it.
  const UsageReport report = StoreReader(path).usageReport(kMidnight, kLastSample + 5, WeekModel::reportLimit);
  double userCpu = 0;
  for (const GroupTotal& group : report.groups) {
    if (group.owner == GroupOwner::user) {
      userCpu += group.cpuSeconds;
    }
  }
  ASSERT_GT(userCpu, 0);
  ASSERT_TRUE(monday.appCpuSeconds);
  EXPECT_DOUBLE_EQ(*monday.appCpuSeconds, userCpu);
  for (size_t day = 1; day < data.thisWeek.size(); ++day) {
    EXPECT_EQ(data.thisWeek[day].appCpuSeconds, std::nullopt) << day;
  }

  // The week by its CPU: the tile in CPU hours, Monday's bar the tallest, the
  // note in the Timeline's words; no On battery tile where the machine shows
  // none and the history recorded none.
  ASSERT_TRUE(WeekPresentation::chartsCpu(data));
  StoreReader reader(path);
  const std::optional<PowerSources> recorded = PowerPresence::ofHistory(recordedPower(reader));
  EXPECT_EQ(recorded, (PowerSources{false, false}));
  const PowerSources sources =
      PowerPresence::decide({PowerPresence::ofFrame(NowFixtures::frameAt(at(kLastSample + 5))), recorded, std::nullopt});
  const WeekContent content = WeekPresentation::make(data, {}, {}, sources);
  ASSERT_EQ(content.tiles.size(), 2u);
  EXPECT_EQ(content.tiles[0],
            (WeekTile{"cpu", "CPU", CLocale::printed("%.1f", userCpu / 3600), "CPU hours", std::nullopt}));
  EXPECT_EQ(content.tiles[1].id, "findings");
  EXPECT_EQ(content.chartTitle, "CPU by day");
  ASSERT_EQ(content.days.size(), 7u);
  EXPECT_EQ(content.days[0].thisWeek, 1.0);
  EXPECT_EQ(content.days[0].lastWeek, std::nullopt);
  EXPECT_EQ(content.days[0].accessibilityLabel,
            "Monday: " + CLocale::printed("%.1f", userCpu / 3600) + " CPU hours this week");
  EXPECT_EQ(content.notes, (std::vector<std::string>{
                               "Power is not measured on this computer, so CPU is shown.",
                               "Nothing was recorded last week, so there is nothing to compare with yet."}));

  // Against a last week recorded the same way, the tile compares.
  WeekData twoWeeks = data;
  twoWeeks.lastWeekSameTime = monday;
  twoWeeks.lastWeekSameTime->appCpuSeconds = userCpu / 2;
  twoWeeks.lastWeek[0] = *twoWeeks.lastWeekSameTime;
  EXPECT_EQ(WeekPresentation::make(twoWeeks, {}, {}).tiles[0].comparison,
            (ChipContent{"+100% vs last week", ChipTone::severity}));
}

TEST(NoPowerRecordingTest, TheWeekComparesFindingsOnlyWithARecordedLastWeek) {
  TempDir dir;
  WeekData data = recordedWeek(recording(dir));
  ASSERT_FALSE(data.thisWeek.empty());
  EXPECT_TRUE(data.thisWeek[0].recorded);

  data.findingsThisWeek = 1;
  const WeekContent content = WeekPresentation::make(data, {}, {});
  ASSERT_EQ(content.tiles.size(), 3u);
  EXPECT_EQ(content.tiles[2].value, "1");
  EXPECT_EQ(content.tiles[2].comparison, std::nullopt);
  EXPECT_NE(std::find(content.notes.begin(), content.notes.end(),
                      "Nothing was recorded last week, so there is nothing to compare with yet."),
            content.notes.end());

  // With last week recorded the chip compares again.
  data.lastWeek[0].recorded = true;
  EXPECT_EQ(WeekPresentation::make(data, {}, {}).tiles[2].comparison,
            (ChipContent{"+1 vs last week", ChipTone::severity}));
}

}  // namespace no_power_recording_test
