/*
 * Builds fixed Timeline inputs around one noon, so each Timeline test sets only the fields it
 * checks. today() is the base window from midnight to that noon, and sixHours copies it and moves
 * only since. point, series, finding, reports, liveFrame and battery make the pieces a test puts
 * into such a window.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/findings/Finding.h"
#include "core/reader/DiagnosticReportTotal.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/text/LocalCalendar.h"

// Small builders of loaded Timeline windows, shared by the Timeline tests.
namespace TimelineFixtures {

using namespace std::chrono_literals;

// 2026-11-13 12:00 UTC, a Friday.
inline const Date noon = LocalCalendar::dateFromWholeSeconds(1794571200);
// Twelve hours before noon is the start of the same UTC day; today() uses it as both day and
// since.
inline const Date midnight = noon - 12h;

// Findings and report totals store whole Unix seconds, so dates pass through here before they are
// stored.
inline int64_t seconds(Date date) { return wholeUnixSeconds(date); }

// The point spans start to start + length; leaving systemWatts empty gives a point with no power
// figure.
inline TimelinePoint point(Date start, std::chrono::seconds length, std::optional<double> systemWatts = std::nullopt) {
  TimelinePoint result;
  result.start = start;
  result.end = start + length;
  result.systemWatts = systemWatts;
  return result;
}

// Points of `length` one after another from `start`, one per watt figure.
inline std::vector<TimelinePoint> series(Date start, std::chrono::seconds length, const std::vector<double>& watts) {
  std::vector<TimelinePoint> points;
  // Each point starts where the last one ended, so series(midnight, 5min, {5, 6}) gives
  // 00:00–00:05 at 5 W and 00:05–00:10 at 6 W.
  for (double value : watts) {
    points.push_back(point(start, length, value));
    start += length;
  }
  return points;
}

// Today from midnight to noon, the whole day, ending now.
inline DayTimelineData today() {
  DayTimelineData data;
  data.day = midnight;
  data.since = midnight;
  data.until = noon;
  data.span = TimelineSpan::day;
  data.scope = TimelineScope::wholeDay;
  data.endsNow = true;
  // A nonzero sampleCount keeps the window out of the no-samples case; tests set it to 0 to reach
  // that placeholder.
  data.report.sampleCount = 100;
  data.report.samplesReportsChecked = 100;
  return data;
}

// The six hours before noon.
inline DayTimelineData sixHours(bool endsNow) {
  // Day, until, scope and report stay as today() set them, and since moves to 06:00.
  DayTimelineData data = today();
  data.since = noon - 6h;
  data.span = TimelineSpan::sixHours;
  data.endsNow = endsNow;
  return data;
}

inline Finding finding(std::string id, FindingRule rule, Date start, Date end, std::string title = "A finding") {
  Finding result;
  result.id = std::move(id);
  result.rule = rule;
  result.title = std::move(title);
  result.period.start = seconds(start);
  result.period.end = seconds(end);
  return result;
}

inline DiagnosticReportTotal reports(std::string name, std::string kind, int64_t count, Date first, Date last,
                                     std::string origin = "mac") {
  DiagnosticReportTotal total;
  total.name = std::move(name);
  total.kind = std::move(kind);
  total.origin = std::move(origin);
  total.reports = count;
  total.firstReportedAt = seconds(first);
  total.lastReportedAt = seconds(last);
  return total;
}

inline LiveFrame liveFrame(std::optional<BatteryState> battery) {
  LiveFrame frame;
  frame.date = noon;
  frame.battery = battery;
  return frame;
}

inline BatteryState battery(double percent, bool onBattery, bool isCharging = false, double dischargeWatts = 0) {
  BatteryState state;
  state.percent = percent;
  state.onBattery = onBattery;
  state.isCharging = isCharging;
  state.dischargeWatts = dischargeWatts;
  return state;
}

}  // namespace TimelineFixtures
