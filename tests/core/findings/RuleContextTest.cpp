/*
 * Tests RuleContext, which turns FindingsData, a configuration and a time zone into per-sample
 * tables: a segment index that rises at long gaps, the local day each sample belongs to, and
 * prefix sums of recorded seconds. The query methods are checked against those tables: days(),
 * period and dayPeriod, battery energy and percent drop, time-weighted CPU, per-app sums, and
 * ranking of related apps. Small helpers build samples at chosen timestamps with a fixed interval,
 * so each case sets its own gaps and day boundaries by hand.
 */
#include "core/findings/RuleContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Sample = FindingsData::Sample;
using AppUsage = FindingsData::AppUsage;

namespace rule_context_test {

// Throws instead of returning the optional, so an unknown identifier fails the test at once rather
// than dereferencing an empty value.
TimeZone zone(const char* identifier) {
  const std::optional<TimeZone> found = TimeZone::named(identifier);
  if (!found) {
    throw std::runtime_error(std::string("no time zone ") + identifier);
  }
  return *found;
}

// Samples at the given timestamps with 60 s intervals.
FindingsData samplesAt(const std::vector<int64_t>& timestamps, double interval = 60) {
  FindingsData data;
  for (int64_t t : timestamps) {
    // No app entries: these samples carry only timing.
    data.append(Sample{.timestamp = t, .intervalSeconds = interval}, {});
  }
  return data;
}

TEST(RuleContextTest, SegmentsBreakOnlyAtGapsLongerThanTheLimit) {
  FindingsConfiguration configuration;
  // A gap runs from a sample's start (timestamp minus interval) back to the previous timestamp,
  // e.g. 1481 - 60 - 1270 = 151, which exceeds 150 and starts segment 1.
  configuration.maxGapSeconds = 150;
  // Gaps between an interval's start and the previous timestamp: 0, 150
  // (equal: same segment), 151 (next segment), 0.
  const FindingsData data = samplesAt({1000, 1060, 1270, 1481, 1541});
  const RuleContext context(data, configuration, TimeZone::utc());
  EXPECT_EQ(context.segment, (std::vector<size_t>{0, 0, 0, 1, 1}));
}

TEST(RuleContextTest, PrefixSumsRecordedSeconds) {
  FindingsData data;
  data.append(Sample{.timestamp = 60, .intervalSeconds = 60}, {});
  data.append(Sample{.timestamp = 100, .intervalSeconds = 30.5}, {});
  data.append(Sample{.timestamp = 200, .intervalSeconds = 0.25}, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  // sums[i] totals the first i intervals after a leading 0, so sum(1, 2) covers samples 1 and 2
  // inclusive: 90.75 - 60 = 30.75.
  EXPECT_EQ(context.recordedPrefix.sums, (std::vector<double>{0, 60, 90.5, 90.75}));
  EXPECT_EQ(context.recordedPrefix.sum(1, 2), 30.75);
  EXPECT_EQ(Prefix({1, 2, 3}).sums, (std::vector<double>{0, 1, 3, 6}));
  // Even empty input keeps the single leading 0, so every range sum stays defined.
  EXPECT_EQ(Prefix(std::vector<double>{}).sums, (std::vector<double>{0}));
}

TEST(RuleContextTest, SampleEndingAtLocalMidnightBelongsToTheDayBefore) {
  // 2024-03-05 00:00 in Berlin (UTC+1) is 2024-03-04 23:00 UTC.
  const int64_t midnight = 1709593200;
  const FindingsData data = samplesAt({midnight - 60, midnight, midnight + 1, midnight + 61});
  const RuleContext context(data, FindingsConfiguration{}, zone("Europe/Berlin"));
  const int64_t dayBefore = midnight - 86400;
  // A day covers timestamps after its midnight up to and including the next one, so the sample at
  // exactly midnight still maps to the day before, and midnight + 1 is the first of the new day.
  EXPECT_EQ(context.dayStart, (std::vector<int64_t>{dayBefore, dayBefore, midnight, midnight}));
  const auto days = context.days();
  ASSERT_EQ(days.size(), 2u);
  // days() groups consecutive samples with the same day start into inclusive first and last
  // indices.
  EXPECT_EQ(days[0], (std::pair<int64_t, std::pair<size_t, size_t>>{dayBefore, {0, 1}}));
  EXPECT_EQ(days[1], (std::pair<int64_t, std::pair<size_t, size_t>>{midnight, {2, 3}}));
}

TEST(RuleContextTest, DaysAroundClockChangesAreLocalDaysOf23And25Hours) {
  struct Case {
    const char* zone;
    int64_t dayStart;  // local midnight of the day of the change
    int64_t hours;     // its length
  };
  const Case cases[] = {
      {"Europe/Berlin", 1711839600, 23},     // 2024-03-31
      {"Europe/Berlin", 1729980000, 25},     // 2024-10-27
      {"America/New_York", 1710046800, 23},  // 2024-03-10
      {"Australia/Adelaide", 1712410200, 25},  // 2024-04-07, a half-hour zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The next midnight comes 23 or 25 hours later, not 24, so a day length taken from a fixed
    // 86400 would miss it.
    const int64_t next = c.dayStart + c.hours * 3600;
    // Samples every 30 minutes from one hour before the day to one hour after.
    std::vector<int64_t> timestamps;
    // Starting an hour early and ending an hour late puts samples in the neighbouring days, which
    // is why three days are expected and days[1] is the day of the change.
    for (int64_t t = c.dayStart - 3600; t <= next + 3600; t += 1800) {
      timestamps.push_back(t);
    }
    const FindingsData data = samplesAt(timestamps, 1800);
    const RuleContext context(data, FindingsConfiguration{}, zone(c.zone));
    const auto days = context.days();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1].first, c.dayStart);
    EXPECT_EQ(days[2].first, next);
    // The day's samples end after its start, up to and including its end.
    EXPECT_EQ(data.samples[days[1].second.first].timestamp, c.dayStart + 1800);
    EXPECT_EQ(data.samples[days[1].second.second].timestamp, next);
  }
}

