/*
 * Builds the Now views' test inputs: dates counted from one bucket-aligned base, user and system
 * process groups, live history points, live frames and stored timeline points. Each builder sets
 * only the fields it is given and leaves the rest default-constructed.
 */
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/content/TimelineContent.h"

// Small builders of the Now views' inputs, shared by their tests.
namespace NowFixtures {

// A whole multiple of 20, 60 and 120 unix seconds (2026-11-13 12:00 UTC).
inline constexpr double base = 1794571200;

// Every fixture date goes through here, so readings, frames and selections share one clock scale.
inline Date at(double unixSeconds) { return dateFromUnixSeconds(unixSeconds); }
// `seconds` after `base`.
inline Date after(double seconds) { return at(base + seconds); }

// A user group with an optional bundle id; systemApp below differs in owner and never has a bundle
// id.
inline ProcessGroup userApp(std::string name, std::optional<std::string> bundleID = std::nullopt) {
  return ProcessGroup(std::move(name), std::move(bundleID), GroupOwner::user, std::nullopt);
}

inline ProcessGroup systemApp(std::string name) {
  return ProcessGroup(std::move(name), std::nullopt, GroupOwner::system, std::nullopt);
}

// A missing systemWatts marks a reading without whole-Mac power; per-app watts and CPU default to
// none and zero.
inline LiveHistoryPoint livePoint(Date date, std::optional<double> systemWatts,
                                  std::unordered_map<ProcessGroup, double> wattsByApp = {},
                                  double systemCpuPercent = 0) {
  LiveHistoryPoint point;
  point.date = date;
  point.wattsByApp = std::move(wattsByApp);
  point.systemCpuPercent = systemCpuPercent;
  point.systemWatts = systemWatts;
  return point;
}

inline LiveFrame frameAt(Date date) {
  LiveFrame frame;
  frame.date = date;
  return frame;
}

// topApp stays empty unless given.
inline TimelinePoint storedPoint(Date start, Date end, std::optional<double> systemWatts,
                                 std::optional<std::string> topApp = std::nullopt) {
  TimelinePoint point;
  point.start = start;
  point.end = end;
  point.systemWatts = systemWatts;
  point.topApp = std::move(topApp);
  return point;
}

}  // namespace NowFixtures
