#include "core/recording/TimelineBuckets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace timeline_buckets_test {

using Bucket = TimelineBuckets::Bucket;

TimeZone zone(const char* identifier) {
  auto found = TimeZone::named(identifier);
  EXPECT_TRUE(found.has_value()) << identifier;
  return found.value_or(TimeZone::utc());
}

int64_t at(const TimeZone& z, int year, int month, int day, int hour, int minute = 0) {
  return z.instant(LocalDateTime{year, month, day, hour, minute, 0});
}

// Walks the buckets from the one holding `from` until `to`, checking that they
// tile time without gaps or overlaps.
std::vector<Bucket> walk(TimelineBuckets& buckets, int64_t from, int64_t to) {
  std::vector<Bucket> result;
  for (int64_t t = from; t < to;) {
    const Bucket b = buckets.bucketContaining(t);
    EXPECT_LE(b.start, t);
    EXPECT_LT(t, b.end);
    if (!result.empty()) {
      EXPECT_EQ(result.back().end, b.start);
    }
    result.push_back(b);
    t = b.end;
  }
  return result;
}

std::string localClock(const TimeZone& z, int64_t t) {
  const LocalDateTime l = z.localDateTime(t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", l.hour, l.minute);
  return text;
}

TEST(TimelineBucketsTest, HourBucketsOnBerlinClockChangeDays) {
  const TimeZone berlin = zone("Europe/Berlin");
  // Spring forward 02:00 → 03:00: 23 one-hour buckets, 02:00 collapsing into the change.
  const int64_t spring = at(berlin, 2024, 3, 31, 0);
  TimelineBuckets springBuckets(3600, berlin, spring);
  const auto springDay = walk(springBuckets, spring, at(berlin, 2024, 4, 1, 0));
  ASSERT_EQ(springDay.size(), 23u);
  EXPECT_EQ(localClock(berlin, springDay[1].start), "01:00");
  EXPECT_EQ(springDay[2].start, 1711846800);  // the change, 03:00 CEST
  EXPECT_EQ(localClock(berlin, springDay[3].start), "04:00");
  for (const auto& b : springDay) {
    EXPECT_EQ(b.end - b.start, 3600);
  }
  // Fall back 03:00 → 02:00: 24 buckets; the one from the first 02:00 runs two hours.
  const int64_t autumn = at(berlin, 2024, 10, 27, 0);
  TimelineBuckets autumnBuckets(3600, berlin, autumn);
  const auto autumnDay = walk(autumnBuckets, autumn, at(berlin, 2024, 10, 28, 0));
  ASSERT_EQ(autumnDay.size(), 24u);
  EXPECT_EQ(autumnDay[2], (Bucket{1729987200, 1729994400}));  // 02:00 CEST to 03:00 CET
  EXPECT_EQ(localClock(berlin, autumnDay[3].start), "03:00");
  // Day buckets are 23 and 25 hours, midnight to midnight.
  TimelineBuckets days(86400, berlin, at(berlin, 2024, 3, 1, 0));
  EXPECT_EQ(days.bucketContaining(at(berlin, 2024, 3, 31, 12)), (Bucket{spring, spring + 23 * 3600}));
  EXPECT_EQ(days.bucketContaining(at(berlin, 2024, 10, 27, 12)), (Bucket{autumn, autumn + 25 * 3600}));
  // The same through bucketStart, as the app asks.
  EXPECT_EQ(TimelineBuckets::bucketStart(at(berlin, 2024, 3, 31, 3, 30), 7200, berlin), at(berlin, 2024, 3, 31, 2));
  EXPECT_EQ(TimelineBuckets::bucketStart(1729994400 + 1800, 7200, berlin), 1729987200);
}

TEST(TimelineBucketsTest, ZonesWithHalfAndQuarterHourOffsets) {
  struct Case {
    const char* zone;
    int64_t bucketSeconds;
    int64_t utcMinute;  // minute of the UTC hour every bucket starts at (mod the length)
  };
  const Case cases[] = {
      {"Asia/Kolkata", 3600, 30},   {"Asia/Kolkata", 900, 0},   {"Asia/Kathmandu", 3600, 15},
      {"Asia/Kathmandu", 1800, 15}, {"Asia/Kathmandu", 900, 0}, {"Australia/Eucla", 3600, 15},
      {"Asia/Kolkata", 86400, 30},  {"Asia/Kathmandu", 86400, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.bucketSeconds));
    const TimeZone z = zone(c.zone);
    const int64_t since = at(z, 2024, 6, 1, 0);
    TimelineBuckets buckets(c.bucketSeconds, z, since);
    const int64_t gridMinutes = std::min<int64_t>(c.bucketSeconds / 60, 60);
    for (const auto& b : walk(buckets, since, since + 2 * 86400)) {
      EXPECT_EQ(b.end - b.start, c.bucketSeconds);
      EXPECT_EQ(b.start / 60 % 60 % gridMinutes, c.utcMinute % gridMinutes);
      EXPECT_EQ(TimelineBuckets::bucketStart(b.start + c.bucketSeconds / 2, c.bucketSeconds, z), b.start);
      EXPECT_EQ(TimelineBuckets::bucketStart(b.start, c.bucketSeconds, z), b.start);
    }
  }
  // Lord Howe moves its clock by half an hour; the hour grid stays on local hours.
  const TimeZone lordHowe = zone("Australia/Lord_Howe");
  const int64_t change = at(lordHowe, 2024, 4, 7, 0);
  TimelineBuckets buckets(3600, lordHowe, change);
  const auto day = walk(buckets, change, at(lordHowe, 2024, 4, 8, 0));
  ASSERT_EQ(day.size(), 24u);
  EXPECT_EQ(day[1].end - day[1].start, 5400);  // 01:00 to 02:00, with 01:30–02:00 twice
  for (const auto& b : day) {
    EXPECT_EQ(localClock(lordHowe, b.start).substr(3), "00");
  }
}

