#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/storage/StoreError.h"
#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/TempDir.h"

using namespace usage_fixtures;
using testing_support::TempDir;

namespace timeline_test {

// A whole UTC hour.
constexpr int64_t h0 = 1699999200;

const ProcessGroup mail = app("Mail", "com.apple.mail");
const ProcessGroup xcode = app("Xcode", "com.apple.dt.Xcode");

TimeZone zone(const char* identifier) {
  const auto found = TimeZone::named(identifier);
  EXPECT_TRUE(found.has_value()) << identifier;
  return found.value_or(TimeZone::utc());
}

std::vector<int64_t> starts(const Timeline& timeline) {
  std::vector<int64_t> result;
  for (const auto& bucket : timeline.buckets) result.push_back(bucket.start);
  return result;
}

std::vector<int64_t> ends(const Timeline& timeline) {
  std::vector<int64_t> result;
  for (const auto& bucket : timeline.buckets) result.push_back(bucket.endTime(timeline.bucketSeconds));
  return result;
}

std::string minutesAt(const TempDir& dir, const std::string& name, const std::vector<int64_t>& timestamps) {
  const std::string path = (dir / name).string();
  std::vector<IntervalRecord> records;
  for (const int64_t ts : timestamps) records.push_back(minute(ts));
  write(path, records);
  return path;
}

TEST(TimelineTest, RolledHourAndMinutesWithTopsAsGoldenJson) {
  TempDir dir;
  const std::string path = (dir / "rich.sqlite").string();
  IntervalRecord first = onBattery(h0 + 60, 80);
  first.processes = {process(10, "Mail", mail, 3, 6), process(11, "helper", mail, 1, 2)};
  withAppTotals(first, {appTotal(mail, 5, 9)});
  withPower(first, 30, true);
  IntervalRecord second = onBattery(h0 + 120, 79);
  second.processes = {process(10, "Mail", mail, 2, 4)};
  IntervalRecord third = minute(h0 + 3660);
  third.processes = {process(10, "Mail", mail, 1, 2), process(20, "Xcode", xcode, 4, 8)};
  withPower(third, 0, false);
  IntervalRecord fourth = minute(h0 + 3720);
  fourth.processes = {process(20, "Xcode", xcode, 4, 8)};
  withAppTotals(fourth, {appTotal(mail, 1.5, 3), appTotal(xcode, 5, 10)});
  fourth.systemPowerWatts = 12;
  fourth.gpuUtilizationPercent = 40;
  write(path, {first, second, third, fourth});
  rollUp(path, RollupTier::hourly, h0, h0 + 3600);

  StoreReader reader(path);
  const Timeline timeline = reader.timeline(h0, h0 + 7200, 3600, TimeZone::utc());
  expectGolden(JsonForm::Json(timeline), "timeline-rolled-hour-and-minutes.json");
  ASSERT_EQ(timeline.buckets.size(), 2u);
  EXPECT_EQ(timeline.buckets[0].tier, StoreTier::hour);
  EXPECT_EQ(timeline.buckets[0].topGroupName, "Mail");
  EXPECT_EQ(timeline.buckets[1].topProcessName, "Xcode");
  EXPECT_EQ(timeline.buckets[1].topGroupEnergyJoules, 18);
  // A bucket without its own battery reading reports none.
  EXPECT_FALSE(timeline.buckets[1].batteryPercentAtEnd.has_value());
}

TEST(TimelineTest, EmptyPeriodHasNoBucketsAndNoTiers) {
  TempDir dir;
  StoreReader reader(minutesAt(dir, "one.sqlite", {h0 + 60}));
  const Timeline timeline = reader.timeline(h0 + 3600, h0 + 7200, 60, TimeZone::utc());
  expectGolden(JsonForm::Json(timeline), "timeline-empty.json");
}

TEST(TimelineTest, BucketGridsFollowTheZone) {
  struct Case {
    const char* name;
    const char* zone;
    int64_t since;
    int64_t until;
    int64_t bucketSeconds;
    std::vector<int64_t> samples;
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
  };
  // 2024-03-09 00:00 EST; the next midnight is 24 h later, the one after 23 h.
  constexpr int64_t march9 = 1709960400;
  constexpr int64_t march10 = march9 + 86400;
  constexpr int64_t march11 = march10 + 23 * 3600;
  // 2024-01-01 00:00 in Kolkata (UTC+5:30).
  constexpr int64_t kolkata = 1704047400;
  // 10:30 UTC.
  constexpr int64_t halfPast = h0 + 1800;
  const std::vector<Case> cases = {
      {"day buckets over a clock change", "America/New_York", march9, march11 + 86400, 86400,
       {march9 + 3600, march10 + 7200, march11 + 3600},
       {march9, march10, march11},
       {march10, march11, march11 + 86400}},
      {"hours of a half-hour zone start on its whole hours", "Asia/Kolkata", kolkata, kolkata + 14400, 3600,
       {kolkata + 1200, kolkata + 5400},
       {kolkata, kolkata + 3600},
       {kolkata + 3600, kolkata + 7200}},
      {"hours keep the minutes of since", "UTC", halfPast, halfPast + 10800, 3600,
       {halfPast + 60, halfPast + 3660, halfPast + 7260},
       {halfPast, halfPast + 3600, halfPast + 7200},
       {halfPast + 3600, halfPast + 7200, halfPast + 10800}},
      {"a row on a bucket start belongs to the bucket before", "UTC", h0, h0 + 7200, 3600,
       {h0 + 3600, h0 + 3660},
       {h0, h0 + 3600},
       {h0 + 3600, h0 + 7200}},
      {"lengths that fit no day run from since in UTC", "UTC", kolkata + 100, kolkata + 30000, 7000,
       {kolkata + 7000, kolkata + 7200, kolkata + 21101},
       {kolkata + 100, kolkata + 7100, kolkata + 21100},
       {kolkata + 7100, kolkata + 14100, kolkata + 28100}},
      {"and ignore the zone", "Asia/Kolkata", kolkata + 100, kolkata + 30000, 7000,
       {kolkata + 7000, kolkata + 7200, kolkata + 21101},
       {kolkata + 100, kolkata + 7100, kolkata + 21100},
       {kolkata + 7100, kolkata + 14100, kolkata + 28100}},
  };
  TempDir dir;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreReader reader(minutesAt(dir, "grid" + std::to_string(index++) + ".sqlite", c.samples));
    const Timeline timeline = reader.timeline(c.since, c.until, c.bucketSeconds, zone(c.zone));
    EXPECT_EQ(starts(timeline), c.starts);
    EXPECT_EQ(ends(timeline), c.ends);
  }
}

