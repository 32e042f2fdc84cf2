/*
 * Works out the date where each timeline point is drawn, picks the point drawn nearest a date, and
 * formats a day's title.
 */
#include "ui/TimelinePresentation.h"

#include <algorithm>

#include "core/common/Numeric.h"
#include "ui/DateTexts.h"

namespace TimelinePresentation {

Date sampleDate(const TimelinePoint& point, Date until) {
  // The end is capped at until and never falls before the start. A bucket from 0 to 300 s with
  // until 120 is drawn at 60 s, and one whose end precedes its start is drawn at its start.
  const Date end = std::max(std::min(until, point.end), point.start);
  return point.start + (end - point.start) / 2;
}

std::optional<TimelinePoint> nearestPoint(Date date, const DayTimelineData& data) {
  // Saturating, so that dates far apart still compare.
  auto distance = [&](const TimelinePoint& point) {
    const int64_t ticks = Numeric::saturatingSubtract(date.time_since_epoch().count(),
                                                      sampleDate(point, data.until).time_since_epoch().count());
    return ticks < 0 ? Numeric::saturatingSubtract(0, ticks) : ticks;
  };
  const TimelinePoint* best = nullptr;
  int64_t bestDistance = 0;
  for (const TimelinePoint& point : data.points) {
    const int64_t pointDistance = distance(point);
    // Strict < keeps the first of equally near points in data.points order.
    if (!best || pointDistance < bestDistance) {
      best = &point;
      bestDistance = pointDistance;
    }
  }
  // With no points the result is empty.
  return best ? std::optional(*best) : std::nullopt;
}

std::string dayTitle(Date date, const TimeZone& zone) { return DateTexts::weekdayMonthDay(date, zone); }

}  // namespace TimelinePresentation
