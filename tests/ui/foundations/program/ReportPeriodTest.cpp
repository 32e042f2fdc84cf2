/*
 * Checks the report periods: their raw names, titles, phrases and bucket lengths, and the time
 * range each one covers at a given moment in a given time zone. Ranges end at the whole second of
 * now; today starts at local midnight, while the other two periods reach back a fixed number of
 * seconds. Near the epoch, ranges start at zero and are at least one second long. Bucket ranges
 * move the start down to a local bucket boundary, and the test checks that against
 * TimelineBuckets::bucketStart.
 */
#include "ui/foundations/program/ReportPeriod.h"

#include <gtest/gtest.h>

#include "core/recording/TimelineBuckets.h"

namespace report_period_test {

// A missing zone fails the check but falls back to UTC, so the remaining checks still run.
TimeZone zone(const char* identifier) {
  auto found = TimeZone::named(identifier);
  EXPECT_TRUE(found.has_value()) << identifier;
  return found.value_or(TimeZone::utc());
}

TEST(ReportPeriodTest, PeriodsCarryTheirTextsAndBucketLengths) {
  struct Row {
    ReportPeriod period;
    const char* raw;
    const char* title;
    const char* phrase;
    int64_t bucket;
  };
  // Buckets are 900 seconds (15 minutes) for today and the last 24 hours, and 7200 seconds (2
  // hours) for the last 7 days.
  const Row rows[] = {
      {ReportPeriod::today, "today", "Today", "today", 900},
      {ReportPeriod::last24Hours, "last24Hours", "24 hours", "in the last 24 hours", 900},
      {ReportPeriod::last7Days, "last7Days", "7 days", "in the last 7 days", 7200},
  };
  ASSERT_EQ(ReportPeriods::all.size(), std::size(rows));
  for (size_t index = 0; index < std::size(rows); ++index) {
    const Row& row = rows[index];
    EXPECT_EQ(ReportPeriods::all[index], row.period);
    EXPECT_EQ(toString(row.period), row.raw);
    EXPECT_EQ(parseReportPeriod(row.raw), row.period);
    EXPECT_EQ(ReportPeriods::title(row.period), row.title);
    EXPECT_EQ(ReportPeriods::phrase(row.period), row.phrase);
    EXPECT_EQ(ReportPeriods::bucketSeconds(row.period), row.bucket);
  }
  EXPECT_EQ(parseReportPeriod("Today"), std::nullopt);
  EXPECT_EQ(parseReportPeriod("last24hours"), std::nullopt);
}

TEST(ReportPeriodTest, RangesEndAtTheWholeSecondAndTodayStartsAtLocalMidnight) {
  struct Case {
    const char* zone;
    LocalDateTime local;  // the local time of now, plus a fraction below
    double fraction;
    int64_t midnight;     // the start of that local day
  };
  // In each case the midnight is the start of the local day, for example 1719784800 for 1 July
  // 2024 in Berlin.
  const Case cases[] = {
      // A plain day: 2024-07-01 12:00:30.7 in Berlin (UTC+2).
      {"Europe/Berlin", {2024, 7, 1, 12, 0, 30, 0}, 0.7, 1719784800},
      // Clock-change days: 23 and 25 hours long.
      {"Europe/Berlin", {2024, 3, 31, 12, 0, 30, 0}, 0.7, 1711839600},
      {"America/New_York", {2024, 11, 3, 12, 0, 30, 0}, 0.7, 1730606400},
      // A zone east of UTC with a half-hour offset.
      {"Asia/Kolkata", {2024, 7, 1, 0, 10, 0, 0}, 0.2, 1719772200},
  };
  for (const Case& c : cases) {
    const TimeZone calendar = zone(c.zone);
    const int64_t second = calendar.instant(c.local);
    // The fraction shows the end is cut down to the whole second: 12:00:30.7 ends at 12:00:30.
    const Date now = dateFromUnixSeconds(static_cast<double>(second) + c.fraction);
    EXPECT_EQ(ReportPeriods::range(ReportPeriod::today, now, calendar), (PeriodRange{c.midnight, second})) << c.zone;
    // The last 24 hours and 7 days are fixed spans of 86400 and 604800 seconds, so a clock-change
    // day does not shorten or lengthen them.
    EXPECT_EQ(ReportPeriods::range(ReportPeriod::last24Hours, now, calendar), (PeriodRange{second - 86400, second}))
        << c.zone;
    EXPECT_EQ(ReportPeriods::range(ReportPeriod::last7Days, now, calendar), (PeriodRange{second - 604800, second}))
        << c.zone;
  }
}

TEST(ReportPeriodTest, RangesNearTheEpochStartAtZeroAndAreNeverEmpty) {
  const TimeZone utc = TimeZone::utc();
  const TimeZone tokyo = zone("Asia/Tokyo");
  // At 5.2 seconds after the epoch, both spans would start before zero, so they start at 0 and end
  // at 5.
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::last24Hours, dateFromUnixSeconds(5.2), utc), (PeriodRange{0, 5}));
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::last7Days, dateFromUnixSeconds(5.2), utc), (PeriodRange{0, 5}));
  // At 0.4 seconds the whole second is 0, and the end is raised to 1 so the range is not empty.
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::last24Hours, dateFromUnixSeconds(0.4), utc), (PeriodRange{0, 1}));
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::last7Days, dateFromUnixSeconds(0.4), utc), (PeriodRange{0, 1}));
  // Tokyo's day of the epoch began nine hours before it.
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::today, dateFromUnixSeconds(0.4), tokyo), (PeriodRange{0, 1}));
  EXPECT_EQ(ReportPeriods::bucketRange(ReportPeriod::today, dateFromUnixSeconds(0.4), tokyo), (PeriodRange{0, 1}));
  // Exactly at local midnight today is one second long.
  const int64_t midnight = 1719784800;
  // At exactly local midnight, start and end would be equal, so the end becomes midnight + 1.
  EXPECT_EQ(ReportPeriods::range(ReportPeriod::today, dateFromUnixSeconds(midnight), zone("Europe/Berlin")),
            (PeriodRange{midnight, midnight + 1}));
}

