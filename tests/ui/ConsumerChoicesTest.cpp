/*
 * Tests the three choices of the consumer view: scope, period and metric. It covers each value's
 * text round trip and its rejection of near misses, titles and phrases, the time range each period
 * covers, and which metrics are offered with and without a battery. It also covers the unit each
 * metric's scale switches to and the summary built around a period's phrase. Ranges are computed
 * in UTC against one fixed instant, so the expected bounds are plain second counts.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/features/consumers/ConsumerScope.h"

namespace consumer_choices_test {

// 2023-11-14 22:13:20.750 UTC; the local day starts at 1'699'920'000.
const Date kNow = dateFromUnixSeconds(1'700'000'000.75);
// The fixed instant cut to whole seconds: ranges end here, with the .75 dropped.
constexpr int64_t kNowSeconds = 1'700'000'000;
constexpr int64_t kDayStart = 1'699'920'000;

// Builds a battery status from whether the machine is on battery and the run's start and end
// seconds; the first field is always true here.
BatteryStatus run(bool onBattery, std::optional<int64_t> start, std::optional<int64_t> end) {
  return BatteryStatus{true, onBattery, start, end};
}


TEST(ConsumerChoicesTest, RawValuesNameExactlyOneCase) {
  for (ConsumerScope scope : ConsumerScopes::all) {
    EXPECT_EQ(parseConsumerScope(toString(scope)), scope);
  }
  for (ConsumerPeriod period : ConsumerPeriods::all) {
    EXPECT_EQ(parseConsumerPeriod(toString(period)), period);
  }
  for (ConsumerMetric metric : ConsumerMetrics::all) {
    EXPECT_EQ(parseConsumerMetric(toString(metric)), metric);
  }
  // Parsing is exact: another case, an empty string, a trailing space, a spaced phrase or another
  // enum's word gives nothing.
  for (const char* text : {"All", "Today", "CPU", "", "today ", "last 7 days", "Battery"}) {
    EXPECT_EQ(parseConsumerScope(text), std::nullopt) << text;
    EXPECT_EQ(parseConsumerPeriod(text), std::nullopt) << text;
    EXPECT_EQ(parseConsumerMetric(text), std::nullopt) << text;
  }
  EXPECT_EQ(toString(ConsumerPeriod::sinceUnplugged), "sinceUnplugged");
  EXPECT_EQ(toString(ConsumerPeriod::last14Days), "last14Days");
  EXPECT_EQ(ConsumerScopes::title(ConsumerScope::simulators), "Simulators");
  EXPECT_EQ(ConsumerMetrics::title(ConsumerMetric::gpu), "GPU");
}

TEST(ConsumerChoicesTest, OnlySinceUnpluggedIsWordedByTheBattery) {
  // Only sinceUnplugged reads the flag: on battery it reads since unplugged, otherwise it points
  // to the last time on battery.
  EXPECT_EQ(ConsumerPeriods::title(ConsumerPeriod::sinceUnplugged, true), "Since unplugged");
  EXPECT_EQ(ConsumerPeriods::title(ConsumerPeriod::sinceUnplugged, false), "Last time on battery");
  EXPECT_EQ(ConsumerPeriods::phrase(ConsumerPeriod::sinceUnplugged, true), "since unplugged");
  EXPECT_EQ(ConsumerPeriods::phrase(ConsumerPeriod::sinceUnplugged, false), "the last time on battery");
  for (bool onBattery : {true, false}) {
    EXPECT_EQ(ConsumerPeriods::title(ConsumerPeriod::last24Hours, onBattery), "24 hours");
    EXPECT_EQ(ConsumerPeriods::phrase(ConsumerPeriod::last7Days, onBattery), "in the last 7 days");
    EXPECT_EQ(ConsumerPeriods::phrase(ConsumerPeriod::last14Days, onBattery), "in the last 14 days");
    EXPECT_EQ(ConsumerPeriods::phrase(ConsumerPeriod::today, onBattery), "today");
  }
}

TEST(ConsumerChoicesTest, PeriodRanges) {
  struct Case {
    const char* what;
    ConsumerPeriod period;
    Date now;
    BatteryStatus battery;
    PeriodRange expected;
  };
  // Today runs from the day start to the whole second of now. 24 hours, 7 days and 14 days
  // subtract 86400, 604800 and 1209600 seconds. The start never goes below 0, and at second 0 the
  // end is 1, so even then the range spans a second.
  const BatteryStatus none = BatteryStatus::noBattery;
  // sinceUnplugged falls back to today when there is no run or no end. Otherwise it starts one
  // second before the run and ends now while on battery; off battery it ends at the run's end, but
  // never before its start. A run from 0 starts at 0.
  const std::vector<Case> cases{
      {"today", ConsumerPeriod::today, kNow, none, {kDayStart, kNowSeconds}},
      {"24 hours", ConsumerPeriod::last24Hours, kNow, none, {kNowSeconds - 86400, kNowSeconds}},
      {"7 days", ConsumerPeriod::last7Days, kNow, none, {kNowSeconds - 604800, kNowSeconds}},
      {"14 days", ConsumerPeriod::last14Days, kNow, none, {kNowSeconds - 1209600, kNowSeconds}},
      {"14 days in the first two weeks", ConsumerPeriod::last14Days, dateFromUnixSeconds(1000.5), none, {0, 1000}},
      {"14 days at the epoch", ConsumerPeriod::last14Days, dateFromUnixSeconds(0), none, {0, 1}},
      {"no run", ConsumerPeriod::sinceUnplugged, kNow, none, {kDayStart, kNowSeconds}},
      {"start without end", ConsumerPeriod::sinceUnplugged, kNow, run(true, kNowSeconds - 600, std::nullopt),
       {kDayStart, kNowSeconds}},
      {"on battery ends now", ConsumerPeriod::sinceUnplugged, kNow, run(true, kNowSeconds - 600, kNowSeconds - 60),
       {kNowSeconds - 601, kNowSeconds}},
      {"off battery ends at the run's end", ConsumerPeriod::sinceUnplugged, kNow,
       run(false, kNowSeconds - 9000, kNowSeconds - 3000), {kNowSeconds - 9001, kNowSeconds - 3000}},
      {"off battery never before the start", ConsumerPeriod::sinceUnplugged, kNow,
       run(false, kNowSeconds - 9000, kNowSeconds - 9500), {kNowSeconds - 9001, kNowSeconds - 9000}},
      {"a run from second 0", ConsumerPeriod::sinceUnplugged, kNow, run(false, 0, 120), {0, 120}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsumerPeriods::range(c.period, c.now, TimeZone::utc(), c.battery), c.expected) << c.what;
  }
}

TEST(ConsumerChoicesTest, OfferedMetricsDependOnTheBattery) {
  using M = ConsumerMetric;
  // With a battery, battery takes energy's place at the front, and the other four keep their
  // order.
  EXPECT_EQ(ConsumerMetrics::offered(true), (std::vector<M>{M::battery, M::cpu, M::gpu, M::memory, M::disk}));
  EXPECT_EQ(ConsumerMetrics::offered(false), (std::vector<M>{M::cpu, M::gpu, M::energy, M::memory, M::disk}));
}

TEST(ConsumerChoicesTest, ScalesSwitchAtTheirThresholds) {
  struct Case {
    ConsumerMetric metric;
    double top;
    ConsumerScale expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // CPU and GPU switch from minutes to hours at 7200 seconds, two hours, and NaN expects hours.
  // Memory switches at 2^30 bytes, with a 1048576 divisor for MB. Disk switches at 1e9 with
  // decimal divisors. Energy and battery always use watt-hours with divisor 3600.
  const std::vector<Case> cases{
      {ConsumerMetric::cpu, 0, {"CPU, min", 60, "CPU minutes"}},
      {ConsumerMetric::cpu, 7199.9, {"CPU, min", 60, "CPU minutes"}},
      {ConsumerMetric::cpu, 7200, {"CPU, h", 3600, "CPU hours"}},
      {ConsumerMetric::cpu, nan, {"CPU, h", 3600, "CPU hours"}},
      {ConsumerMetric::gpu, 60, {"GPU, min", 60, "GPU minutes"}},
      {ConsumerMetric::gpu, 7200, {"GPU, h", 3600, "GPU hours"}},
      {ConsumerMetric::energy, 1e9, {"Energy, Wh", 3600, "watt-hours of CPU energy"}},
      {ConsumerMetric::battery, 0, {"Energy, Wh", 3600, "watt-hours of CPU energy"}},
      {ConsumerMetric::memory, 0, {"Average, MB", 1048576, "MB on average"}},
      {ConsumerMetric::memory, 1073741823, {"Average, MB", 1048576, "MB on average"}},
      {ConsumerMetric::memory, 1073741824, {"Average, GB", 1073741824, "GB on average"}},
      {ConsumerMetric::disk, 999999999, {"Written, MB", 1e6, "MB written"}},
      {ConsumerMetric::disk, 1e9, {"Written, GB", 1e9, "GB written"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsumerMetrics::scale(c.metric, c.top), c.expected) << toString(c.metric) << " " << c.top;
  }
}

TEST(ConsumerChoicesTest, SummariesWrapThePhrase) {
  // The phrase is inserted as given. Only CPU adds a sentence on what a minute means, and energy
  // and battery share one text.
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::cpu, "today"),
            "CPU time each app used today. One minute is one core busy for a minute.");
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::gpu, "in the last 7 days"),
            "GPU time each app used in the last 7 days.");
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::energy, "today"), "CPU energy each app used today.");
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::battery, "today"), "CPU energy each app used today.");
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::memory, "since unplugged"),
            "Memory each app held on average while it ran since unplugged, and at its peak.");
  EXPECT_EQ(ConsumerMetrics::summary(ConsumerMetric::disk, "today"), "Data each app wrote to disk today.");
}

}  // namespace consumer_choices_test