TEST(TimelineBucketsTest, BucketStartRules) {
  const TimeZone kolkata = zone("Asia/Kolkata");
  const int64_t t = at(kolkata, 2024, 6, 1, 10, 17);
  // 7000 s neither divides nor is a multiple of a day: a plain grid in local seconds.
  EXPECT_EQ(TimelineBuckets::bucketStart(t, 7000, kolkata), t - (t + 19800) % 7000);
  // 5400 s divides a day: local 00:00, 01:30, 03:00, … 09:00, 10:30.
  EXPECT_EQ(TimelineBuckets::bucketStart(t, 5400, kolkata), at(kolkata, 2024, 6, 1, 9));
  EXPECT_EQ(TimelineBuckets::bucketStart(at(kolkata, 2024, 6, 1, 10, 30), 5400, kolkata),
            at(kolkata, 2024, 6, 1, 10, 30));
  // Several days: groups anchored at day number 0.
  EXPECT_EQ(TimelineBuckets::bucketStart(t, 2 * 86400, TimeZone::utc()), t - t % (2 * 86400));
  // Never negative; lengths below 1 give the moment itself.
  EXPECT_EQ(TimelineBuckets::bucketStart(-5000, 900, kolkata), 0);
  EXPECT_EQ(TimelineBuckets::bucketStart(-5000, 7000, kolkata), 0);
  EXPECT_EQ(TimelineBuckets::bucketStart(t, 0, kolkata), t);
  EXPECT_EQ(TimelineBuckets::bucketStart(-3, -1, kolkata), 0);
  EXPECT_EQ(TimelineBuckets::bucketStart(0, 86400, TimeZone::utc()), 0);
  EXPECT_GE(TimelineBuckets::bucketStart(std::numeric_limits<int64_t>::max(), 7000, kolkata), 0);
  EXPECT_GE(TimelineBuckets::bucketStart(std::numeric_limits<int64_t>::max(), 900, kolkata), 0);
  EXPECT_EQ(TimelineBuckets::bucketStart(std::numeric_limits<int64_t>::min(), 7000, kolkata), 0);
}

