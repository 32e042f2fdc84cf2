/*
 * Tests how a finding's chart is built from its start and end, in three stages.
 * FindingChartRange::make pads the finding into a window and picks a bucket width.
 * FindingChartData::make turns a timeline's buckets into power samples and gaps.
 * FindingsScreenPresentation::chartContent turns that data, a present date and a time zone into
 * labels, subtitle, summary and placeholder. The later presentation tests build FindingChartData
 * directly through dataWith rather than through make, so each test can set exactly the samples,
 * range and finding it needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reader/Format.h"
#include "ui/features/findings/FindingChart.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

namespace finding_chart_test {

// Friday 13 November 2026, 12:00 UTC.
constexpr int64_t now = 1794571200;
// The fixed present handed to chartContent in most tests; the "Now" label and the end-is-now check
// are measured against it.
const Date nowDate = dateFromUnixSeconds(static_cast<double>(now));
const TimeZone utc = TimeZone::utc();

Date at(double seconds) { return dateFromUnixSeconds(seconds); }

// The cases show the margin is a tenth of the span but at least 900 s on each side, and the end is
// capped at the present.
TEST(FindingChartTest, TheRangeAddsAMarginStopsAtThePresentAndPicksBuckets) {
  struct Case {
    const char* name;
    int64_t start;
    int64_t end;
    int64_t now;
    FindingChartRange range;
  };
  // For example, "a year" spans 365 days (31,536,000 s), so its margin is 3,153,600 s before the
  // start. The margin after the end would pass the present, so the range ends at now, with
  // day-long buckets.
  const std::vector<Case> cases{
      // Ended ten minutes ago: the margin after it would reach into the future.
      {"2 h, ended 10 min ago", now - 7800, now - 600, now, {now - 8700, now, 60}},
      // 9000 s of span would take 60 s buckets, but data that old is hourly.
      {"2 h, ended 20 days ago", now - 20 * 86400 - 7200, now - 20 * 86400, now,
       {now - 20 * 86400 - 8100, now - 20 * 86400 + 900, 3600}},
      // 10,000 s with a tenth on each side: exactly 200 buckets of 60 s.
      {"span 12,000 s", now - 20000, now - 10000, now, {now - 21000, now - 9000, 60}},
      {"span 12,060 s", now - 20100, now - 10050, now, {now - 21105, now - 9045, 120}},
      {"9000 s gives 900 s either way", now - 20000, now - 11000, now, {now - 20900, now - 10100, 60}},
      // An ongoing finding ends at the present.
      {"ongoing", now - 3600, now, now, {now - 4500, now, 60}},
      {"zero length at the present", now, now, now, {now - 900, now, 60}},
      // Negative length: the span is stretched to a minute.
      {"negative length", now - 100, now - 2000, now - 2000, {now - 1000, now - 940, 60}},
      {"a year", now - 366 * 86400, now - 86400, now, {now - 366 * 86400 - 3153600, now, 86400}},
  };
  // Each case passes its own present, so a case can sit entirely in the past.
  for (const Case& c : cases) {
    EXPECT_EQ(FindingChartRange::make(c.start, c.end, c.now), c.range) << c.name;
  }
}

// Every bucket here claims a full minute recorded; only the two power figures vary between
// buckets.
TimelineBucket bucket(int64_t start, std::optional<double> systemWatts, std::optional<double> dischargeWatts) {
  TimelineBucket result;
  result.start = start;
  result.recordedSeconds = 60;
  result.averageSystemWatts = systemWatts;
  result.averageDischargeWattsOnBattery = dischargeWatts;
  return result;
}

// A bucket's sample sits at its start plus 30 s. The machine's own watts are preferred, and the
// battery discharge is used when they are absent. A bucket with neither yields no sample, while an
// explicit 0.0 still counts as a reading.
TEST(FindingChartTest, DataTakesOnePowerSampleAtTheMiddleOfEachBucketWithPower) {
  const FindingChartRange range{now - 300, now, 60};
  const Timeline timeline{now - 300, now, 60,
                          {bucket(now - 300, 12.5, 3.0), bucket(now - 240, std::nullopt, 4.0),
                           bucket(now - 180, std::nullopt, std::nullopt), bucket(now - 120, 0.0, std::nullopt)},
                          {}};
  // The finding's start, end and ongoing flag are copied through unchanged; only the samples
  // derive from the timeline.
  const FindingChartData data = FindingChartData::make("drain-1", now - 200, now - 100, true, range, timeline);
  EXPECT_EQ(data.findingID, "drain-1");
  EXPECT_EQ(data.start, now - 200);
  EXPECT_EQ(data.end, now - 100);
  EXPECT_TRUE(data.ongoing);
  EXPECT_EQ(data.range, range);
  EXPECT_EQ(data.error, std::nullopt);
  EXPECT_EQ(data.samples, (std::vector<PowerSample>{{at(now - 270), 12.5, std::nullopt},
                                                    {at(now - 210), 4.0, std::nullopt},
                                                    {at(now - 90), 0.0, std::nullopt}}));
}

// Stretches of the range without power longer than a bucket are gaps, the
// buckets' own ends marking them; a single empty bucket is not.
TEST(FindingChartTest, DataNamesTheStretchesWithoutPower) {
  const FindingChartRange range{now - 900, now, 60};
  const Timeline timeline{now - 900, now, 60,
                          {bucket(now - 900, 10.0, std::nullopt), bucket(now - 780, 11.0, std::nullopt),
                           bucket(now - 720, std::nullopt, std::nullopt), bucket(now - 420, 12.0, std::nullopt)},
                          {}};
  const FindingChartData data = FindingChartData::make("f", now - 600, now - 500, false, range, timeline);
  // The missing bucket at now-840 is a single minute and makes no gap. From now-720, whose bucket
  // has no power, to now-420, the next with power, is one gap. The last bucket ends at now-360,
  // leaving the rest of the range up to now as the second gap.
  EXPECT_EQ(data.gaps, (std::vector<ClosedDateRange>{{at(now - 720), at(now - 420)}, {at(now - 360), at(now)}}));
  EXPECT_EQ(FindingsScreenPresentation::chartContent(data, nowDate, utc).gaps, data.gaps);
}

FindingChartData dataWith(std::vector<PowerSample> samples, FindingChartRange range = {now - 8700, now, 60},
                          int64_t start = now - 7800, int64_t end = now - 600, bool ongoing = false) {
  return FindingChartData{"f", start, end, ongoing, range, std::move(samples), std::nullopt};
}

TEST(FindingChartTest, ARangeThatReachesThePresentEndsAtNow) {
  const FindingChartContent content = FindingsScreenPresentation::chartContent(
      dataWith({{at(now - 3000), 10.0, std::nullopt}, {at(now - 300), 5.0, std::nullopt}}), nowDate, utc);
  // The range starts 8700 s before 12:00 UTC, so the start label reads 09:35. The finding is not
  // ongoing, so no end dot is shown.
  EXPECT_EQ(content.title, "Power over its period");
  EXPECT_EQ(content.start, at(now - 8700));
  EXPECT_EQ(content.end, at(now));
  EXPECT_EQ(content.bandStart, at(now - 7800));
  EXPECT_EQ(content.bandEnd, at(now - 600));
  EXPECT_EQ(content.startLabel, "09:35");
  EXPECT_EQ(content.endLabel, "Now");
  EXPECT_TRUE(content.endIsNow);
  EXPECT_FALSE(content.showsEndDot);
  EXPECT_EQ(content.series.size(), 2u);
  // The sample at now-3000 lies inside the finding and the one at now-300 after it, so 10 W is the
  // "during" figure and 5 W the "around" one. The summary gives them low to high.
  const std::vector<std::string> means = Format::alignedWatts({10.0, 5.0});
  const std::string subtitle = means[0] + " on average during the finding (shaded), " + means[1] + " around it";
  EXPECT_EQ(content.subtitle, subtitle);
  EXPECT_EQ(content.summary,
            "The computer's power from 09:35 to now, between " + means[1] + " and " + means[0] + ". " + subtitle + ".");
  EXPECT_EQ(content.placeholder, std::nullopt);
}

TEST(FindingChartTest, AnOlderRangeAcrossMidnightLabelsItsEndsWithTheDay) {
  const int64_t since = 1772579400;  // Mar 3, 23:10 UTC
  const int64_t until = 1772588400;  // Mar 4, 01:40 UTC
  // The only sample lies inside the finding, so the summary has no "around it" part, and both ends
  // of the "between" span are 2 W.
  const FindingChartData data =
      dataWith({{at(since + 1000), 2.0, std::nullopt}}, {since, until, 60}, since + 900, until - 900);
  // Viewed two hours after the range, its ends fall on different UTC days, so each label carries
  // its date.
  const FindingChartContent content = FindingsScreenPresentation::chartContent(data, at(until + 7200), utc);
  EXPECT_EQ(content.startLabel, "Mar 3, 23:10");
  EXPECT_EQ(content.endLabel, "Mar 4, 01:40");
  EXPECT_FALSE(content.endIsNow);
  EXPECT_EQ(content.summary, "The computer's power from Mar 3, 23:10 to Mar 4, 01:40, between " +
                                 Format::alignedWatts({2.0, 2.0})[0] + " and " + Format::alignedWatts({2.0, 2.0})[1] +
                                 ". " + Format::watts(2.0) + " on average during the finding (shaded).");

  // Within one day only clock times; a day later in Kolkata both ends share a date again.
  const FindingChartData sameDay = dataWith({}, {until, until + 3600, 60}, until + 900, until + 2700);
  const FindingChartContent clockOnly = FindingsScreenPresentation::chartContent(sameDay, at(until + 86400), utc);
  EXPECT_EQ(clockOnly.startLabel, "01:40");
  EXPECT_EQ(clockOnly.endLabel, "02:40");
  // Kolkata is 5 h 30 min ahead of UTC, moving 23:10 and 01:40 to 04:40 and 07:10 on the same
  // date.
  const FindingChartContent kolkata = FindingsScreenPresentation::chartContent(
      data, at(until + 86400), TimeZone::named("Asia/Kolkata").value());
  EXPECT_EQ(kolkata.startLabel, "04:40");
  EXPECT_EQ(kolkata.endLabel, "07:10");
}

// The range ends 60 s before now: exactly one bucket, so it still counts as the present. One
// second later it does not, and the end label shows its clock time, 11:59.
TEST(FindingChartTest, TheRightEndIsThePresentWithinOneBucket) {
  const FindingChartRange range{now - 3600, now - 60, 60};
  EXPECT_TRUE(FindingsScreenPresentation::chartContent(dataWith({}, range), nowDate, utc).endIsNow);
  EXPECT_FALSE(FindingsScreenPresentation::chartContent(dataWith({}, range), at(now + 1), utc).endIsNow);
  EXPECT_EQ(FindingsScreenPresentation::chartContent(dataWith({}, range), at(now + 1), utc).endLabel, "11:59");
}

TEST(FindingChartTest, SubtitlesSayWhereTheReadingsAre) {
  const int64_t start = now - 7800;
  const int64_t end = now - 600;
  struct Case {
    const char* name;
    std::vector<PowerSample> samples;
    std::string subtitle;
  };
  // Samples exactly at the finding's start and end count as inside it, so the second case averages
  // (4 + 8) / 2 = 6 W.
  const std::vector<Case> cases{
      {"only outside", {{at(start - 30), 4.0, std::nullopt}, {at(end + 30), 6.0, std::nullopt}},
       "No readings during the finding (shaded)"},
      {"only inside, the ends included",
       {{at(start), 4.0, std::nullopt}, {at(end), 8.0, std::nullopt}},
       Format::watts(6.0) + " on average during the finding (shaded)"},
      {"both",
       {{at(start - 30), 0.5, std::nullopt}, {at(start + 30), 20.0, std::nullopt}},
       Format::alignedWatts({20.0, 0.5})[0] + " on average during the finding (shaded), " +
           Format::alignedWatts({20.0, 0.5})[1] + " around it"},
  };
  for (const Case& c : cases) {
    const FindingChartContent content =
        FindingsScreenPresentation::chartContent(dataWith(c.samples, {now - 8700, now, 60}, start, end), nowDate, utc);
    EXPECT_EQ(content.subtitle, c.subtitle) << c.name;
    // Whatever the case, the summary must end with the subtitle as its last sentence.
    const std::string ending = ". " + c.subtitle + ".";
    EXPECT_EQ(content.summary.substr(content.summary.size() - ending.size()), ending) << c.name;
    EXPECT_EQ(content.placeholder, std::nullopt) << c.name;
  }
}

// An error takes precedence over samples that are present. The summary doubles as the placeholder,
// and no subtitle is given.
TEST(FindingChartTest, AnErrorOrNoReadingsShowAPlaceholder) {
  FindingChartData failed = dataWith({{at(now - 3000), 10.0, std::nullopt}});
  failed.error = "The database is busy.";
  FindingChartContent content = FindingsScreenPresentation::chartContent(failed, nowDate, utc);
  EXPECT_EQ(content.summary, "The power readings cannot be read: The database is busy.");
  EXPECT_EQ(content.placeholder, content.summary);
  EXPECT_EQ(content.subtitle, std::nullopt);

  content = FindingsScreenPresentation::chartContent(dataWith({}), nowDate, utc);
  EXPECT_EQ(content.summary, "No power readings in this period.");
  EXPECT_EQ(content.placeholder, "No power readings in this period.");
  EXPECT_EQ(content.subtitle, std::nullopt);
}

TEST(FindingChartTest, ALiveFindingShowsAnEndDotOnlyWithReadings) {
  // This range works out to now-4500..now in 60 s buckets, reaching the present.
  const FindingChartRange range = FindingChartRange::make(now - 3600, now, now);
  EXPECT_TRUE(FindingsScreenPresentation::chartContent(
                  dataWith({{at(now - 30), 3.0, std::nullopt}}, range, now - 3600, now, true), nowDate, utc)
                  .showsEndDot);
  // Without readings there is no end dot, even though the finding is ongoing and the chart still
  // ends at now.
  const FindingChartContent empty =
      FindingsScreenPresentation::chartContent(dataWith({}, range, now - 3600, now, true), nowDate, utc);
  EXPECT_FALSE(empty.showsEndDot);
  EXPECT_TRUE(empty.endIsNow);
}

}  // namespace finding_chart_test
