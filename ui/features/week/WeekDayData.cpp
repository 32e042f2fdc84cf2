#include "ui/features/week/WeekData.h"

WeekDayData WeekDayData::fromReport(Date start, const UsageReport& report) {
  if (report.sampleCount < 1) return {start, std::nullopt, 0, false};
  const bool batteryKnown = report.batteryPercentAtStart.has_value() || report.onBatterySeconds > 0;
  // Only the user's own apps count: system work and other users' apps are
  // not what the week compares.
  double joules = 0;
  double cpuSeconds = 0;
  for (const auto& group : report.groups) {
    if (group.owner == GroupOwner::user) {
      joules += group.energyJoules;
      cpuSeconds += group.cpuSeconds;
    }
  }
  // A day whose energy was not measured has no energy figure, not 0 Wh.
  const std::optional<double> energy = report.energyMeasured() ? std::optional(joules) : std::nullopt;
  return {start, energy, report.onBatterySeconds, batteryKnown, true, cpuSeconds};
}
