/*
 * Places the Timeline's visible window as a span plus an optional pinned end; with no end, the
 * window follows now. Day spans cover one local day, capped at now, while other spans run a fixed
 * number of seconds back from the end. stepped moves the window by whole windows: it returns the
 * unpinned latest window once it reaches today or now, and nothing once it passes the earliest
 * limit. changingSpan keeps a pinned window near its old place when the span changes.
 */
#include "ui/TimelineWindow.h"

#include <algorithm>

#include "ui/CalendarDays.h"

namespace {

// The earliest day is today's start moved back earliestDayOffset calendar days.
double earliestDayStart(double now, const TimeZone& calendar) {
  return CalendarDays::adding(CalendarDays::startOfDay(now, calendar), -TimelineWindow::earliestDayOffset, calendar);
}

double earliestStartOf(TimelineSpan span, double now, const TimeZone& calendar) {
  return TimelineSpans::isDay(span) ? earliestDayStart(now, calendar)
                                    : now - static_cast<double>(TimelineWindow::earliestSpanInterval);
}

}  // namespace

double TimelineWindow::dayStart(double now, const TimeZone& calendar) const {
  // The pinned end is exclusive, so the second before it names the day shown; an end at midnight
  // shows the day that midnight closes.
  return CalendarDays::startOfDay(pinnedEnd ? *pinnedEnd - 1 : now, calendar);
}

double TimelineWindow::earliestStart(double now, const TimeZone& calendar) const {
  return earliestStartOf(span, now, calendar);
}

TimelineWindow::Range TimelineWindow::range(double now, const TimeZone& calendar) const {
  if (TimelineSpans::isDay(span)) {
    const double start = dayStart(now, calendar);
    // Today's window ends at now, not at the next midnight.
    return Range{start, std::min(now, CalendarDays::adding(start, 1, calendar))};
  }
  const double end = std::min(now, pinnedEnd.value_or(now));
  // A pinned end later than now is capped at now.
  return Range{end - static_cast<double>(TimelineSpans::seconds(span)), end};
}

std::optional<TimelineWindow> TimelineWindow::stepped(int64_t steps, double now, const TimeZone& calendar) const {
  // Zero steps returns the window unchanged, even if it lies outside the limits.
  if (steps == 0) {
    return *this;
  }
  const TimelineWindow latest{span, std::nullopt};
  if (TimelineSpans::isDay(span)) {
    const double day = CalendarDays::adding(dayStart(now, calendar), steps, calendar);
    // Reaching today unpins the window when stepping forward, and yields nothing when stepping
    // back.
    if (day >= CalendarDays::startOfDay(now, calendar)) {
      return steps >= 1 ? std::optional(latest) : std::nullopt;
    }
    if (day >= earliestStart(now, calendar)) {
      // A past day is pinned by its end, the start of the following day.
      return TimelineWindow{span, CalendarDays::adding(day, 1, calendar)};
    }
    return std::nullopt;
  }
  const double length = static_cast<double>(TimelineSpans::seconds(span));
  // For a 3,600 s span pinned at 10,000 with now at 20,000, one step back ends at 6,400 and one
  // step forward ends at 13,600, still pinned. From 16,400, one step forward reaches 20,000 and
  // unpins.
  const double end = pinnedEnd.value_or(now) + static_cast<double>(steps) * length;
  if (end >= now) {
    return steps >= 1 ? std::optional(latest) : std::nullopt;
  }
  if (end - length >= earliestStart(now, calendar)) {
    return TimelineWindow{span, end};
  }
  return std::nullopt;
}

bool TimelineWindow::canGoBack(double now, const TimeZone& calendar) const {
  return stepped(-1, now, calendar).has_value();
}

TimelineWindow TimelineWindow::changingSpan(TimelineSpan to, double now, const TimeZone& calendar) const {
  if (to == span) {
    return *this;
  }
  // An unpinned window, or one pinned at or after now, stays unpinned under the new span; the
  // negated < also sends a NaN end this way.
  if (!pinnedEnd || !(*pinnedEnd < now)) {
    return TimelineWindow{to, std::nullopt};
  }
  if (TimelineSpans::isDay(to)) {
    const double day = CalendarDays::startOfDay(*pinnedEnd - 1, calendar);
    if (day >= CalendarDays::startOfDay(now, calendar)) {
      return TimelineWindow{to, std::nullopt};
    }
    // The new day covers the one that held the last shown second, but its end is raised if needed
    // so the day starts no earlier than the earliest day.
    const double end = std::max(CalendarDays::adding(day, 1, calendar),
                                CalendarDays::adding(earliestDayStart(now, calendar), 1, calendar));
    return TimelineWindow{to, end};
  }
  // A fixed span's pinned end is raised if needed, so the window starts no earlier than the new
  // span's earliest start.
  return TimelineWindow{
      to, std::max(*pinnedEnd, earliestStartOf(to, now, calendar) + static_cast<double>(TimelineSpans::seconds(to)))};
}
