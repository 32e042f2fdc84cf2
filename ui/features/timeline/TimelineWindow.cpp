/*
 * Works out what a Timeline window covers and where it may move: day windows are whole local days
 * from 89 days before today, and hour-span windows never start more than 16 days before now.
 * Stepping and span changes check the same earliest start, and a pinned end at midnight counts as
 * the day before it.
 */
#include "ui/features/timeline/TimelineWindow.h"

#include <algorithm>

#include "base/Numeric.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace {

using LocalCalendar::addingDays;
using LocalCalendar::addingSeconds;
using LocalCalendar::startOfDay;

Date earliestDayStart(Date now, const TimeZone& calendar) {
  return addingDays(startOfDay(now, calendar), -TimelineWindow::earliestDayOffset, calendar);
}

Date earliestStartOf(TimelineSpan span, Date now, const TimeZone& calendar) {
  return TimelineSpans::isDay(span) ? earliestDayStart(now, calendar)
                                    : addingSeconds(now, -TimelineWindow::earliestSpanInterval);
}

// A second before the date: a pinned end at midnight belongs to the day before.
Date secondBefore(Date date) { return addingSeconds(date, -1); }

}  // namespace

Date TimelineWindow::dayStart(Date now, const TimeZone& calendar) const {
  return startOfDay(pinnedEnd ? secondBefore(*pinnedEnd) : now, calendar);
}

Date TimelineWindow::earliestStart(Date now, const TimeZone& calendar) const {
  return earliestStartOf(span, now, calendar);
}

TimelineWindow::Range TimelineWindow::range(Date now, const TimeZone& calendar) const {
  if (TimelineSpans::isDay(span)) {
    const Date start = dayStart(now, calendar);
    // The end is capped at now, so today's range is shorter than a day.
    return Range{start, std::min(now, addingDays(start, 1, calendar))};
  }
  const Date end = std::min(now, pinnedEnd.value_or(now));
  // Hour windows always keep their full length, ending at now or at the pinned end if that is
  // earlier.
  return Range{addingSeconds(end, -TimelineSpans::seconds(span)), end};
}

std::optional<TimelineWindow> TimelineWindow::stepped(int64_t steps, Date now, const TimeZone& calendar) const {
  if (steps == 0) {
    return *this;
  }
  const TimelineWindow latest{span, std::nullopt};
  if (TimelineSpans::isDay(span)) {
    const Date day = addingDays(dayStart(now, calendar), steps, calendar);
    if (day >= startOfDay(now, calendar)) {
      // Reaching today yields the latest window, but only on a forward step.
      return steps >= 1 ? std::optional(latest) : std::nullopt;
    }
    if (day >= earliestStart(now, calendar)) {
      return TimelineWindow{span, addingDays(day, 1, calendar)};
    }
    return std::nullopt;
  }
  const int64_t length = TimelineSpans::seconds(span);
  // Saturating keeps a huge step count from overflowing the offset.
  const Date end = addingSeconds(pinnedEnd.value_or(now), Numeric::saturatingMultiply(steps, length));
  if (end >= now) {
    return steps >= 1 ? std::optional(latest) : std::nullopt;
  }
  // The whole window must start within the limit: one hour back from the latest ends at now − 3600
  // and starts at now − 7200, which is allowed.
  if (addingSeconds(end, -length) >= earliestStart(now, calendar)) {
    return TimelineWindow{span, end};
  }
  return std::nullopt;
}

bool TimelineWindow::canGoBack(Date now, const TimeZone& calendar) const {
  return stepped(-1, now, calendar).has_value();
}

TimelineWindow TimelineWindow::changingSpan(TimelineSpan to, Date now, const TimeZone& calendar) const {
  if (to == span) {
    return *this;
  }
  // A latest window, or one whose pin has reached now, becomes the latest of the new span.
  if (!pinnedEnd || !(*pinnedEnd < now)) {
    return TimelineWindow{to, std::nullopt};
  }
  if (TimelineSpans::isDay(to)) {
    const Date day = startOfDay(secondBefore(*pinnedEnd), calendar);
    if (day >= startOfDay(now, calendar)) {
      return TimelineWindow{to, std::nullopt};
    }
    const Date end = std::max(addingDays(day, 1, calendar), addingDays(earliestDayStart(now, calendar), 1, calendar));
    return TimelineWindow{to, end};
  }
  // This is the end at which a window of the new span starts exactly at the earliest start; an
  // older pinned end is raised to it, as the day case clamps to the earliest day's end.
  const Date oldestEnd = addingSeconds(earliestStartOf(to, now, calendar), TimelineSpans::seconds(to));
  return TimelineWindow{to, std::max(*pinnedEnd, oldestEnd)};
}