TEST(TimelineTest, RolledHourLandsWholeInTheMinuteWhereItBegins) {
  TempDir dir;
  std::vector<int64_t> timestamps;
  for (int64_t ts = h0 + 60; ts <= h0 + 3600; ts += 60) timestamps.push_back(ts);
  timestamps.push_back(h0 + 3660);
  const std::string path = minutesAt(dir, "hour.sqlite", timestamps);
  rollUp(path, RollupTier::hourly, h0, h0 + 3600);
  StoreReader reader(path);
  const Timeline timeline = reader.timeline(h0 - 600, h0 + 7200, 60, TimeZone::utc());
  ASSERT_EQ(timeline.buckets.size(), 2u);
  EXPECT_EQ(timeline.buckets[0].start, h0);
  EXPECT_EQ(timeline.buckets[0].end, h0 + 60);
  EXPECT_EQ(timeline.buckets[0].sampleCount, 60);
  EXPECT_EQ(timeline.buckets[0].recordedSeconds, 3600);
  EXPECT_EQ(timeline.buckets[0].tier, StoreTier::hour);
  EXPECT_EQ(timeline.buckets[1].start, h0 + 3600);
  EXPECT_FALSE(timeline.buckets[1].tier.has_value());
  ASSERT_EQ(timeline.tiers.size(), 2u);
  EXPECT_EQ(timeline.tiers[0], (TierSpan{StoreTier::hour, 1, 60, 3600, h0, h0 + 3600}));
  EXPECT_EQ(timeline.tiers[1], (TierSpan{StoreTier::minute, 1, 1, 60, h0 + 3660, h0 + 3660}));
}

TEST(TimelineTest, BucketFedByDayAndHourRowsReportsDay) {
  TempDir dir;
  // Local day 2023-11-14 in UTC, then the first hour of the next day, then a minute.
  constexpr int64_t day = 1699920000;
  const std::string path =
      minutesAt(dir, "tiers.sqlite", {day + 3600, day + 86400 + 600, day + 86400 + 3660, day + 172800 + 60});
  rollUp(path, RollupTier::daily, day, day + 86400);
  rollUp(path, RollupTier::hourly, day + 86400, day + 90000);
  StoreReader reader(path);
  const Timeline timeline = reader.timeline(day, day + 4 * 86400, 2 * 86400, TimeZone::utc());
  ASSERT_EQ(timeline.buckets.size(), 2u);
  EXPECT_EQ(timeline.buckets[0].tier, StoreTier::day);
  EXPECT_EQ(timeline.buckets[0].sampleCount, 3);
  EXPECT_EQ(timeline.buckets[1].start, day + 172800);
  EXPECT_FALSE(timeline.buckets[1].tier.has_value());
  ASSERT_EQ(timeline.tiers.size(), 3u);
  EXPECT_EQ(timeline.tiers[0].tier, StoreTier::day);
  EXPECT_EQ(timeline.tiers[1].tier, StoreTier::hour);
  EXPECT_EQ(timeline.tiers[2].tier, StoreTier::minute);
}

