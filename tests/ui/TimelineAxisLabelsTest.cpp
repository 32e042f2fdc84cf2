/*
 * Tests the two axis-label rules of TimelinePresentation. dayAxisLabels chooses a tick step from
 * the range's length, places ticks on universal multiples of it and thins the inner ones to two.
 * spanAxisLabels labels every local step of the chosen span and does no thinning. Most cases
 * compare only the label texts through texts(). One test compares whole AxisLabel values, so the
 * dates and the isNow flag are checked as well. In every non-empty case here, the range's two ends
 * are labelled, and the end reads "Now" when the range ends now.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/TimelineAxisLabels.h"

namespace timeline_axis_labels_test {

using AxisLabel = TimelineScreenContent::AxisLabel;

using namespace std::chrono_literals;

// Friday 13 November 2026, 00:00 UTC.
const Date today = LocalCalendar::dateFromWholeSeconds(1794528000);
// With UTC, local and universal hours are the same, so only the last test, which uses another
// zone, can tell the two rules apart.
const TimeZone utc = TimeZone::utc();

// Keeps only the shown text so that a table row can state its expectation as plain strings.
std::vector<std::string> texts(const std::vector<AxisLabel>& labels) {
  std::vector<std::string> result;
  for (const AxisLabel& label : labels) result.push_back(label.text);
  return result;
}

// One row of the day-rule table. The name is streamed into the failure message so that a failing
// row identifies itself.
struct LabelCase {
  const char* name;
  Date start;
  Date end;
  bool endsNow;
  std::vector<std::string> texts;
};

// The cases show how length picks the step: a whole day gives 3 h ticks, 10.5 h gives hour ticks,
// exactly 4 h gives 30-minute ticks, and anything over 4 h gives hour ticks again. For a whole
// day, the inner ticks 03:00 to 21:00 are cut to 09:00 and 15:00. For 10.5 h, the ticks 01:00 to
// 10:00 are cut to 04:00 and 07:00. A start on a tick is labelled once, and an empty or reversed
// range gives no labels even when it ends now.
TEST(TimelineAxisLabelsTest, DayRuleKeepsTwoTicksOnUniversalMultiples) {
  const std::vector<LabelCase> cases{
      {"a whole day: 3 h ticks, 09:00 and 15:00 kept", today, today + 24h, false, {"00:00", "09:00", "15:00", "00:00"}},
      {"a whole day ending now", today, today + 24h, true, {"00:00", "09:00", "15:00", "Now"}},
      {"a day ending now at 10:30: hour ticks", today, today + 10h + 30min, true, {"00:00", "04:00", "07:00", "Now"}},
      {"exactly 4 h: 30-minute ticks", today, today + 4h, false, {"00:00", "01:30", "02:30", "04:00"}},
      {"4 h and a second: hour ticks", today, today + 4h + 1s, false, {"00:00", "02:00", "03:00", "04:00"}},
      {"one or two ticks all stay", today, today + 1h, false, {"00:00", "00:30", "01:00"}},
      {"a start on a tick is no inner label", today + 9h, today + 10h, false, {"09:00", "09:30", "10:00"}},
      {"the start equal to the end", today, today, true, {}},
      {"the start after the end", today + 1h, today, true, {}},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(texts(TimelinePresentation::dayAxisLabels(c.start, c.end, c.endsNow, utc)), c.texts) << c.name;
  }
}

// Only the last label is marked isNow and reads "Now"; the inner labels keep the exact dates of
// their ticks.
TEST(TimelineAxisLabelsTest, LabelsCarryTheirDatesAndOnlyTheEndCanBeNow) {
  const std::vector<AxisLabel> labels = TimelinePresentation::dayAxisLabels(today, today + 10h + 30min, true, utc);
  EXPECT_EQ(labels, (std::vector<AxisLabel>{{today, "00:00", false},
                                            {today + 4h, "04:00", false},
                                            {today + 7h, "07:00", false},
                                            {today + 10h + 30min, "Now", true}}));
  // When the range does not end now, the end label shows its clock time rather than "Now".
  EXPECT_EQ(TimelinePresentation::spanAxisLabels(today, today + 1h, TimelineSpan::hour, false, utc).back(),
            (AxisLabel{today + 1h, "01:00", false}));
}

// Steps follow from the cases: 15 min for an hour, 1 h for six hours, 2 h for twelve hours and 3 h
// for a day. Ticks too close to an end are dropped. In the twelve-hour case from 13:07, for
// example, 14:00 and 00:00 are missing, while the one-hour case keeps 13:15, only 8 min after its
// start.
TEST(TimelineAxisLabelsTest, SpanRuleLabelsEveryLocalStepInsideTheMargins) {
  // 13:07 lies off every grid, so each end shows up as its own label next to the first and last
  // ticks.
  const Date start = today + 13h + 7min;
  struct SpanCase {
    const char* name;
    Date start;
    Date end;
    TimelineSpan span;
    std::vector<std::string> texts;
  };
  const std::vector<SpanCase> cases{
      {"one hour from 13:07",
       start,
       start + 1h,
       TimelineSpan::hour,
       {"13:07", "13:15", "13:30", "13:45", "14:00", "14:07"}},
      {"one hour on the quarter: its ends are no ticks",
       today,
       today + 1h,
       TimelineSpan::hour,
       {"00:00", "00:15", "00:30", "00:45", "01:00"}},
      {"six hours",
       start,
       start + 6h,
       TimelineSpan::sixHours,
       {"13:07", "14:00", "15:00", "16:00", "17:00", "18:00", "19:07"}},
      {"twelve hours: even local hours",
       start,
       start + 12h,
       TimelineSpan::twelveHours,
       {"13:07", "16:00", "18:00", "20:00", "22:00", "01:07"}},
      {"a day: every 3 h, no thinning",
       today,
       today + 24h,
       TimelineSpan::day,
       {"00:00", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00", "00:00"}},
      {"no length", start, start, TimelineSpan::hour, {}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(texts(TimelinePresentation::spanAxisLabels(c.start, c.end, c.span, false, utc)), c.texts) << c.name;
  }
}

// Ticks are shown in local time. With the zone 5 h 30 min ahead, the day rule's UTC ticks 00:00
// and 03:00 read as 05:30 and 08:30. The span rule instead steps on local whole hours, from 14:00
// to 18:00.
TEST(TimelineAxisLabelsTest, DayTicksFallOnUniversalHoursSpanTicksOnLocalOnes) {
  const TimeZone kolkata = TimeZone::named("Asia/Kolkata").value();
  // Local midnight in Kolkata is 18:30 UTC; a day ending now at 14:00 local.
  const Date localMidnight = today - 5h - 30min;
  EXPECT_EQ(texts(TimelinePresentation::dayAxisLabels(localMidnight, localMidnight + 14h, true, kolkata)),
            (std::vector<std::string>{"00:00", "05:30", "08:30", "Now"}));
  // Because the span ends now, its end label reads "Now" instead of 19:07.
  EXPECT_EQ(texts(TimelinePresentation::spanAxisLabels(localMidnight + 13h + 7min, localMidnight + 19h + 7min,
                                                       TimelineSpan::sixHours, true, kolkata)),
            (std::vector<std::string>{"13:07", "14:00", "15:00", "16:00", "17:00", "18:00", "Now"}));
}

}  // namespace timeline_axis_labels_test
