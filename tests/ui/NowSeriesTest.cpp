#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NowFixtures.h"
#include "ui/foundations/live/NowSeries.h"

namespace now_series_test {

using namespace NowFixtures;

std::vector<double> valuesOf(const std::vector<PowerSample>& samples) {
  std::vector<double> values;
  for (const PowerSample& sample : samples) {
    values.push_back(sample.watts);
  }
  return values;
}

TEST(NowSeriesTest, LiveReadingsAreAveragedPerRunInOneBucket) {
  const std::vector<LiveHistoryPoint> points{
      livePoint(after(5), 4.0, {}, 100),
      livePoint(after(12), 8.0, {}, 300),
      livePoint(after(21), 5.0, {}, 50),
  };
  const auto power = NowSeries::liveSamples(NowSeries::references(points), NowChartMetric::power, 20);
  ASSERT_EQ(power.size(), 2u);
  EXPECT_EQ(power[0].date, after(12));
  EXPECT_DOUBLE_EQ(power[0].watts, 6.0);
  EXPECT_EQ(power[1].date, after(21));
  EXPECT_DOUBLE_EQ(power[1].watts, 5.0);

  const auto cpu = NowSeries::liveSamples(NowSeries::references(points), NowChartMetric::cpu, 20);
  EXPECT_EQ(valuesOf(cpu), (std::vector<double>{2.0, 0.5}));
  EXPECT_EQ(cpu[0].detail, std::nullopt);

  // A bucket of 0 or less counts as 1 ms: every reading is its own sample.
  EXPECT_EQ(NowSeries::liveSamples(NowSeries::references(points), NowChartMetric::power, 0).size(), 3u);
}

TEST(NowSeriesTest, PowerReadingsWithoutSystemWattsNeitherCountNorSplitABucket) {
  const std::vector<LiveHistoryPoint> points{
      livePoint(after(1), 5.0, {}, 100),
      livePoint(after(3), std::nullopt, {}, 700),
      livePoint(after(5), 7.0, {}, 100),
  };
  const auto power = NowSeries::liveSamples(NowSeries::references(points), NowChartMetric::power, 20);
  ASSERT_EQ(power.size(), 1u);
  EXPECT_EQ(power[0].date, after(5));
  EXPECT_DOUBLE_EQ(power[0].watts, 6.0);
  // Every live reading has a CPU value.
  EXPECT_EQ(valuesOf(NowSeries::liveSamples(NowSeries::references(points), NowChartMetric::cpu, 20)),
            std::vector<double>{3.0});

  // A run broken by a reading of another bucket starts a new sample even
  // when a later reading falls in the first bucket again.
  const std::vector<LiveHistoryPoint> jumpy{livePoint(after(1), 1.0), livePoint(after(25), 2.0),
                                            livePoint(after(2), 3.0)};
  EXPECT_EQ(valuesOf(NowSeries::liveSamples(NowSeries::references(jumpy), NowChartMetric::power, 20)),
            (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(NowSeriesTest, StoredPointsEndWhereTheLiveReadingsBegin) {
  const Date since = after(0);
  const std::vector<TimelinePoint> stored{
      storedPoint(after(120), after(180), 12.0, "Safari"),
      storedPoint(after(60), after(120), 10.0),
      // Before the chart's start.
      storedPoint(after(-60), after(0), 9.0),
      // No value for power: neither system watts nor a discharge.
      storedPoint(after(180), after(240), std::nullopt),
      // Ends exactly at the first live reading with a value: stays.
      storedPoint(after(240), after(300), 11.0),
      // Ends after it: left out.
      storedPoint(after(300), after(360), 13.0),
  };
  TimelinePoint discharging = storedPoint(after(0), after(60), std::nullopt);
  discharging.dischargeWatts = 7.0;
  std::vector<TimelinePoint> all = stored;
  all.push_back(discharging);

  const std::vector<LiveHistoryPoint> live{
      // No power value: does not mark where the live part begins.
      livePoint(after(290), std::nullopt),
      livePoint(after(300), 20.0),
      livePoint(after(305), 22.0),
  };
  const auto series =
      NowSeries::series(all, NowSeries::references(live), since, after(310), NowChartMetric::power, 20).samples;
  std::vector<Date> dates;
  for (const PowerSample& sample : series) {
    dates.push_back(sample.date);
  }
  EXPECT_EQ(dates, (std::vector<Date>{after(0), after(60), after(120), after(240), after(305)}));
  EXPECT_EQ(valuesOf(series), (std::vector<double>{7.0, 10.0, 12.0, 11.0, 21.0}));
  EXPECT_EQ(series[2].detail, "Top: Safari");

  // Without live points the stored samples from `since` on, sorted; without
  // stored points the live buckets alone.
  EXPECT_EQ(valuesOf(NowSeries::series(all, {}, since, after(310), NowChartMetric::power, 20).samples),
            (std::vector<double>{7.0, 10.0, 12.0, 11.0, 13.0}));
  EXPECT_EQ(
      valuesOf(
          NowSeries::series({}, NowSeries::references(live), since, after(310), NowChartMetric::power, 20).samples),
      std::vector<double>{21.0});
  // Live readings before the chart's start are left out.
  EXPECT_TRUE(NowSeries::series({}, NowSeries::references(live), after(400), after(410), NowChartMetric::power, 20)
                  .samples.empty());
}

// Stored minutes from `from` to `to` (seconds after base), each with `watts`.
std::vector<TimelinePoint> storedMinutes(double from, double to, std::optional<double> watts = 10.0) {
  std::vector<TimelinePoint> points;
  for (double start = from; start < to; start += 60) {
    points.push_back(storedPoint(after(start), after(start + 60), watts));
  }
  return points;
}

// Live readings every 2 s from `from` to `to` (seconds after base).
std::vector<LiveHistoryPoint> liveReadings(double from, double to) {
  std::vector<LiveHistoryPoint> points;
  for (double date = from; date <= to; date += 2) {
    points.push_back(livePoint(after(date), 20.0));
  }
  return points;
}

template <typename T>
std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

ClosedDateRange between(double from, double to) { return {after(from), after(to)}; }

TEST(NowSeriesTest, StretchesWithoutReadingsAreGapsOfTheLine) {
  // A chart of the hour up to 3600 s: stored minutes, live readings every
  // 2 s in 20 s buckets.
  struct Case {
    const char* name;
    std::vector<TimelinePoint> stored;
    std::vector<LiveHistoryPoint> live;
    std::vector<ClosedDateRange> gaps;
  };
  std::vector<TimelinePoint> onPower = storedMinutes(0, 3300);
  for (TimelinePoint& point : onPower) {
    if (point.start >= after(600) && point.start < after(1800)) {
      point.systemWatts.reset();
    }
  }
  const std::vector<Case> cases{
      {"stored up to where the live readings begin", storedMinutes(0, 3300), liveReadings(3300, 3600), {}},
      // The collector writes its readings minutes late.
      {"live readings five minutes after the last stored minute", storedMinutes(0, 3000), liveReadings(3300, 3600), {}},
      {"half an hour without readings before the live ones",
       storedMinutes(0, 1500),
       liveReadings(3300, 3600),
       {between(1500, 3300)}},
      {"one stored minute missing",
       joined(storedMinutes(0, 1200), storedMinutes(1260, 3300)),
       liveReadings(3300, 3600),
       {}},
      {"stored minutes missing",
       joined(storedMinutes(0, 1200), storedMinutes(1500, 3300)),
       liveReadings(3300, 3600),
       {between(1200, 1500)}},
      {"stored minutes without power", onPower, liveReadings(3300, 3600), {between(600, 1800)}},
      {"nothing stored in the first half hour",
       storedMinutes(1800, 3300),
       liveReadings(3300, 3600),
       {between(0, 1800)}},
      {"live readings paused",
       storedMinutes(0, 3300),
       joined(liveReadings(3300, 3400), liveReadings(3500, 3600)),
       {between(3400, 3500)}},
      {"live readings that stopped", storedMinutes(0, 3300), liveReadings(3300, 3500), {between(3500, 3600)}},
      {"no live readings, the stored ones minutes late", storedMinutes(0, 3300), {}, {}},
      {"no live readings, the stored ones long ago", storedMinutes(0, 2400), {}, {between(2400, 3600)}},
      {"live readings alone", {}, liveReadings(3300, 3600), {between(0, 3300)}},
      {"nothing at all", {}, {}, {between(0, 3600)}},
  };
  for (const Case& c : cases) {
    const NowSeries::Line line =
        NowSeries::series(c.stored, NowSeries::references(c.live), after(0), after(3600), NowChartMetric::power, 20);
    EXPECT_EQ(line.gaps, c.gaps) << c.name;
    // The samples stay as they were; no sample lies inside a gap.
    for (const PowerSample& sample : line.samples) {
      for (const ClosedDateRange& gap : line.gaps) {
        EXPECT_FALSE(gap.lower < sample.date && sample.date < gap.upper) << c.name;
      }
    }
  }
}

TEST(NowSeriesTest, EachMetricTakesItsOwnValueOfStoredAndLivePoints) {
  TimelinePoint stored = storedPoint(after(0), after(60), std::nullopt, "Safari");
  stored.cpuPercent = 250;
  stored.gpuPercent = 40;
  stored.memoryUsedBytes = 2147483648.0;
  stored.dischargeWatts = 6.5;
  LiveHistoryPoint live = livePoint(after(100), std::nullopt, {}, 150);
  live.gpuPercent = 12;
  live.memoryUsedBytes = 1073741824.0;
  live.wattsByApp = {{userApp("Safari"), 2.0}};

  struct Case {
    NowChartMetric metric;
    std::optional<double> stored;
    std::optional<double> live;
  };
  for (const Case& test : std::vector<Case>{
           {NowChartMetric::power, 6.5, std::nullopt},
           {NowChartMetric::cpu, 2.5, 1.5},
           {NowChartMetric::gpu, 40, 12},
           {NowChartMetric::memory, 2.0, 1.0},
       }) {
    SCOPED_TRACE(std::string(toString(test.metric)));
    EXPECT_EQ(NowSeries::value(stored, test.metric), test.stored);
    EXPECT_EQ(NowSeries::value(live, test.metric), test.live);
    const std::vector<LiveHistoryPoint> points{live};
    const std::vector<TimelinePoint> storedPoints{stored};
    const auto series =
        NowSeries::series(storedPoints, NowSeries::references(points), after(0), after(110), test.metric, 20).samples;
    ASSERT_FALSE(series.empty());
    // Only the power chart has hover texts.
    EXPECT_EQ(series.front().detail.has_value(), test.metric == NowChartMetric::power);
  }
  TimelinePoint bare = storedPoint(after(0), after(60), std::nullopt);
  EXPECT_EQ(NowSeries::value(bare, NowChartMetric::power), std::nullopt);
  EXPECT_EQ(NowSeries::value(bare, NowChartMetric::gpu), std::nullopt);
  EXPECT_EQ(NowSeries::value(bare, NowChartMetric::memory), std::nullopt);
}

TEST(NowSeriesTest, TopLabelsNameTheAppWithTheMostWatts) {
  const auto label = [](std::vector<std::unordered_map<ProcessGroup, double>> apps) {
    std::vector<LiveHistoryPoint> points;
    for (auto& wattsByApp : apps) {
      points.push_back(livePoint(after(static_cast<double>(points.size())), 10.0, std::move(wattsByApp)));
    }
    return NowSeries::topLabel(NowSeries::references(points));
  };
  // Summed over the bucket's readings: Mail's 1 + 4 beats Notes' 3.
  EXPECT_EQ(label({{{userApp("Mail"), 1.0}, {userApp("Notes"), 3.0}}, {{userApp("Mail"), 4.0}}}), "Top: Mail");
  // Equal sums: the name that sorts first.
  EXPECT_EQ(label({{{userApp("Beta"), 2.0}, {userApp("Alpha"), 2.0}}}), "Top: Alpha");
  EXPECT_EQ(label({{{userApp("Beta"), 2.0}}, {{userApp("Alpha"), 2.0}}}), "Top: Alpha");
  // System processes by their readable names, simulator services by theirs.
  EXPECT_EQ(label({{{systemApp("Xorg"), 2.0}}}), "Top: Screen drawing");
  EXPECT_EQ(label({{{systemApp("launchd_sim"), 2.0}}}), "Top: iOS Simulator");
  // A user's app as the energy rows name it: its simulator device's name.
  const ProcessGroup simulated("Runner", std::nullopt, GroupOwner::user,
                               SimulatorDevice("abc-1", "iPhone 16", std::nullopt, std::nullopt));
  EXPECT_EQ(label({{{simulated, 2.0}}}), "Top: iPhone 16");
  // Live names are raw: they are made safe, and a name that looks like the
  // placeholder is quoted.
  EXPECT_EQ(label({{{systemApp(""), 2.0}}}), "Top: \u27E8no name\u27E9");
  EXPECT_EQ(label({{{userApp("\u27E8no name\u27E9"), 2.0}}}), "Top: \u201C\u27E8no name\u27E9\u201D");
  EXPECT_EQ(label({{{userApp("Evil\nName"), 2.0}}}), "Top: Evil\u00A0\u23CE\u00A0Name");
  // No apps: no label.
  EXPECT_EQ(label({{}, {}}), std::nullopt);
}

TEST(NowSeriesTest, StoredTopLabelsAreNotMadeSafeTwice) {
  // A stored bucket's top app was made safe when the timeline was read.
  const std::vector<TimelinePoint> stored{
      storedPoint(after(0), after(60), 5.0, "\u27E8no name\u27E9"),
      storedPoint(after(60), after(120), 5.0, "Xorg"),
      storedPoint(after(120), after(180), 5.0, "com.apple.CoreSimulator.CoreSimulatorService"),
      storedPoint(after(180), after(240), 5.0, "Mail"),
      storedPoint(after(240), after(300), 5.0),
  };
  const auto series = NowSeries::series(stored, {}, after(0), after(300), NowChartMetric::power, 20).samples;
  std::vector<std::optional<std::string>> details;
  for (const PowerSample& sample : series) {
    details.push_back(sample.detail);
  }
  EXPECT_EQ(details, (std::vector<std::optional<std::string>>{"Top: \u27E8no name\u27E9", "Top: Screen drawing",
                                                              "Top: Simulator service", "Top: Mail", std::nullopt}));
}

TEST(NowSeriesTest, RecentPointsAreTheLastFiveMinutesUpToNow) {
  const std::vector<LiveHistoryPoint> points{
      livePoint(after(0), 1.0),    livePoint(after(0.5), 2.0), livePoint(after(300), 3.0),
      livePoint(after(250), 4.0),  livePoint(after(301), 5.0),
  };
  const LivePoints recent = NowSeries::recent(points, after(300));
  ASSERT_EQ(recent.size(), 3u);
  // In the history's order, pointing into it.
  EXPECT_EQ(recent[0], &points[1]);
  EXPECT_EQ(recent[1], &points[2]);
  EXPECT_EQ(recent[2], &points[3]);
}

TEST(NowSeriesTest, ServiceNamesComeFromTheTablesElseTheSafeName) {
  EXPECT_EQ(NowSeries::serviceName("kthreadd"), "Linux kernel");
  EXPECT_EQ(NowSeries::serviceName("launchd_sim"), "iOS Simulator");
  EXPECT_EQ(NowSeries::serviceName("my\tdaemon"), "my daemon");
  EXPECT_EQ(NowSeries::serviceName(std::string(300, 'x')), std::string(255, 'x') + "\u2026");
}

}  // namespace now_series_test