TEST(TimelineTest, ProcessOutsideKnownAppsCanBeTopProcessButNoTopApp) {
  TempDir dir;
  const std::string path = (dir / "ungrouped.sqlite").string();
  IntervalRecord record = minute(h0 + 60);
  record.processes = {process(1, "legacy", std::nullopt, 5, 9), process(2, "Mail", mail, 1, 1)};
  IntervalRecord alone = minute(h0 + 3660);
  alone.processes = {process(1, "legacy", std::nullopt, 5, 9)};
  write(path, {record, alone});
  StoreReader reader(path);
  const Timeline timeline = reader.timeline(h0, h0 + 7200, 3600, TimeZone::utc());
  ASSERT_EQ(timeline.buckets.size(), 2u);
  EXPECT_EQ(timeline.buckets[0].topProcessName, "legacy");
  EXPECT_EQ(timeline.buckets[0].topGroupName, "Mail");
  EXPECT_EQ(timeline.buckets[0].topGroupEnergyJoules, 1);
  EXPECT_EQ(timeline.buckets[1].topProcessName, "legacy");
  EXPECT_FALSE(timeline.buckets[1].topGroupName.has_value());
  EXPECT_FALSE(timeline.buckets[1].topGroupOwner.has_value());
}

// Eight hours of minutes from h0: `first` runs in the first hour, `later` in
// the other seven, every other one of those minutes with the app totals
// `totals`. The first hour is rolled up into `tier`.
void writeEightHours(const std::string& path, const std::vector<ProcessRecord>& first,
                     const std::vector<ProcessRecord>& later, const std::vector<GroupRecord>& totals,
                     RollupTier tier = RollupTier::hourly) {
  std::vector<IntervalRecord> records;
  for (int64_t index = 0; index < 8 * 60; ++index) {
    IntervalRecord record = minute(h0 + 60 * (index + 1));
    record.processes = index < 60 ? first : later;
    if (index >= 60 && index % 2 == 0) {
      withAppTotals(record, totals);
    }
    records.push_back(record);
  }
  write(path, records);
  rollUp(path, tier, h0, h0 + 3600);
}

// alpha (in Mail) alone in the first hour, rolled up, then beside beta (in
// Xcode), whose energy per minute is higher.
void writeCloseTops(const std::string& path) {
  writeEightHours(path, {process(1, "alpha", mail, 1, 10)},
                  {process(1, "alpha", mail, 0.01, 0.05), process(2, "beta", xcode, 1, 1.45)},
                  {appTotal(mail, 0.1, 0.1), appTotal(xcode, 1, 1.5)});
}

// One day bucket over a rolled-up hour and seven hours of minutes, every
// other minute with app totals: the tops are decided over the rolled-up and
// the minute energies together (neither part alone decides them), on one
// connection and on several.
TEST(TimelineTest, TopsOfABucketAddRolledUpAndMinuteEnergies) {
  TempDir dir;
  const std::string path = (dir / "tops.sqlite").string();
  writeCloseTops(path);

  // alpha: 600 + 420 x 0.05 against beta's 420 x 1.45; Mail: 600 + 210 x
  // 0.05 + 210 x 0.1 against Xcode's 210 x 1.45 + 210 x 1.5.
  for (const int connections : {1, 4}) {
    StoreReader reader(path);
    reader.setScanConnections(connections);
    const Timeline timeline = reader.timeline(h0, h0 + 86400, 86400, TimeZone::utc());
    ASSERT_EQ(timeline.buckets.size(), 1u) << connections;
    const TimelineBucket& bucket = timeline.buckets[0];
    EXPECT_EQ(bucket.tier, StoreTier::hour);
    EXPECT_EQ(bucket.topProcessName, "alpha") << connections;
    EXPECT_NEAR(bucket.topProcessEnergyJoules.value_or(0), 621, 1e-9) << connections;
    EXPECT_EQ(bucket.topGroupName, "Mail") << connections;
    EXPECT_NEAR(bucket.topGroupEnergyJoules.value_or(0), 631.5, 1e-9) << connections;
  }
}