TEST(ReportPeriodTest, BucketRangesStartOnALocalBucketBoundary) {
  struct Case {
    const char* zone;
    ReportPeriod period;
    double now;
  };
  const Case cases[] = {
      {"Europe/Berlin", ReportPeriod::last7Days, 1719835230.7},
      {"Asia/Kathmandu", ReportPeriod::last7Days, 1719835230.7},  // +05:45
      {"America/New_York", ReportPeriod::last7Days, 1730649630.0},
      {"Asia/Kolkata", ReportPeriod::last24Hours, 1719835230.7},  // +05:30
      {"Europe/Berlin", ReportPeriod::today, 1711886430.7},
  };
  for (const Case& c : cases) {
    const TimeZone calendar = zone(c.zone);
    const Date now = dateFromUnixSeconds(c.now);
    const PeriodRange plain = ReportPeriods::range(c.period, now, calendar);
    const PeriodRange aligned = ReportPeriods::bucketRange(c.period, now, calendar);
    const int64_t bucket = ReportPeriods::bucketSeconds(c.period);
    // The aligned start lies at or before the plain start, and less than one bucket before it.
    EXPECT_LE(aligned.start, plain.start) << c.zone;
    EXPECT_GT(aligned.start, plain.start - bucket) << c.zone;
    EXPECT_EQ(aligned.end, plain.end) << c.zone;
    // On the local clock the start is a whole multiple of the bucket after midnight.
    const int64_t local = aligned.start + calendar.offset(aligned.start);
    EXPECT_EQ(local % bucket, 0) << c.zone;
    EXPECT_EQ(aligned.start, TimelineBuckets::bucketStart(plain.start, bucket, calendar)) << c.zone;
  }
}

}  // namespace report_period_test