TEST(TimelineBucketsTest, TimelinesKeepTheLocalClockTimeOfTheirStart) {
  const TimeZone berlin = zone("Europe/Berlin");
  // Day buckets from 08:30: a sample at 07:00 belongs to the bucket begun the day before.
  const int64_t since = at(berlin, 2024, 3, 28, 8, 30);
  TimelineBuckets days(86400, berlin, since);
  EXPECT_EQ(days.timeOfDay(), 8 * 3600 + 1800);
  EXPECT_EQ(days.bucketContaining(since), (Bucket{since, at(berlin, 2024, 3, 29, 8, 30)}));
  EXPECT_EQ(days.bucketForSampleAt(at(berlin, 2024, 3, 30, 7)),
            (Bucket{at(berlin, 2024, 3, 29, 8, 30), at(berlin, 2024, 3, 30, 8, 30)}));
  // Across the spring change the bucket is 23 hours, still 08:30 to 08:30.
  EXPECT_EQ(days.bucketContaining(at(berlin, 2024, 3, 31, 0)),
            (Bucket{at(berlin, 2024, 3, 30, 8, 30), at(berlin, 2024, 3, 30, 8, 30) + 23 * 3600}));

  // Hour buckets from 10:20: the grid sits at 20 past every local hour.
  const int64_t hourSince = at(berlin, 2024, 3, 30, 10, 20);
  TimelineBuckets hours(3600, berlin, hourSince);
  EXPECT_TRUE(std::holds_alternative<TimelineBuckets::Divisor>(hours.kind()));
  EXPECT_EQ(hours.timeOfDay(), 1200);
  for (const auto& b : walk(hours, hourSince, hourSince + 3 * 86400)) {
    const std::string clock = localClock(berlin, b.start);
    // 02:20 does not exist on the 31st; that bucket starts at the change.
    EXPECT_TRUE(clock.substr(3) == "20" || b.start == 1711846800) << clock;
  }
  EXPECT_EQ(hours.bucketContaining(hourSince).start, hourSince);
}

TEST(TimelineBucketsTest, SamplesOnABoundaryBelongToTheBucketThatEndsThere) {
  const TimeZone berlin = zone("Europe/Berlin");
  const int64_t since = at(berlin, 2024, 10, 27, 0);
  TimelineBuckets buckets(900, berlin, since);
  EXPECT_EQ(buckets.bucketForSampleAt(since + 900), (Bucket{since, since + 900}));
  EXPECT_EQ(buckets.bucketForSampleAt(since + 901), (Bucket{since + 900, since + 1800}));
  EXPECT_EQ(buckets.bucketForSampleAt(since + 1800), (Bucket{since + 900, since + 1800}));
  // Answers from the last bucket agree with a fresh value every time.
  for (int64_t t = since; t < since + 86400 + 7200; t += 60) {
    TimelineBuckets fresh(900, berlin, since);
    ASSERT_EQ(buckets.bucketForSampleAt(t), fresh.bucketForSampleAt(t)) << t;
  }
  // The smallest timestamp is accepted without wrapping.
  TimelineBuckets fixed(7000, berlin, 0);
  EXPECT_LE(fixed.bucketForSampleAt(std::numeric_limits<int64_t>::min()).start, 0);
}

TEST(TimelineBucketsTest, FixedGridsIgnoreTheZone) {
  const TimeZone berlin = zone("Europe/Berlin");
  const int64_t origin = at(berlin, 2024, 3, 31, 1, 7);
  TimelineBuckets buckets(7000, berlin, origin);
  EXPECT_EQ(buckets.kind(), TimelineBuckets::Kind(TimelineBuckets::Fixed{origin}));
  EXPECT_EQ(buckets.bucketContaining(origin - 1), (Bucket{origin - 7000, origin}));
  EXPECT_EQ(buckets.bucketContaining(origin), (Bucket{origin, origin + 7000}));
  EXPECT_EQ(buckets.bucketContaining(origin + 3 * 7000 + 5), (Bucket{origin + 3 * 7000, origin + 4 * 7000}));
  EXPECT_EQ(buckets.bucketContaining(origin - 7001), (Bucket{origin - 14000, origin - 7000}));
  // Lengths above a day that are not whole days are fixed too.
  TimelineBuckets longer(86400 + 1, berlin, origin);
  EXPECT_TRUE(std::holds_alternative<TimelineBuckets::Fixed>(longer.kind()));
  // Extreme instants saturate instead of wrapping.
  const Bucket top = buckets.bucketContaining(std::numeric_limits<int64_t>::max());
  EXPECT_LE(top.start, top.end);
  const Bucket bottom = buckets.bucketContaining(std::numeric_limits<int64_t>::min());
  EXPECT_LE(bottom.start, bottom.end);
}

