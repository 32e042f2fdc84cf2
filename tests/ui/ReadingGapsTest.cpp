/*
 * Checks ReadingGaps, which finds the stretches of a time domain that have no data. uncovered
 * works from spans of coverage, which it cuts to the domain and merges, and counts only stretches
 * longer than a join allowance in seconds. ofBuckets does the same from timeline buckets that a
 * predicate says hold a value. Times are written as minutes after the fixture's midnight, and a
 * failing case prints the gaps it got.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/TimelineFixtures.h"
#include "ui/foundations/content/ReadingGaps.h"

namespace reading_gaps_test {

using namespace TimelineFixtures;

// Minutes after midnight.
Date at(double minutes) { return midnight + std::chrono::seconds(int64_t(minutes * 60)); }
// A closed range between two minute offsets. at truncates to whole seconds, so 0.5 minutes is 30
// seconds.
ClosedDateRange minutes(double from, double to) { return {at(from), at(to)}; }

// Writes each range as minutes after midnight; it is used only in failure messages.
std::string text(const std::vector<ClosedDateRange>& ranges) {
  std::string result;
  for (const ClosedDateRange& range : ranges) {
    result += "[" + std::to_string(secondsBetween(range.lower, midnight) / 60) + ", " +
              std::to_string(secondsBetween(range.upper, midnight) / 60) + "] ";
  }
  return result;
}

TEST(ReadingGapsTest, StretchesLongerThanTheJoinBetweenAndBesideTheSpansAreGaps) {
  struct Case {
    const char* name;
    std::vector<ClosedDateRange> spans;
    ClosedDateRange domain;
    double joinSeconds;
    std::vector<ClosedDateRange> gaps;
  };
  // Traced rows: 5 to 10 minutes is 300 seconds, which is not longer than a 300 join, so it is no
  // gap, but it is longer than 299. Spans 0–30, 10–20 and 25–40 merge into 0–40, leaving 40–50.
  // Points at 0, 0.5 and 3 minutes leave 30 seconds, within the 60 join, and then 150 seconds,
  // which is a gap. A one-minute domain with no spans is 60 seconds, not longer than 60, so it has
  // no gap. An empty domain has none either.
  const std::vector<Case> cases{
      {"touching spans", {minutes(0, 5), minutes(5, 10)}, minutes(0, 10), 300, {}},
      {"a stretch as long as the join", {minutes(0, 5), minutes(10, 15)}, minutes(0, 15), 300, {}},
      {"a longer stretch", {minutes(0, 5), minutes(10, 15)}, minutes(0, 15), 299, {minutes(5, 10)}},
      {"hours between", {minutes(0, 5), minutes(470, 475)}, minutes(0, 475), 300, {minutes(5, 470)}},
      {"before the first and after the last",
       {minutes(60, 65)},
       minutes(0, 120),
       300,
       {minutes(0, 60), minutes(65, 120)}},
      {"overlapping spans",
       {minutes(0, 30), minutes(10, 20), minutes(25, 40), minutes(50, 60)},
       minutes(0, 60),
       60,
       {minutes(40, 50)}},
      {"spans cut to the domain", {minutes(-30, 5), minutes(20, 90)}, minutes(0, 30), 60, {minutes(5, 20)}},
      {"a span wholly outside", {minutes(0, 30), minutes(100, 110)}, minutes(0, 60), 60, {minutes(30, 60)}},
      {"points in time", {minutes(0, 0), minutes(0.5, 0.5), minutes(3, 3)}, minutes(0, 3), 60, {minutes(0.5, 3)}},
      {"no spans", {}, minutes(0, 60), 60, {minutes(0, 60)}},
      {"no spans in a short domain", {}, minutes(0, 1), 60, {}},
      {"an empty domain", {minutes(0, 5)}, minutes(5, 5), 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingGaps::uncovered(c.spans, c.domain, c.joinSeconds), c.gaps)
        << c.name << ": " << text(ReadingGaps::uncovered(c.spans, c.domain, c.joinSeconds));
  }
}

TEST(ReadingGapsTest, BucketsWithoutAValueLeaveGapsBeyondOneBucket) {
  // Five-minute buckets from midnight; a figure, or none as on power where
  // only the battery tells the draw.
  const auto buckets = [](std::vector<std::optional<double>> watts) {
    // Bucket number i covers minutes 5i to 5i + 5.
    std::vector<TimelinePoint> points;
    for (size_t index = 0; index < watts.size(); ++index) {
      points.push_back(point(at(5.0 * double(index)), 5min, watts[index]));
    }
    return points;
  };
  const auto withWatts = [](const TimelinePoint& point) { return point.watts().has_value(); };
  struct Case {
    const char* name;
    std::vector<TimelinePoint> points;
    std::vector<ClosedDateRange> gaps;
  };
  // Moving the second bucket to 20–25 leaves 5–20 unrecorded, three buckets wide.
  std::vector<TimelinePoint> missing = buckets({4, 5});
  missing[1].start = at(20);
  missing[1].end = at(25);
  // One bucket without a value, 300 seconds, is no gap, but two in a row, 600 seconds, are. So a
  // stretch of one bucket length is tolerated. Missing buckets at the ends of the domain count
  // just like those between.
  const std::vector<Case> cases{
      {"every bucket", buckets({4, 5, 6, 7}), {}},
      {"one bucket without", buckets({4, std::nullopt, 6, 7}), {}},
      {"two buckets without", buckets({4, std::nullopt, std::nullopt, 7}), {minutes(5, 15)}},
      {"none at the start and the end",
       buckets({std::nullopt, std::nullopt, 6, std::nullopt, std::nullopt}),
       {minutes(0, 10), minutes(15, 25)}},
      {"buckets not recorded", missing, {minutes(5, 20)}},
      {"no bucket with a value", buckets({std::nullopt, std::nullopt, std::nullopt}), {minutes(0, 25)}},
  };
  for (const Case& c : cases) {
    // withWatts counts a bucket only when it has a watts figure.
    const std::vector<ClosedDateRange> gaps = ReadingGaps::ofBuckets(c.points, minutes(0, 25), withWatts);
    EXPECT_EQ(gaps, c.gaps) << c.name << ": " << text(gaps);
  }
  // A bucket reaching past the domain covers up to its end; a figure a bucket
  // has for the chart's own metric counts, whatever its power.
  EXPECT_EQ(ReadingGaps::ofBuckets(buckets({4, 5}), minutes(0, 7), withWatts), std::vector<ClosedDateRange>{});
  EXPECT_EQ(ReadingGaps::ofBuckets(buckets({std::nullopt, std::nullopt, std::nullopt}), minutes(0, 15),
                                   [](const TimelinePoint&) { return true; }),
            std::vector<ClosedDateRange>{});
}

}  // namespace reading_gaps_test
