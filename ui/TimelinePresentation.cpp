#include "ui/TimelinePresentation.h"

#include <cmath>

#include "ui/DateTexts.h"

namespace TimelinePresentation {

double sampleDate(const TimelinePoint& point, double until) {
  double end = until < point.end ? until : point.end;
  if (end < point.start) {
    end = point.start;
  }
  return point.start + (end - point.start) / 2;
}

std::optional<TimelinePoint> nearestPoint(double date, const DayTimelineData& data) {
  const TimelinePoint* best = nullptr;
  double bestDistance = 0;
  for (const TimelinePoint& point : data.points) {
    const double distance = std::fabs(date - sampleDate(point, data.until));
    if (!best || distance < bestDistance) {
      best = &point;
      bestDistance = distance;
    }
  }
  return best ? std::optional(*best) : std::nullopt;
}

std::string dayTitle(double date, const TimeZone& zone) { return DateTexts::weekdayMonthDay(date, zone); }

}  // namespace TimelinePresentation
