#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/TimelinePresentation.h"

namespace {

constexpr double R = 1794571200;

TimelinePoint point(double start, double end, double cpuPercent = 0) {
  TimelinePoint point;
  point.start = start;
  point.end = end;
  point.cpuPercent = cpuPercent;
  return point;
}

TEST(TimelinePresentationTest, SampleDateIsTheMiddleOfTheRecordedPart) {
  struct Case {
    const char* name;
    TimelinePoint point;
    double until;
    double date;
  };
  const std::vector<Case> cases{
      {"a whole bucket", point(R, R + 300), R + 3600, R + 150},
      {"a bucket ending after until", point(R, R + 300), R + 100, R + 50},
      {"until before the start", point(R, R + 300), R - 100, R},
      {"an end before the start", point(R, R - 60), R + 3600, R},
      {"an odd length", point(R, R + 61), R + 3600, R + 30.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelinePresentation::sampleDate(c.point, c.until), c.date) << c.name;
  }
}

TEST(TimelinePresentationTest, NearestPointPrefersTheEarlierOfTwoEquallyNear) {
  DayTimelineData data;
  data.until = R + 900;
  EXPECT_EQ(TimelinePresentation::nearestPoint(R, data), std::nullopt);

  // Plotted at R + 150, R + 450 and R + 750 (the last one cut at until).
  data.points = {point(R, R + 300, 1), point(R + 300, R + 600, 2), point(R + 600, R + 1200, 3)};
  struct Case {
    double date;
    double cpuPercent;
  };
  const std::vector<Case> cases{
      {R - 1000, 1}, {R + 150, 1}, {R + 300, 1}, {R + 301, 2}, {R + 600, 2}, {R + 601, 3}, {R + 5000, 3},
  };
  for (const Case& c : cases) {
    const std::optional<TimelinePoint> nearest = TimelinePresentation::nearestPoint(c.date, data);
    ASSERT_TRUE(nearest.has_value()) << c.date;
    EXPECT_EQ(nearest->cpuPercent, c.cpuPercent) << c.date - R;
  }
}

TEST(TimelinePresentationTest, DayTitleIsWeekdayMonthAndDayInTheZone) {
  EXPECT_EQ(TimelinePresentation::dayTitle(R, TimeZone::utc()), "Fri, Nov 13");
  EXPECT_EQ(TimelinePresentation::dayTitle(R - 12 * 3600 - 1, TimeZone::utc()), "Thu, Nov 12");
  EXPECT_EQ(TimelinePresentation::dayTitle(R + 10 * 3600, TimeZone::named("Asia/Tokyo").value()), "Sat, Nov 14");
}

TEST(TimelinePresentationTest, ScopesParseOnlyTheirRawTexts) {
  EXPECT_EQ(allTimelineScopes, (std::array{TimelineScope::sinceUnplugged, TimelineScope::wholeDay}));
  EXPECT_EQ(toString(TimelineScope::sinceUnplugged), "sinceUnplugged");
  EXPECT_EQ(toString(TimelineScope::wholeDay), "wholeDay");
  EXPECT_EQ(TimelineScopes::title(TimelineScope::sinceUnplugged), "Since unplugged");
  EXPECT_EQ(TimelineScopes::title(TimelineScope::wholeDay), "Whole day");
  EXPECT_EQ(parseTimelineScope("sinceUnplugged"), TimelineScope::sinceUnplugged);
  EXPECT_EQ(parseTimelineScope("wholeDay"), TimelineScope::wholeDay);
  for (const char* text : {"WholeDay", "whole day", "Whole day", "", "sinceunplugged"}) {
    EXPECT_EQ(parseTimelineScope(text), std::nullopt) << text;
  }
}

}  // namespace
