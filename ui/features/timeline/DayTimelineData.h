#pragma once

#include <optional>
#include <vector>

#include "core/findings/Finding.h"
#include "core/reader/UsageReport.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/BatterySession.h"
#include "ui/foundations/content/TimelineContent.h"
#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineSpan.h"

// One loaded window of the Timeline section.
struct DayTimelineData {
  // Start of the local day the data belongs to.
  Date day;
  // Always wholeDay for the hour spans.
  TimelineScope scope = TimelineScope::wholeDay;
  // First and last instant covered.
  Date since;
  Date until;
  // In time order.
  std::vector<TimelinePoint> points;
  UsageReport report;
  std::vector<Finding> findings;
  // The battery session of a day window; always none for the hour spans.
  std::optional<BatterySession> session;
  TimelineSpan span = TimelineSpan::day;
  // The window was the latest one.
  bool endsNow = false;
  // The machine's boot, when known: nobody was awake before it.
  std::optional<Date> bootTime;

  friend bool operator==(const DayTimelineData&, const DayTimelineData&) = default;
};
