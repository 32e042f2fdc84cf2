#include "ui/features/week/WeekData.h"

WeekDayData WeekDayData::fromReport(Date start, const UsageReport& report) {
  if (report.sampleCount < 1) return {start, std::nullopt, 0, false};
  const bool batteryKnown = report.batteryPercentAtStart.has_value() || report.onBatterySeconds > 0;
  // A day whose energy was not measured has no energy figure, not 0 Wh.
  if (!report.energyMeasured()) return {start, std::nullopt, report.onBatterySeconds, batteryKnown, true};
  // Only the user's own apps count: system work and other users' apps are
  // not what the week compares.
  double joules = 0;
  for (const auto& group : report.groups) {
    if (group.owner == GroupOwner::user) joules += group.energyJoules;
  }
  return {start, joules, report.onBatterySeconds, batteryKnown, true};
}
