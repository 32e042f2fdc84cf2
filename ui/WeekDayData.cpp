#include "ui/WeekData.h"

WeekDayData WeekDayData::fromReport(Date start, const UsageReport& report) {
  if (report.sampleCount < 1) return {start, std::nullopt, 0, false};
  // Only the user's own apps count: system work and other users' apps are
  // not what the week compares.
  double joules = 0;
  for (const auto& group : report.groups) {
    if (group.owner == GroupOwner::user) joules += group.energyJoules;
  }
  const bool batteryKnown = report.batteryPercentAtStart.has_value() || report.onBatterySeconds > 0;
  return {start, joules, report.onBatterySeconds, batteryKnown};
}
