#pragma once

#include <optional>
#include <vector>

#include "core/reader/UsageReport.h"
#include "ui/foundations/environment/AppEnvironment.h"

// One calendar day of the Week section.
struct WeekDayData {
  // The day's start in the app's calendar.
  Date start;
  // CPU energy of the user's apps; absent when nothing was recorded, the
  // energy was not measured, or the day has not begun.
  std::optional<double> appEnergyJoules;
  // Time on battery; 0 when nothing was recorded.
  double onBatterySeconds = 0;
  // The day's readings knew of a battery: a battery level, or time on
  // battery. Without one the time on battery is not a measured 0.
  bool batteryKnown = false;
  // The day holds a reading.
  bool recorded = false;
  // CPU time of the user's apps, in seconds of one core; absent when nothing
  // was recorded or the day has not begun.
  std::optional<double> appCpuSeconds = std::nullopt;

  // The day from its usage report: the energy and CPU time of the user's own
  // groups and the report's time on battery; nothing when the report holds
  // no sample.
  static WeekDayData fromReport(Date start, const UsageReport& report);

  friend bool operator==(const WeekDayData&, const WeekDayData&) = default;
};

// One load of the Week section: this week so far and the week before.
struct WeekData {
  // This week's Monday, 00:00.
  Date start;
  // Monday first; a day the calendar cannot compute is left out.
  std::vector<WeekDayData> thisWeek;
  std::vector<WeekDayData> lastWeek;
  // Last week's day of today's weekday up to the same moment one week ago,
  // so that this week so far is compared with as much of last week; absent
  // when the calendar cannot compute that day.
  std::optional<WeekDayData> lastWeekSameTime;
  // Findings from this week's start to now.
  int findingsThisWeek = 0;
  // Findings from last week's start to the same moment one week ago.
  int findingsLastWeek = 0;
  // Days of this week begun so far, today included: 1 on Monday.
  int daysElapsed = 0;

  friend bool operator==(const WeekData&, const WeekData&) = default;
};