// Without tops, every bucket is the one with tops but for the names and
// energies of its top process and app, over rolled-up and minute rows alike,
// on one connection and on several.
TEST(TimelineTest, UnnamedTimelineIsTheNamedOneWithoutItsTops) {
  TempDir dir;
  const std::string path = (dir / "unnamed.sqlite").string();
  writeCloseTops(path);
  for (const int connections : {1, 4}) {
    StoreReader reader(path);
    reader.setScanConnections(connections);
    Timeline expected = reader.timeline(h0, h0 + 86400, 3600, TimeZone::utc());
    ASSERT_EQ(expected.buckets.size(), 8u) << connections;
    ASSERT_TRUE(expected.buckets.back().topProcessName.has_value()) << connections;
    for (TimelineBucket& bucket : expected.buckets) {
      bucket.topProcessName.reset();
      bucket.topProcessEnergyJoules.reset();
      bucket.topGroupName.reset();
      bucket.topGroupBundleID.reset();
      bucket.topGroupEnergyJoules.reset();
      bucket.topGroupOwner.reset();
    }
    EXPECT_EQ(reader.timeline(h0, h0 + 86400, 3600, TimeZone::utc(), TimelineTops::unnamed), expected)
        << connections;
  }
}

TEST(TimelineTest, EqualEnergyTopsGoToTheNameThatSortsFirst) {
  TempDir dir;
  const std::string path = (dir / "ties.sqlite").string();
  IntervalRecord record = minute(h0 + 60);
  record.processes = {process(1, "zsh", app("Terminal"), 1, 4), process(2, "bash", app("Alacritty"), 1, 4)};
  write(path, {record});
  StoreReader reader(path);
  const Timeline timeline = reader.timeline(h0, h0 + 3600, 3600, TimeZone::utc());
  ASSERT_EQ(timeline.buckets.size(), 1u);
  EXPECT_EQ(timeline.buckets[0].topProcessName, "bash");
  EXPECT_EQ(timeline.buckets[0].topGroupName, "Alacritty");
}

const ProcessGroup zed = app("Zed", "dev.zed.Zed");
const ProcessGroup alacritty = app("Alacritty", "org.alacritty.Alacritty");

// Where energy is not measured every energy is 0: the top is the key with
// the most CPU time, in rolled-up rows, in minute rows and over both, with
// the same counting rules as energy (a process row counts for its app only
// in minutes without app totals). The names that sort first (awk,
// Alacritty) are not the busiest over the day.
TEST(TimelineTest, TopsWithoutEnergyGoToTheMostCpuTime) {
  for (const RollupTier tier : {RollupTier::hourly, RollupTier::daily}) {
    TempDir dir;
    const std::string path = (dir / "busy.sqlite").string();
    // No energy anywhere: zsh (in Zed) is busy in the first hour, awk (in
    // Alacritty) in the other seven.
    writeEightHours(path, {process(1, "zsh", zed, 11, 0), process(2, "awk", alacritty, 1, 0)},
                    {process(1, "zsh", zed, 0.05, 0), process(2, "awk", alacritty, 1.45, 0)},
                    {appTotal(zed, 0.1, 0), appTotal(alacritty, 1.5, 0)}, tier);
    const std::string label = std::string(tableSuffix(tier));

    // zsh: 660 + 420 x 0.05 against awk's 60 + 420 x 1.45; Zed: 660 + 210 x
    // 0.05 + 210 x 0.1 against Alacritty's 60 + 210 x 1.45 + 210 x 1.5.
    for (const int connections : {1, 4}) {
      StoreReader reader(path);
      reader.setScanConnections(connections);
      const Timeline day = reader.timeline(h0, h0 + 86400, 86400, TimeZone::utc());
      ASSERT_EQ(day.buckets.size(), 1u) << label << connections;
      const TimelineBucket& bucket = day.buckets[0];
      EXPECT_EQ(bucket.tier, tier == RollupTier::daily ? StoreTier::day : StoreTier::hour) << label;
      EXPECT_EQ(bucket.topProcessName, "zsh") << label << connections;
      EXPECT_EQ(bucket.topGroupName, "Zed") << label << connections;
      EXPECT_EQ(bucket.topGroupBundleID, "dev.zed.Zed") << label << connections;
      EXPECT_EQ(bucket.topGroupOwner, GroupOwner::user) << label << connections;
      // The top's energy stays its energy.
      EXPECT_EQ(bucket.topProcessEnergyJoules, 0) << label << connections;
      EXPECT_EQ(bucket.topGroupEnergyJoules, 0) << label << connections;
    }

    // The rolled-up hour alone, then the minutes alone.
    StoreReader reader(path);
    const Timeline hours = reader.timeline(h0, h0 + 8 * 3600, 3600, TimeZone::utc());
    ASSERT_EQ(hours.buckets.size(), 8u) << label;
    EXPECT_TRUE(hours.buckets[0].tier.has_value()) << label;
    EXPECT_EQ(hours.buckets[0].topProcessName, "zsh") << label;
    EXPECT_EQ(hours.buckets[0].topGroupName, "Zed") << label;
    for (size_t index = 1; index < hours.buckets.size(); ++index) {
      EXPECT_FALSE(hours.buckets[index].tier.has_value()) << label << index;
      EXPECT_EQ(hours.buckets[index].topProcessName, "awk") << label << index;
      EXPECT_EQ(hours.buckets[index].topGroupName, "Alacritty") << label << index;
    }
  }
}