TEST(TimelineBucketsTest, WeekBucketsStartOnlyOnDaysOfTheirPhase) {
  const TimeZone newYork = zone("America/New_York");
  const int64_t since = at(newYork, 2024, 3, 6, 0);  // a Wednesday
  TimelineBuckets weeks(7 * 86400, newYork, since);
  const auto kind = std::get<TimelineBuckets::Days>(weeks.kind());
  EXPECT_EQ(kind.count, 7);
  const int64_t sinceDayNumber = (since + newYork.offset(since)) / 86400;
  EXPECT_EQ(kind.phase, sinceDayNumber % 7);
  for (const auto& b : walk(weeks, since, at(newYork, 2024, 12, 1, 0))) {
    const int64_t n = (b.start + newYork.offset(b.start)) / 86400;
    EXPECT_EQ((n - kind.phase) % 7, 0);
    EXPECT_EQ(newYork.localDateTime(b.start).weekday, 3);
    EXPECT_EQ(newYork.startOfLocalDay(b.start), b.start);
  }
  // The week holding the spring change is an hour short, the autumn one an hour long.
  EXPECT_EQ(weeks.bucketContaining(at(newYork, 2024, 3, 10, 12)).end - since, 7 * 86400 - 3600);
  const Bucket autumn = weeks.bucketContaining(at(newYork, 2024, 11, 3, 12));
  EXPECT_EQ(autumn.end - autumn.start, 7 * 86400 + 3600);
  // Before the first bucket, groups run backwards on the same phase.
  EXPECT_EQ(weeks.bucketContaining(since - 1), (Bucket{at(newYork, 2024, 2, 28, 0), since}));
}

TEST(TimelineBucketsTest, DaysWithoutMidnightOrWithTwo) {
  // Santiago skips from 00:00 to 01:00 on 2024-09-08; Havana repeats 00:00–01:00 on 2024-11-03.
  const TimeZone santiago = zone("America/Santiago");
  TimelineBuckets santiagoDays(86400, santiago, at(santiago, 2024, 9, 1, 0));
  const int64_t change = 1725768000;
  EXPECT_EQ(santiagoDays.bucketContaining(change + 3600), (Bucket{change, at(santiago, 2024, 9, 9, 0)}));
  EXPECT_EQ(santiagoDays.bucketContaining(change - 1).end, change);
  TimelineBuckets santiagoHours(3600, santiago, at(santiago, 2024, 9, 1, 0));
  EXPECT_EQ(santiagoHours.bucketContaining(change), (Bucket{change, change + 3600}));
  EXPECT_EQ(santiagoHours.bucketContaining(change - 1), (Bucket{change - 3600, change}));

  const TimeZone havana = zone("America/Havana");
  TimelineBuckets havanaHours(3600, havana, at(havana, 2024, 11, 1, 0));
  const int64_t firstMidnight = at(havana, 2024, 11, 3, 0);
  EXPECT_EQ(havanaHours.bucketContaining(firstMidnight + 3600), (Bucket{firstMidnight, firstMidnight + 7200}));
  TimelineBuckets havanaDays(86400, havana, at(havana, 2024, 11, 1, 0));
  EXPECT_EQ(havanaDays.bucketContaining(firstMidnight + 3600), (Bucket{firstMidnight, firstMidnight + 25 * 3600}));
}

TEST(TimelineBucketsTest, EmptiedCacheGivesTheSameBuckets) {
  // Twelve years of six-hourly samples through one value overflow its day
  // cache; every answer equals that of a fresh value.
  const TimeZone berlin = zone("Europe/Berlin");
  const int64_t since = at(berlin, 2014, 1, 1, 0);
  for (int64_t seconds : {int64_t{3600}, int64_t{86400}}) {
    SCOPED_TRACE(seconds);
    TimelineBuckets longLived(seconds, berlin, since);
    size_t largestCache = 0;
    for (int64_t t = since; t < since + 12 * 366 * 86400; t += 6 * 3600 + 17) {
      TimelineBuckets fresh(seconds, berlin, since);
      ASSERT_EQ(longLived.bucketContaining(t), fresh.bucketContaining(t)) << t;
      largestCache = std::max(largestCache, longLived.cachedDays());
    }
    EXPECT_EQ(largestCache, TimelineBuckets::kDayCacheLimit + 1);
  }
}

}  // namespace timeline_buckets_test
