/*
 * Turns a Timeline window into the date stepper's texts and flags. A day window is titled by its
 * day, an hour-span window by its clock range with relative day names, and the step labels use the
 * span's unit word. titlesAlike gives a fixed sample of day titles used for sizing.
 */
#include "ui/features/timeline/TimelineWindowControls.h"

#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace {

std::string hourSpanTitle(const TimelineWindow& window, Date now, const TimeZone& calendar) {
  const TimelineWindow::Range range = window.range(now, calendar);
  // A pinned end at midnight belongs to the day before it.
  const Date reference = window.isLatest() ? range.end : LocalCalendar::addingSeconds(range.end, -1);
  // Days are named relative to now in the screen's zone, so "Yesterday" is the local day before
  // today, not 24 hours back.
  const auto day = [&](Date date) -> std::string {
    if (LocalCalendar::sameDay(date, now, calendar)) {
      return "Today";
    }
    if (LocalCalendar::sameDay(date, LocalCalendar::addingDays(now, -1, calendar), calendar)) {
      return "Yesterday";
    }
    return DateTexts::weekdayMonthDay(date, calendar);
  };
  return TimelinePresentation::dayClockRange(range.start, range.end, reference, calendar, day);
}

}  // namespace

TimelineWindowControls TimelineWindowControls::make(const TimelineWindow& window, Date now, const TimeZone& calendar) {
  TimelineWindowControls controls;
  controls.span = window.span;
  controls.title = TimelineSpans::isDay(window.span)
                       ? TimelinePresentation::dayTitle(window.dayStart(now, calendar), calendar)
                       : hourSpanTitle(window, now, calendar);
  // Going back is checked against now and the earliest start, while going forward needs only a
  // pin.
  controls.canGoBack = window.canGoBack(now, calendar);
  controls.canGoForward = window.canGoForward();
  controls.isLatest = window.isLatest();
  controls.backLabel = "Previous " + std::string(TimelineSpans::unitWord(window.span));
  controls.forwardLabel = "Next " + std::string(TimelineSpans::unitWord(window.span));
  controls.latestLabel = std::string(TimelineSpans::latestLabel(window.span));
  return controls;
}

const std::vector<std::string>& TimelineWindowControls::titlesAlike(TimelineSpan span) {
  // Seven days in a row, 28 days apart through a year (no month is
  // shorter): every weekday of every month.
  static const std::vector<std::string> days = [] {
    // UTC has no clock changes, so adding whole days always lands on the next date.
    const TimeZone utc = TimeZone::utc();
    const Date start = LocalCalendar::dateFromWholeSeconds(1'704'067'200);  // Mon, Jan 1 2024
    std::vector<std::string> titles;
    // Thirteen groups of seven consecutive days, 28 days apart, give 91 titles spread over 342
    // days of one year.
    for (int64_t week = 0; week < 13; ++week) {
      for (int64_t offset = 0; offset < 7; ++offset) {
        titles.push_back(TimelinePresentation::dayTitle(LocalCalendar::addingDays(start, 28 * week + offset, utc), utc));
      }
    }
    return titles;
  }();
  static const std::vector<std::string> none;
  return TimelineSpans::isDay(span) ? days : none;
}