// Where energy is measured it still decides, whatever the CPU time: awk
// (in Alacritty) uses less CPU than zsh (in Zed) but more energy, in the
// rolled-up hour and in the minutes after it.
TEST(TimelineTest, EnergyDecidesTheTopsBeforeCpuTime) {
  TempDir dir;
  const std::string path = (dir / "energy.sqlite").string();
  const std::vector<ProcessRecord> processes = {process(1, "zsh", zed, 10, 1), process(2, "awk", alacritty, 1, 3)};
  writeEightHours(path, processes, processes, {appTotal(zed, 10, 1), appTotal(alacritty, 1, 3)});

  StoreReader reader(path);
  const Timeline day = reader.timeline(h0, h0 + 86400, 86400, TimeZone::utc());
  ASSERT_EQ(day.buckets.size(), 1u);
  EXPECT_EQ(day.buckets[0].topProcessName, "awk");
  EXPECT_NEAR(day.buckets[0].topProcessEnergyJoules.value_or(0), 1440, 1e-9);
  EXPECT_EQ(day.buckets[0].topGroupName, "Alacritty");
  EXPECT_NEAR(day.buckets[0].topGroupEnergyJoules.value_or(0), 1440, 1e-9);
  const Timeline hours = reader.timeline(h0, h0 + 8 * 3600, 3600, TimeZone::utc());
  ASSERT_EQ(hours.buckets.size(), 8u);
  for (const TimelineBucket& bucket : hours.buckets) {
    EXPECT_EQ(bucket.topProcessName, "awk") << bucket.start;
    EXPECT_EQ(bucket.topGroupName, "Alacritty") << bucket.start;
  }
}

TEST(TimelineTest, BadArgumentsGiveTheirMessages) {
  TempDir dir;
  StoreReader reader(minutesAt(dir, "args.sqlite", {h0 + 60}));
  constexpr int64_t largest = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t since, until, bucketSeconds;
    const char* message;
  };
  for (const Case& c : {
           Case{10, 10, 60, "invalid argument: the period needs 0 <= since < until"},
           Case{-5, 10, 60, "invalid argument: the period needs 0 <= since < until"},
           Case{0, 10, 0, "invalid argument: bucketSeconds must be positive"},
           Case{0, 10, -60, "invalid argument: bucketSeconds must be positive"},
           Case{h0, h0 + 3600, 86401,
                "invalid argument: bucketSeconds must not exceed the period rounded up to whole days"},
           Case{h0, h0 + 86401, 2 * 86400 + 1,
                "invalid argument: bucketSeconds must not exceed the period rounded up to whole days"},
           Case{0, largest - 10, largest - 5,
                "invalid argument: bucketSeconds must not exceed the period rounded up to whole days"},
       }) {
    try {
      reader.timeline(c.since, c.until, c.bucketSeconds, TimeZone::utc());
      ADD_FAILURE() << "accepted " << c.since << " " << c.until << " " << c.bucketSeconds;
    } catch (const StoreError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Up to the period rounded up to whole days is allowed.
  EXPECT_EQ(reader.timeline(h0, h0 + 3600, 86400, TimeZone::utc()).buckets.size(), 1u);
  EXPECT_EQ(reader.timeline(h0, h0 + 86401, 2 * 86400, TimeZone::utc()).buckets.size(), 1u);
  EXPECT_NO_THROW(reader.timeline(0, largest - 86400, 86400, TimeZone::utc()));
  EXPECT_THROW(reader.timeline(0, largest, 86400, TimeZone::utc()), StoreError);
}

}  // namespace timeline_test
