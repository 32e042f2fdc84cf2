/*
 * Checks TimelinePresentation's smaller rules: where a point is plotted, which point is nearest a
 * date, the day title in a zone, and the parsing of scope texts. It also checks whether loaded
 * data belongs to the window now chosen, and what shows while a window is read. R is noon UTC on
 * the day the title test names Fri, Nov 13.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace timeline_presentation_test {

using namespace std::chrono_literals;

const Date R = LocalCalendar::dateFromWholeSeconds(1794571200);

TimelinePoint point(Date start, Date end, double cpuPercent = 0) {
  TimelinePoint point;
  point.start = start;
  point.end = end;
  point.cpuPercent = cpuPercent;
  return point;
}

// Expected dates are the middle of the span from start to the earlier of end and until, and never
// earlier than start. A 0–300 s point gives 150 s, a cut at 100 s gives 50 s, and a 61 s point
// gives 30.5 s, unrounded.
TEST(TimelinePresentationTest, SampleDateIsTheMiddleOfTheRecordedPart) {
  struct Case {
    const char* name;
    TimelinePoint point;
    Date until;
    Date date;
  };
  const std::vector<Case> cases{
      {"a whole bucket", point(R, R + 300s), R + 3600s, R + 150s},
      {"a bucket ending after until", point(R, R + 300s), R + 100s, R + 50s},
      {"until before the start", point(R, R + 300s), R - 100s, R},
      {"an end before the start", point(R, R - 60s), R + 3600s, R},
      {"an odd length", point(R, R + 61s), R + 3600s, R + 30s + 500ms},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelinePresentation::sampleDate(c.point, c.until), c.date) << c.name;
  }
}

TEST(TimelinePresentationTest, NearestPointPrefersTheEarlierOfTwoEquallyNear) {
  DayTimelineData data;
  data.until = R + 900s;
  // With no points there is nothing to be nearest to.
  EXPECT_EQ(TimelinePresentation::nearestPoint(R, data), std::nullopt);

  // Plotted at R + 150s, R + 450s and R + 750s (the last one cut at until).
  data.points = {point(R, R + 300s, 1), point(R + 300s, R + 600s, 2), point(R + 600s, R + 1200s, 3)};
  struct Case {
    Date date;
    double cpuPercent;
  };
  // Plot dates are 150 s, 450 s and 750 s. Halfway between the first two is 300 s, a tie that the
  // earlier point wins, and 301 s goes to the second; 600 s and 601 s split the next pair the same
  // way. Dates before or after all points go to the end points.
  const std::vector<Case> cases{
      {R - 1000s, 1}, {R + 150s, 1}, {R + 300s, 1}, {R + 301s, 2}, {R + 600s, 2}, {R + 601s, 3}, {R + 5000s, 3},
  };
  for (const Case& c : cases) {
    const std::optional<TimelinePoint> nearest = TimelinePresentation::nearestPoint(c.date, data);
    ASSERT_TRUE(nearest.has_value()) << unixSeconds(c.date);
    EXPECT_EQ(nearest->cpuPercent, c.cpuPercent) << unixSeconds(c.date);
  }
}

TEST(TimelinePresentationTest, DayTitleIsWeekdayMonthAndDayInTheZone) {
  EXPECT_EQ(TimelinePresentation::dayTitle(R, TimeZone::utc()), "Fri, Nov 13");
  // 23:59:59, one second before that day's midnight, is still Thursday.
  EXPECT_EQ(TimelinePresentation::dayTitle(R - 12h - 1s, TimeZone::utc()), "Thu, Nov 12");
  // 22:00 UTC is 07:00 the next morning in Tokyo, nine hours ahead.
  EXPECT_EQ(TimelinePresentation::dayTitle(R + 10h, TimeZone::named("Asia/Tokyo").value()), "Sat, Nov 14");
}

TEST(TimelinePresentationTest, ScopesParseOnlyTheirRawTexts) {
  EXPECT_EQ(allTimelineScopes, (std::array{TimelineScope::sinceUnplugged, TimelineScope::wholeDay}));
  EXPECT_EQ(toString(TimelineScope::sinceUnplugged), "sinceUnplugged");
  EXPECT_EQ(toString(TimelineScope::wholeDay), "wholeDay");
  EXPECT_EQ(TimelineScopes::title(TimelineScope::sinceUnplugged), "Since unplugged");
  EXPECT_EQ(TimelineScopes::title(TimelineScope::wholeDay), "Whole day");
  EXPECT_EQ(parseTimelineScope("sinceUnplugged"), TimelineScope::sinceUnplugged);
  EXPECT_EQ(parseTimelineScope("wholeDay"), TimelineScope::wholeDay);
  // Only the exact raw texts parse: a different letter case, spaces, the display title and the
  // empty text all give nothing.
  for (const char* text : {"WholeDay", "whole day", "Whole day", "", "sinceunplugged"}) {
    EXPECT_EQ(parseTimelineScope(text), std::nullopt) << text;
  }
}

// Loaded data of one window at R (noon, UTC).
DayTimelineData loadedData(TimelineSpan span, Date day, Date until, bool endsNow) {
  DayTimelineData data;
  data.span = span;
  data.day = day;
  // A day span starts at its day; other spans start their own length before until.
  data.since = TimelineSpans::isDay(span) ? day : until - std::chrono::seconds(TimelineSpans::seconds(span));
  data.until = until;
  data.endsNow = endsNow;
  return data;
}

// Only the window's own data is drawn under its controls: a day stepped
// to, a span changed, or a day begun since the load shows none of the data
// loaded before.
TEST(TimelinePresentationTest, DataIsOfTheWindowItWasLoadedFor) {
  const Date midnight = R - 12h;
  const Date yesterday = midnight - 24h;
  // As the cases expect, a window without a date is the latest one, ending now. A dated window
  // ends at that date, so dayBefore is the day that ends at this midnight.
  const TimelineWindow today{TimelineSpan::day, std::nullopt};
  const TimelineWindow dayBefore{TimelineSpan::day, midnight};
  const TimelineWindow lastSixHours{TimelineSpan::sixHours, std::nullopt};
  const TimelineWindow sixHoursToSix{TimelineSpan::sixHours, R - 6h};
  struct Case {
    std::string name;
    DayTimelineData data;
    TimelineWindow window;
    bool isOf = false;
  };
  // Data matches only when its span agrees and it ends where the window ends. For the latest
  // window it must also end now on R's day, so yesterday's load that ended now no longer matches
  // once midnight has passed.
  const std::vector<Case> cases{
      {"today, latest", loadedData(TimelineSpan::day, midnight, R - 1min, true), today, true},
      {"today under the day before", loadedData(TimelineSpan::day, midnight, R - 1min, true), dayBefore, false},
      {"the day before under it", loadedData(TimelineSpan::day, yesterday, midnight, false), dayBefore, true},
      {"two days before under the day before", loadedData(TimelineSpan::day, yesterday - 24h, yesterday, false),
       dayBefore, false},
      {"the day before under today", loadedData(TimelineSpan::day, yesterday, midnight, false), today, false},
      {"yesterday's latest load after midnight", loadedData(TimelineSpan::day, yesterday, midnight - 1min, true),
       today, false},
      {"today under six hours", loadedData(TimelineSpan::day, midnight, R - 1min, true), lastSixHours, false},
      {"the last six hours", loadedData(TimelineSpan::sixHours, midnight, R - 1min, true), lastSixHours, true},
      {"six hours to six", loadedData(TimelineSpan::sixHours, midnight, R - 6h, false), sixHoursToSix, true},
      {"six hours to midnight under six hours to six", loadedData(TimelineSpan::sixHours, yesterday, midnight, false),
       sixHoursToSix, false},
      {"the last six hours under six hours to six", loadedData(TimelineSpan::sixHours, midnight, R - 1min, true),
       sixHoursToSix, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelinePresentation::isOfWindow(c.data, c.window, R, TimeZone::utc()), c.isOf) << c.name;
  }
}

TEST(TimelinePresentationTest, AWindowBeingReadShowsItsControlsAndTheReadingLineAlone) {
  // A day window ending at Friday's midnight shows Thursday, the day it covers.
  const TimelineWindowControls controls =
      TimelineWindowControls::make(TimelineWindow{TimelineSpan::day, R - 12h}, R, TimeZone::utc());
  const TimelineScreenContent reading = TimelinePresentation::reading(controls);
  EXPECT_TRUE(reading.reading);
  EXPECT_EQ(reading.controls, controls);
  EXPECT_EQ(reading.controls.title, "Thu, Nov 12");
  EXPECT_EQ(reading.placeholder, "Reading the day\u2026");
  // Clearing the three fields that reading sets leaves default content, so nothing else is drawn.
  TimelineScreenContent nothingElse = reading;
  nothingElse.reading = false;
  nothingElse.placeholder.reset();
  nothingElse.controls = {};
  EXPECT_EQ(nothingElse, TimelineScreenContent{});
}

}  // namespace timeline_presentation_test
