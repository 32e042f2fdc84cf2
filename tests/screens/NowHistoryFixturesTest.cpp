/*
 * Pins down the numbers the history fixtures produce, measured from the reference date R. It
 * covers the live history, the stored series for each range, the synthetic power curve, the peak
 * moment, the live frame and the presentation inputs. Two helpers give a date's seconds relative
 * to R and its text on the fixture clock. The last tests check that repeated calls return equal
 * values and that the sample window keeps its shape.
 */
#include "screens/fixtures/NowHistoryFixtures.h"

#include <gtest/gtest.h>

#include "base/TimeZone.h"
#include "screens/fixtures/Fixtures.h"

namespace now_history_fixtures_test {

// Dates before R give negative numbers, so -300 means five minutes earlier.
double secondsFromR(Date date) { return unixSeconds(date) - unixSeconds(Fixtures::referenceDate()); }

std::string utcClock(Date date) { return Fixtures::clockText(date); }

TEST(NowHistoryFixturesTest, LiveHistoryIsFiveMinutesOfTwoSecondPointsEndingAtR) {
  const std::vector<LiveHistoryPoint> history = Fixtures::liveHistory();
  // 150 points two seconds apart span 298 seconds, from R-298 up to R itself.
  ASSERT_EQ(history.size(), 150u);
  EXPECT_EQ(secondsFromR(history.front().date), -298);
  EXPECT_EQ(secondsFromR(history.back().date), 0);
  for (size_t index = 1; index < history.size(); ++index) {
    EXPECT_EQ(unixSeconds(history[index].date) - unixSeconds(history[index - 1].date), 2);
  }
  // At R: s = 0, so w = 0.3 sin 2.
  const LiveHistoryPoint last = Fixtures::liveHistoryPoint(149);
  EXPECT_EQ(last, history.back());
  // The system reading is a 14.2 W base plus the wave. Builder gets 0.6 of the same wave on top of
  // 4.1 W.
  EXPECT_NEAR(*last.systemWatts, 0.3 * std::sin(2.0) + 14.2, 1e-12);
  EXPECT_NEAR(last.wattsByApp.at(Fixtures::builder()), 0.6 * 0.3 * std::sin(2.0) + 4.1, 1e-12);
  EXPECT_EQ(last.wattsByApp.size(), 9u);
  EXPECT_EQ(last.systemCpuPercent, 230);
}

TEST(NowHistoryFixturesTest, StoredSeriesPerRange) {
  struct Case {
    NowRange range;
    size_t count;
    double step;
    std::string first;
    std::string last;
  };
  // R reads 12:00 on the fixture clock. One hour gives 55 one-minute points from 11:00 to 11:54,
  // and six hours gives 177 two-minute points. Twelve hours gives 143 five-minute points and the
  // full day gives 287.
  for (const Case& c : std::vector<Case>{{NowRange::oneHour, 55, 60, "11:00", "11:54"},
                                         {NowRange::sixHours, 177, 120, "06:00", "11:52"},
                                         {NowRange::twelveHours, 143, 300, "00:00", "11:50"},
                                         {NowRange::day, 287, 300, "12:00", "11:50"}}) {
    const std::vector<TimelinePoint> points = Fixtures::storedPoints(c.range);
    ASSERT_EQ(points.size(), c.count) << toString(c.range);
    EXPECT_EQ(utcClock(points.front().start), c.first) << toString(c.range);
    EXPECT_EQ(utcClock(points.back().start), c.last) << toString(c.range);
    // The newest stored point ends at least five minutes before R.
    EXPECT_LE(secondsFromR(points.back().end), -300);
    for (const TimelinePoint& point : points) {
      EXPECT_EQ(unixSeconds(point.end) - unixSeconds(point.start), c.step);
      ASSERT_TRUE(point.systemWatts);
      EXPECT_GE(*point.systemWatts, 2.5);
      EXPECT_EQ(point.dischargeWatts, point.systemWatts);
      // CPU percent is 12 times the watts, the on-battery fraction is full, and no battery percent
      // is set.
      EXPECT_DOUBLE_EQ(point.cpuPercent, 12 * *point.systemWatts);
      EXPECT_EQ(point.onBatteryFraction, 1);
      EXPECT_FALSE(point.batteryPercent);
      const double v = *point.systemWatts;
      // The top app name follows the watts: above 16 it is Builder, below 6 one name, and in
      // between another.
      EXPECT_EQ(point.topApp, v > 16 ? "Builder" : v < 6 ? "Xorg" : "Firefox");
    }
  }
  // The 1 h series ends at 11:55 on the reference day, the 24 h one starts the day before.
  EXPECT_EQ(utcClock(Fixtures::storedPoints(NowRange::oneHour).back().end), "11:55");
  EXPECT_EQ(secondsFromR(Fixtures::storedPoints(NowRange::day).front().start), -86400);
}

TEST(NowHistoryFixturesTest, PowerCurveNeverBelowItsFloorAndRampsUpNearR) {
  // Each range is sampled at about a thousand evenly spaced times from 0 to its full length.
  for (const double range : {3600.0, 21600.0, 43200.0, 86400.0}) {
    for (double t = 0; t <= range; t += range / 997) {
      EXPECT_GE(Fixtures::sampleWatts(t, range), 2.5) << t << " of " << range;
    }
    // The last five minutes carry the full ramp of 5 W over the waves.
    const double q = 100 / range;
    // At t = 100, the expected value is two waves in q = 100 / range over a base of 9, plus the
    // full 5 W ramp.
    EXPECT_NEAR(Fixtures::sampleWatts(100, range),
                1.2 * std::sin(19 * q) + 0.7 * std::sin(47 * q + 1) + 9 + 5, 0.01);
  }
}

TEST(NowHistoryFixturesTest, PeakIsTheFirstHighestSixHourPoint) {
  const std::vector<TimelinePoint> points = Fixtures::storedPoints(NowRange::sixHours);
  // Starting at 0 is enough, because every stored watt value is at least 2.5.
  double highest = 0;
  for (const TimelinePoint& point : points) {
    highest = std::max(highest, *point.systemWatts);
  }
  const Date peak = Fixtures::peakStoredDate();
  // find_if returns the first point at the highest value, so the peak must be the earliest of any
  // ties.
  const auto found = std::find_if(points.begin(), points.end(),
                                  [highest](const TimelinePoint& point) { return *point.systemWatts == highest; });
  ASSERT_NE(found, points.end());
  EXPECT_EQ(found->start, peak);
  // The big bump sits 0.45 D before R.
  EXPECT_NEAR(secondsFromR(peak), -0.45 * 21600, 240);
  const NowMoment moment = Fixtures::storedMoment();
  EXPECT_EQ(moment.date, peak);
  // The stored moment covers one two-minute point at the peak, leaves one app out, and lists
  // cc1plus first under Builder.
  EXPECT_EQ(secondsFromR(moment.end) - secondsFromR(moment.start), 120);
  EXPECT_EQ(moment.wattsByApp.count(Fixtures::rhythmbox()), 0u);
  EXPECT_EQ(moment.processes.at("Builder").front().name, "cc1plus");
}

TEST(NowHistoryFixturesTest, LiveFrameAndInputs) {
  const LiveFrame frame = Fixtures::historyLiveFrame();
  EXPECT_EQ(frame.apps.size(), 9u);
  EXPECT_EQ(frame.apps.front().processes.size(), 5u);
  EXPECT_EQ(frame.memory.usedBytes, 15032385536u);
  ASSERT_TRUE(frame.sleepBlockers);
  EXPECT_EQ(frame.sleepBlockers->front().heldSeconds, 32400);
  EXPECT_EQ(frame.systemWatts(), std::optional(14.2));

  // The inputs carry the twelve-hour range and its stored points, R as now, no moment, and a
  // baseline with its own label.
  const PopoverNowPresentation::Inputs inputs = Fixtures::nowInputs(NowRange::twelveHours);
  EXPECT_EQ(inputs.range, NowRange::twelveHours);
  EXPECT_EQ(inputs.stored, Fixtures::storedPoints(NowRange::twelveHours));
  EXPECT_EQ(inputs.now, Fixtures::referenceDate());
  EXPECT_FALSE(inputs.moment);
  ASSERT_TRUE(inputs.baseline);
  EXPECT_EQ(inputs.baseline->label, "Fridays at 12:00");
}

TEST(NowHistoryFixturesTest, EntriesAreTheBuildersResultsAndReadTheSameTwice) {
  // Each pair compares two separate calls, so any fixture that varied between calls would fail
  // here.
  EXPECT_EQ(Fixtures::historyPopoverNow(), Fixtures::historyPopoverNow());
  EXPECT_EQ(Fixtures::historyPopoverWaiting(), Fixtures::historyPopoverWaiting());
  EXPECT_EQ(Fixtures::historyNowWindow(), Fixtures::historyNowWindow());
  EXPECT_EQ(Fixtures::historyNowWindowMoment(), Fixtures::historyNowWindowMoment());
  EXPECT_EQ(Fixtures::liveHistory(), Fixtures::liveHistory());
  EXPECT_EQ(Fixtures::storedPoints(NowRange::day), Fixtures::storedPoints(NowRange::day));

  const NowWindowContent window = Fixtures::historyNowWindow();
  // The history window keeps the sample window's happening list, but its moment variant has
  // different energy rows.
  EXPECT_EQ(window.happening, Fixtures::nowWindow().happening);
  EXPECT_EQ(window.hero.metric, NowChartMetric::power);
  EXPECT_EQ(Fixtures::historyNowWindowCPU().hero.metric, NowChartMetric::cpu);
  EXPECT_NE(Fixtures::historyNowWindowMoment().energy, window.energy);
  // Waiting for the first reading: no live rows yet, the hero still has the recorded hour.
  EXPECT_NE(Fixtures::historyPopoverWaiting(), Fixtures::historyPopoverNow());
}

TEST(NowFixturesTest, NowWindowSample) {
  const NowWindowContent content = Fixtures::nowWindow();
  // There are eight energy rows. The first has three sub-rows, the seventh gathers the rest, and
  // the last is the system row.
  ASSERT_EQ(content.energy.rows.size(), 8u);
  EXPECT_EQ(content.energy.rows.front().subRows.size(), 3u);
  EXPECT_EQ(content.energy.rows.back(), Fixtures::systemRow());
  EXPECT_EQ(content.energy.rows[6].name, "Everything else");
  EXPECT_EQ(content.hero.label, "Power");
  EXPECT_EQ(content.tiles.size(), 4u);
  EXPECT_EQ(content.happening.size(), 2u);
  EXPECT_FALSE(content.notice);
  EXPECT_EQ(Fixtures::nowWindow(), content);

  // The empty window has no tiles, no happening entries and no chart samples.
  const NowWindowContent empty = Fixtures::nowWindowEmpty();
  EXPECT_TRUE(empty.tiles.empty());
  EXPECT_TRUE(empty.happening.empty());
  EXPECT_TRUE(empty.hero.series.empty());
}

}  // namespace now_history_fixtures_test