TEST(RuleContextTest, HalfHourZoneDaysStartAtLocalMidnight) {
  // 2024-03-05 00:00 in Kolkata (UTC+5:30) is 2024-03-04 18:30 UTC.
  const int64_t midnight = 1709577000;
  const FindingsData data = samplesAt({midnight, midnight + 60});
  const RuleContext context(data, FindingsConfiguration{}, zone("Asia/Kolkata"));
  // As in Berlin, midnight itself closes the day before; only midnight + 60 lands in the new day.
  EXPECT_EQ(context.dayStart, (std::vector<int64_t>{midnight - 86400, midnight}));
}

TEST(RuleContextTest, EmptyDataHasEmptyLists) {
  const FindingsData data;
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  EXPECT_TRUE(context.segment.empty());
  EXPECT_TRUE(context.dayStart.empty());
  EXPECT_TRUE(context.days().empty());
  // The prefix still holds its leading 0 when there are no samples.
  EXPECT_EQ(context.recordedPrefix.sums, (std::vector<double>{0}));
}

TEST(RuleContextTest, PeriodOfARun) {
  FindingsData data;
  data.append(Sample{.timestamp = 1000, .intervalSeconds = 60.5}, {});
  data.append(Sample{.timestamp = 1060, .intervalSeconds = 60}, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  // The start is the first sample's timestamp minus its interval (1000 - 60.5 = 939.5, given as
  // 939), the end is the last timestamp, and the last value adds the intervals: 60.5 + 60 = 120.5.
  EXPECT_EQ(context.period(0, 0), (FindingPeriod{939, 1000, false, 60.5}));
  EXPECT_EQ(context.period(0, 1), (FindingPeriod{939, 1060, true, 120.5}));
  EXPECT_EQ(context.period(1, 1), (FindingPeriod{1000, 1060, true, 60}));
}

TEST(RuleContextTest, ADayPeriodStartsNoEarlierThanItsDay) {
  // 2024-03-05 00:00 in Berlin; readings 37 s past each minute, so the day's
  // first reading began 23 s before midnight.
  const int64_t midnight = 1709593200;
  const FindingsData data = samplesAt({midnight - 23, midnight + 37, midnight + 97, midnight + 86400 - 23});
  const RuleContext context(data, FindingsConfiguration{}, zone("Europe/Berlin"));
  // The plain period starts at midnight + 37 - 60, before the day.
  EXPECT_EQ(context.period(1, 3).start, midnight - 23);
  // dayPeriod moves the start up to the first sample's day start, yet the recorded seconds stay
  // the full 3 × 60 = 180.
  EXPECT_EQ(context.dayPeriod(1, 3), (FindingPeriod{midnight, midnight + 86400 - 23, true, 180}));
  // Inside the day it is the ordinary period.
  EXPECT_EQ(context.dayPeriod(2, 3), context.period(2, 3));
}

TEST(RuleContextTest, BatteryEnergyCountsOnlyDischargeOnBattery) {
  FindingsData data;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  data.append(Sample{.timestamp = 60, .intervalSeconds = 60, .onBattery = true, .dischargeWatts = 10}, {});
  data.append(Sample{.timestamp = 120, .intervalSeconds = 60, .onBattery = false, .dischargeWatts = 10}, {});
  data.append(Sample{.timestamp = 180, .intervalSeconds = 60, .onBattery = true, .dischargeWatts = -3}, {});
  data.append(Sample{.timestamp = 240, .intervalSeconds = 60, .onBattery = true, .dischargeWatts = nan}, {});
  data.append(Sample{.timestamp = 300, .intervalSeconds = 30, .onBattery = true}, {});
  data.append(Sample{.timestamp = 360, .intervalSeconds = 30, .dischargeWatts = 5}, {});
  data.append(Sample{.timestamp = 420, .intervalSeconds = 30, .onBattery = true, .dischargeWatts = 2}, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  // Only sample 0 (10 W × 60 s = 600 J) and sample 6 (2 W × 30 s = 60 J) count; off battery,
  // negative, NaN or absent watts add nothing.
  EXPECT_EQ(context.batteryEnergyJoules(0, 6), 600 + 60);
  // Samples 1 to 5 hold no counting sample, so the result is 0.
  EXPECT_EQ(context.batteryEnergyJoules(1, 5), 0);
}

TEST(RuleContextTest, BatteryDropSumsFallsWithinSegments) {
  struct Case {
    const char* name;
    std::vector<int64_t> timestamps;
    std::vector<std::optional<double>> percents;
    size_t first;
    std::optional<double> drop;
  };
  // With 80, 79, 81, 78 the falls are 1 and 3 and the rise adds nothing, giving 4; a pair that
  // straddles a gap is dropped, and the pair ending at the run's first sample is included, so 90
  // to 79 across a gap leaves only 3. No readings give nullopt, while readings with no usable pair
  // give 0.
  const std::vector<Case> cases = {
      {"one segment", {60, 120, 180, 240}, {80, 79, 81, 78}, 0, 4},
      {"gap before the rise", {60, 120, 1000, 1060}, {80, 79, 81, 78}, 0, 4},
      {"gap before the fall", {60, 120, 180, 1000}, {80, 79, 81, 78}, 0, 1},
      {"pair before the run counts", {60, 120, 180, 240}, {80, 79, 81, 78}, 1, 4},
      {"pair before the run across a gap", {60, 1000, 1060, 1120}, {90, 79, 81, 78}, 1, 3},
      {"no percentage", {60, 120}, {std::nullopt, std::nullopt}, 0, std::nullopt},
      {"missing readings skip their pairs", {60, 120, 180}, {80, std::nullopt, 70}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindingsData data;
    for (size_t k = 0; k < c.timestamps.size(); ++k) {
      data.append(Sample{.timestamp = c.timestamps[k], .intervalSeconds = 60, .batteryPercent = c.percents[k]}, {});
    }
    const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
    EXPECT_EQ(context.batteryPercentDrop(c.first, c.timestamps.size() - 1), c.drop);
  }
}

TEST(RuleContextTest, AverageCpuIsTimeWeighted) {
  FindingsData data;
  data.append(Sample{.timestamp = 60, .intervalSeconds = 60, .cpuPercent = 100}, {});
  data.append(Sample{.timestamp = 80, .intervalSeconds = 20, .cpuPercent = 300}, {});
  data.append(Sample{.timestamp = 90, .intervalSeconds = 0, .cpuPercent = 900}, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  // Weighted by interval: (100 × 60 + 300 × 20) / 80 = 150, paired with the 80 seconds weighed.
  EXPECT_EQ(context.averageCpuPercent(0, 1), (std::pair<double, double>{150, 80}));
  // A zero-length interval gives {0, 0} instead of dividing by zero.
  EXPECT_EQ(context.averageCpuPercent(2, 2), (std::pair<double, double>{0, 0}));
}

TEST(RuleContextTest, AppSumsSplitSamplesWithAndWithoutAppTotals) {
  const ProcessGroup a("A", std::nullopt, GroupOwner::user, std::nullopt);
  const ProcessGroup b("B", std::nullopt, GroupOwner::user, std::nullopt);
  FindingsData data;
  data.append(Sample{.timestamp = 60, .intervalSeconds = 60, .hasAppTotals = true},
              {{a, AppUsage(10, 100, 1000, 5.0, 4.0)}, {b, AppUsage(1, 1, 1, std::nullopt, 3.0)}});
  data.append(Sample{.timestamp = 120, .intervalSeconds = 60},
              {{a, AppUsage(2, 20, 200, std::nullopt, 1.0)}});
  data.append(Sample{.timestamp = 180, .intervalSeconds = 60, .hasAppTotals = true}, {{b, AppUsage(4, 4, 4, 2.0)}});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());

  const AppSums sums = context.appSums(0, 2);
  ASSERT_EQ(sums.size(), 2u);
  // The first three values add every sample listing A (10 + 2, 100 + 20, 1000 + 200); the next two
  // add only samples with app totals (10, 100); 6 is 10 - 4 from that sample; the last counts are
  // samples listing A (2) and those with totals (1).
  EXPECT_EQ(sums.at(0), (AppSum{12, 120, 1200, 5, 10, 100, 6, 2, 1, std::nullopt, std::nullopt}));
  // B's listed CPU above its total adds no unlisted CPU; an absent task count adds 0.
  EXPECT_EQ(sums.at(1), (AppSum{5, 5, 5, 2, 5, 5, 0, 2, 2, std::nullopt, std::nullopt}));

  // This overload sums only the given sample indices; sample 1 has no app totals, so only the
  // all-sample values and one listing count are set.
  const AppSums picked = context.appSums(std::vector<size_t>{1});
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked.at(0), (AppSum{2, 20, 200, 0, 0, 0, 0, 1, 0, std::nullopt, std::nullopt}));
  EXPECT_TRUE(context.appSums(std::vector<size_t>{}).empty());
}

TEST(RuleContextTest, RelatedAppsRankByValueThenName) {
  FindingsData data;
  for (const char* name : {"Zed", "Alpha", "Mid", "Idle"}) {
    // Interning in this order gives indices 0 Zed, 1 Alpha, 2 Mid, 3 Idle, which the sums below
    // key on.
    data.internApp(ProcessGroup(name, std::string("com.example.") + name, GroupOwner::user, std::nullopt));
  }
  data.append(Sample{.timestamp = 60}, {});
  const RuleContext context(data, FindingsConfiguration{}, TimeZone::utc());
  AppSums sums;
  sums[0].energyJoules = 30;
  sums[0].cpuSeconds = 60;
  sums[1].energyJoules = 30;
  sums[1].cpuSeconds = 30;
  sums[2].energyJoules = 40;
  sums[2].cpuSeconds = 15;
  sums[3].energyJoules = 0;
  sums[3].cpuSeconds = 0;

  const auto byEnergy = context.relatedAppsByEnergy(sums, 2, "energy", "J");
  ASSERT_EQ(byEnergy.size(), 2u);
  // Shares divide by the total of 100 J: Mid's 40 J gives 0.4.
  EXPECT_EQ(byEnergy[0], (FindingApp{"energy", "Mid", "com.example.Mid", 40, "J", 0.4}));
  // Equal energy: ascending name.
  EXPECT_EQ(byEnergy[1], (FindingApp{"energy", "Alpha", "com.example.Alpha", 30, "J", 0.3}));
  // With room for ten only three come back: Idle's 0 J is left out.
  EXPECT_EQ(context.relatedAppsByEnergy(sums, 10, "energy", "J").size(), 3u);

  const auto byCores = context.relatedAppsByCores(sums, 60, 5, "cpu", "cores");
  ASSERT_EQ(byCores.size(), 3u);
  // Cores are CPU seconds over the 60 s span (1, 0.5, 0.25), and the share divides by their total
  // 1.75.
  EXPECT_EQ(byCores[0], (FindingApp{"cpu", "Zed", "com.example.Zed", 1, "cores", 1.0 / 1.75}));
  EXPECT_EQ(byCores[2].name, "Mid");
  EXPECT_EQ(byCores[2].value, 0.25);

  AppSums idle;
  idle[3].energyJoules = 0;
  EXPECT_TRUE(context.relatedAppsByEnergy(idle, 3, "energy", "J").empty());
  AppSums negative;
  negative[0].energyJoules = 5;
  negative[1].energyJoules = -5;
  // The total is 0: no shares.
  const auto withoutShare = context.relatedAppsByEnergy(negative, 3, "energy", "J");
  ASSERT_EQ(withoutShare.size(), 1u);
  // Only the positive entry is listed; with the 5 and -5 totalling 0 no share is given instead of
  // dividing by zero.
  EXPECT_FALSE(withoutShare[0].share.has_value());
}

}  // namespace rule_context_test
