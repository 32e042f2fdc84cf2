#include "ui/foundations/live/RecordedForms.h"

#include <algorithm>

#include "ui/foundations/live/BatteryPresence.h"

namespace RecordedForms {

bool chartsCpu(std::span<const TimelinePoint> points, const std::optional<LiveFrame>& latest) {
  if (points.empty()) {
    return latest && !latest->energyMeasured && !latest->systemWatts();
  }
  return std::none_of(points.begin(), points.end(),
                      [](const TimelinePoint& point) { return point.watts().has_value(); });
}

bool hasBattery(std::span<const TimelinePoint> points, std::optional<double> batteryPercentAtEnd,
                const std::optional<LiveFrame>& latest) {
  return BatteryPresence::has(latest, batteryPercentAtEnd.has_value() ||
                                          std::any_of(points.begin(), points.end(), [](const TimelinePoint& point) {
                                            return point.batteryPercent.has_value();
                                          }));
}

}  // namespace RecordedForms
