/*
 * Applies the shared rules for whether a recorded period charts CPU and shows a battery, falling
 * back on PowerSources when the period's own points say nothing.
 */
#include "ui/foundations/live/RecordedForms.h"

#include <algorithm>


namespace RecordedForms {

bool chartsCpu(std::span<const TimelinePoint> points, const PowerSources& sources) {
  if (points.empty()) {
    // An empty period charts CPU only when the machine has no meter.
    return !sources.meter;
  }
  return std::none_of(points.begin(), points.end(),
                      [](const TimelinePoint& point) { return point.watts().has_value(); });
}

bool hasBattery(std::span<const TimelinePoint> points, std::optional<double> batteryPercentAtEnd,
                const PowerSources& sources) {
  // Any recorded charge makes this true; otherwise PowerPresence::has falls back to
  // sources.battery.
  return PowerPresence::has(sources, batteryPercentAtEnd.has_value() ||
                                          std::any_of(points.begin(), points.end(), [](const TimelinePoint& point) {
                                            return point.batteryPercent.has_value();
                                          }));
}

}  // namespace RecordedForms
