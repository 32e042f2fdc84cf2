/*
 * Tests TimelineWindow, which pairs a span with an optional pinned end, and
 * TimelineWindowControls, which builds a title and navigation state from a window. A window with
 * no end follows now. Every method takes now and a TimeZone. range computes the covered interval,
 * stepped moves by whole spans and returns nullopt past the earliest allowed start, and
 * changingSpan converts between spans while staying within the limits. Stepping forward to the
 * present always returns the unpinned window rather than one pinned at now. The cases check
 * titles, the sixteen-day and ninety-day limits, local day boundaries in other zones, and days
 * made shorter or longer by a clock change.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/TimelineWindow.h"
#include "ui/features/timeline/TimelineWindowControls.h"

namespace timeline_window_test {

using namespace std::chrono_literals;

constexpr std::chrono::hours hour{1};
constexpr std::chrono::hours day{24};
// Friday 13 November 2026, 12:00 UTC, and that day's start.
const Date R = LocalCalendar::dateFromWholeSeconds(1794571200);
const Date today = R - 12h;
const TimeZone utc = TimeZone::utc();

// Small helpers that keep the case tables short. latest leaves the end unset, and pinned fixes it.
Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }
TimelineWindow latest(TimelineSpan span) { return TimelineWindow{span, std::nullopt}; }
TimelineWindow pinned(TimelineSpan span, Date end) { return TimelineWindow{span, end}; }
TimelineWindow::Range range(Date start, Date end) { return TimelineWindow::Range{start, end}; }

TEST(TimelineWindowTest, SpansCarryTheirFacts) {
  struct Case {
    TimelineSpan span;
    std::string raw, title;
    int64_t seconds, bucketSeconds;
    std::string unitWord, latestLabel;
  };
  const std::vector<Case> cases{
      {TimelineSpan::hour, "1h", "1 hour", 3600, 60, "hour", "Show the last hour"},
      {TimelineSpan::sixHours, "6h", "6 hours", 21600, 60, "6 hours", "Show the last 6 hours"},
      {TimelineSpan::twelveHours, "12h", "12 hours", 43200, 120, "12 hours", "Show the last 12 hours"},
      {TimelineSpan::day, "1d", "1 day", 86400, 300, "day", "Show today"},
  };
  ASSERT_EQ(allTimelineSpans.size(), cases.size());
  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    EXPECT_EQ(allTimelineSpans[index], c.span);
    EXPECT_EQ(toString(c.span), c.raw);
    EXPECT_EQ(parseTimelineSpan(c.raw), c.span);
    EXPECT_EQ(TimelineSpans::title(c.span), c.title);
    EXPECT_EQ(TimelineSpans::seconds(c.span), c.seconds);
    EXPECT_EQ(TimelineSpans::bucketSeconds(c.span), c.bucketSeconds);
    EXPECT_EQ(TimelineSpans::unitWord(c.span), c.unitWord);
    EXPECT_EQ(TimelineSpans::latestLabel(c.span), c.latestLabel);
    // isDay holds only for the day span. The bucket sizes grow with the span, from 60 s up to 300
    // s.
    EXPECT_EQ(TimelineSpans::isDay(c.span), c.span == TimelineSpan::day);
  }
  // Parsing accepts only the exact raw strings. Case changes, leading spaces, other spans and
  // synonyms all give nullopt.
  for (const char* text : {"", "1H", "2h", "24h", "day", " 1d"}) {
    EXPECT_EQ(parseTimelineSpan(text), std::nullopt) << text;
  }
}

TEST(TimelineWindowTest, LatestHourSteppedBackAndForward) {
  const Date now = today + 10h + 30min;
  const TimelineWindow window = latest(TimelineSpan::hour);
  // A latest hour window runs from one hour before now up to now.
  EXPECT_EQ(window.range(now, utc), range(today + 9h + 30min, now));
  EXPECT_EQ(TimelineWindowControls::make(window, now, utc),
            (TimelineWindowControls{TimelineSpan::hour, "Today, 09:30\u201310:30", true, false, true, "Previous hour",
                                    "Next hour", "Show the last hour"}));
  // Stepping by zero, or forward from the latest window, returns the same window, because nothing
  // lies after now.
  EXPECT_EQ(window.stepped(0, now, utc), window);
  EXPECT_EQ(window.stepped(1, now, utc), window);

  const std::optional<TimelineWindow> back = window.stepped(-1, now, utc);
  // Stepping back one span pins the end at the latest window's start. Stepping forward again from
  // there returns the unpinned window.
  ASSERT_EQ(back, pinned(TimelineSpan::hour, today + 9h + 30min));
  EXPECT_EQ(back->range(now, utc), range(today + 8h + 30min, today + 9h + 30min));
  EXPECT_EQ(TimelineWindowControls::make(*back, now, utc),
            (TimelineWindowControls{TimelineSpan::hour, "Today, 08:30\u201309:30", true, true, false, "Previous hour",
                                    "Next hour", "Show the last hour"}));
  EXPECT_EQ(back->stepped(1, now, utc), window);
  EXPECT_EQ(back->stepped(-2, now, utc), pinned(TimelineSpan::hour, today + 7h + 30min));
}

TEST(TimelineWindowTest, AFractionOfASecondRidesAlong) {
  const Date now = today + 10h + 30min + 700ms;
  const TimelineWindow window = latest(TimelineSpan::hour);
  // The milliseconds of now carry into the range and into the pinned end, while the title shows
  // minutes only. Day windows start at the day boundary, so stepping back a day pins at that
  // boundary without the fraction.
  EXPECT_EQ(window.range(now, utc), range(today + 9h + 30min + 700ms, now));
  EXPECT_EQ(window.stepped(-1, now, utc), pinned(TimelineSpan::hour, today + 9h + 30min + 700ms));
  EXPECT_EQ(TimelineWindowControls::make(window, now, utc).title, "Today, 09:30\u201310:30");
  EXPECT_EQ(latest(TimelineSpan::day).range(now, utc), range(today, now));
  EXPECT_EQ(latest(TimelineSpan::day).stepped(-1, now, utc), pinned(TimelineSpan::day, today));
}

TEST(TimelineWindowTest, HourSpanTitlesNameTheDayOfTheirEnd) {
  const Date now = today + 10h + 30min;
  struct Case {
    TimelineWindow window;
    std::string title;
  };
  const std::vector<Case> cases{
      // The reference date is 23:59:59 of the day before.
      {pinned(TimelineSpan::sixHours, today), "Yesterday, 18:00\u201300:00"},
      // A second past midnight is past the day before.
      {pinned(TimelineSpan::twelveHours, today + 1s), "Yesterday, 12:00 \u2013 Today, 00:00"},
      {pinned(TimelineSpan::hour, today - day + 15h), "Yesterday, 14:00\u201315:00"},
      {pinned(TimelineSpan::hour, today - 2 * day + 15h), "Wed, Nov 11, 14:00\u201315:00"},
      // A pinned end after now is cut at now.
      {pinned(TimelineSpan::hour, now + hour), "Today, 09:30\u201310:30"},
      // Across midnight each end names its own day.
      {pinned(TimelineSpan::hour, today + 53min), "Yesterday, 23:53 \u2013 Today, 00:53"},
      {latest(TimelineSpan::twelveHours), "Yesterday, 22:30 \u2013 Today, 10:30"},
      {pinned(TimelineSpan::sixHours, today - day + 2h), "Wed, Nov 11, 20:00 \u2013 Yesterday, 02:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineWindowControls::make(c.window, now, utc).title, c.title);
  }
  // A window pinned at midnight covers the six hours up to midnight, and that end keeps its
  // midnight time.
  EXPECT_EQ(pinned(TimelineSpan::sixHours, today).range(now, utc), range(today - 6h, today));
}

TEST(TimelineWindowTest, HourWindowsReachBackSixteenDaysAndNoFurther) {
  const Date now = today + 10h + 30min;
  const TimelineWindow window = latest(TimelineSpan::hour);
  // 1382400 s is 16 × 86400, so hour windows may reach back sixteen days before now.
  EXPECT_EQ(window.earliestStart(now, utc), now - 1382400s);
  // 384 hours are 16 days: the oldest window starts exactly at the limit.
  const std::optional<TimelineWindow> oldest = window.stepped(-383, now, utc);
  ASSERT_EQ(oldest, pinned(TimelineSpan::hour, now - 383h));
  EXPECT_EQ(oldest->range(now, utc).start, now - 1382400s);
  EXPECT_FALSE(oldest->canGoBack(now, utc));
  EXPECT_EQ(oldest->stepped(-1, now, utc), std::nullopt);
  EXPECT_FALSE(TimelineWindowControls::make(*oldest, now, utc).canGoBack);
  // Stepping one span past the limit returns nullopt rather than clamping to the oldest window.
  EXPECT_EQ(window.stepped(-384, now, utc), std::nullopt);
  // A step forward from the oldest window and a big step to the present.
  EXPECT_EQ(oldest->stepped(1, now, utc), pinned(TimelineSpan::hour, now - 382h));
  EXPECT_EQ(oldest->stepped(383, now, utc), window);
}

TEST(TimelineWindowTest, LatestDaySteppedBackToTheOldestDay) {
  const TimelineWindow window = latest(TimelineSpan::day);
  EXPECT_EQ(window.dayStart(R, utc), today);
  EXPECT_EQ(window.range(R, utc), range(today, R));
  EXPECT_EQ(TimelineWindowControls::make(window, R, utc),
            (TimelineWindowControls{TimelineSpan::day, "Fri, Nov 13", true, false, true, "Previous day", "Next day",
                                    "Show today"}));
  EXPECT_EQ(window.stepped(1, R, utc), window);

  const std::optional<TimelineWindow> yesterday = window.stepped(-1, R, utc);
  ASSERT_EQ(yesterday, pinned(TimelineSpan::day, today));
  EXPECT_EQ(yesterday->range(R, utc), range(today - day, today));
  EXPECT_EQ(TimelineWindowControls::make(*yesterday, R, utc).title, "Thu, Nov 12");
  EXPECT_EQ(yesterday->stepped(1, R, utc), window);

  // The earliest start is 89 days before today's start, so 90 calendar days can be reached
  // including today. The oldest day is pinned at its own end.
  EXPECT_EQ(window.earliestStart(R, utc), today - 89 * day);
  const std::optional<TimelineWindow> oldest = window.stepped(-89, R, utc);
  ASSERT_EQ(oldest, pinned(TimelineSpan::day, today - 88 * day));
  EXPECT_EQ(oldest->range(R, utc), range(today - 89 * day, today - 88 * day));
  EXPECT_FALSE(oldest->canGoBack(R, utc));
  EXPECT_EQ(window.stepped(-90, R, utc), std::nullopt);
  EXPECT_EQ(oldest->stepped(89, R, utc), window);
}

TEST(TimelineWindowTest, DaysWithAClockChangeLast23Or25Hours) {
  const TimeZone berlin = TimeZone::named("Europe/Berlin").value();
  struct Case {
    Date dayStart, nextDayStart;
    int64_t hours;
    std::string title;
  };
  const std::vector<Case> cases{
      {at(1774738800), at(1774821600), 23, "Sun, Mar 29"},
      {at(1792879200), at(1792969200), 25, "Sun, Oct 25"},
  };
  for (const Case& c : cases) {
    // now is well past the changed day, so two steps back reach it. The range then runs between
    // local midnights, 23 or 25 hours apart, instead of a fixed 24 h.
    const Date now = c.nextDayStart + 36h;  // noon of the day after the next
    const TimelineWindow dayAfter = latest(TimelineSpan::day).stepped(-1, now, berlin).value();
    const std::optional<TimelineWindow> window = dayAfter.stepped(-1, now, berlin);
    ASSERT_EQ(window, pinned(TimelineSpan::day, c.nextDayStart)) << c.title;
    EXPECT_EQ(window->range(now, berlin), range(c.dayStart, c.nextDayStart));
    EXPECT_EQ(c.nextDayStart - c.dayStart, std::chrono::hours(c.hours));
    EXPECT_EQ(TimelineWindowControls::make(*window, now, berlin).title, c.title);
    EXPECT_EQ(window->stepped(1, now, berlin), dayAfter);
    // A window ending at the day's last hour becomes that day.
    EXPECT_EQ(pinned(TimelineSpan::hour, c.nextDayStart - 1800s).changingSpan(TimelineSpan::day, now, berlin), *window);
  }
}

TEST(TimelineWindowTest, ChangingTheSpanKeepsThePinnedEndWithinTheLimits) {
  const Date now = R;
  struct Case {
    const char* name;
    TimelineWindow from;
    TimelineSpan to;
    TimelineWindow result;
  };
  // A latest window stays latest under any span. A pinned end at or after now also becomes latest.
  // When the new span is day, a pinned end maps to the day it falls in, and midnight belongs to
  // the day before. An end earlier than the oldest allowed window is moved forward to that oldest
  // window.
  const std::vector<Case> cases{
      {"the same span is unchanged", pinned(TimelineSpan::hour, today - 5h), TimelineSpan::hour,
       pinned(TimelineSpan::hour, today - 5h)},
      {"a latest window stays latest", latest(TimelineSpan::hour), TimelineSpan::day, latest(TimelineSpan::day)},
      {"a latest day becomes the latest 6 hours", latest(TimelineSpan::day), TimelineSpan::sixHours,
       latest(TimelineSpan::sixHours)},
      {"an end at or after now is the latest window", pinned(TimelineSpan::hour, now), TimelineSpan::sixHours,
       latest(TimelineSpan::sixHours)},
      {"an hour of yesterday becomes yesterday", pinned(TimelineSpan::hour, today - 9h), TimelineSpan::day,
       pinned(TimelineSpan::day, today)},
      {"an hour of today becomes today", pinned(TimelineSpan::hour, today + 3h), TimelineSpan::day,
       latest(TimelineSpan::day)},
      {"an hour ending at midnight belongs to the day before", pinned(TimelineSpan::hour, today), TimelineSpan::day,
       pinned(TimelineSpan::day, today)},
      {"a day before the oldest is the oldest day", pinned(TimelineSpan::hour, today - 100 * day), TimelineSpan::day,
       pinned(TimelineSpan::day, today - 88 * day)},
      {"a day keeps its end as 12 hours", pinned(TimelineSpan::day, today - day), TimelineSpan::twelveHours,
       pinned(TimelineSpan::twelveHours, today - day)},
      {"an end too old for an hour span moves to the oldest one", pinned(TimelineSpan::day, today - 80 * day),
       TimelineSpan::hour, pinned(TimelineSpan::hour, now - 1382400s + 3600s)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from.changingSpan(c.to, now, utc), c.result) << c.name;
  }
  // A 12-hour window keeps the day's end and reaches back 12 hours, to 36 h before today's start.
  EXPECT_EQ(pinned(TimelineSpan::day, today - day).changingSpan(TimelineSpan::twelveHours, now, utc).range(now, utc),
            range(today - 36h, today - day));
}

TEST(TimelineWindowTest, DayWindowsFollowTheCalendarsZone) {
  // 12:00 UTC is 17:30 in Kolkata; the local day began at 18:30 UTC the day before.
  const TimeZone kolkata = TimeZone::named("Asia/Kolkata").value();
  const TimelineWindow window = latest(TimelineSpan::day);
  // The latest local day starts 5 h 30 min before UTC midnight, and stepping back pins at that
  // local start.
  EXPECT_EQ(window.range(R, kolkata), range(today - 5h - 30min, R));
  EXPECT_EQ(window.stepped(-1, R, kolkata), pinned(TimelineSpan::day, today - 5h - 30min));
  // 20:00 UTC is already Saturday there.
  EXPECT_EQ(TimelineWindowControls::make(window, R + 8h, kolkata).title, "Sat, Nov 14");
}

}  // namespace timeline_window_test
