#pragma once

#include <optional>
#include <string>

#include "core/reader/UsageReport.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/TimelineContent.h"

// What was read for one date selected on the Timeline chart.
struct TimelineMomentData {
  // The selected date this was read for.
  Date selection;
  // The read period: the selected point's start, to the later of that start
  // and the earlier of the point's end and the day's `until`.
  Date start;
  Date end;
  TimelinePoint point;
  // Absent when the read failed.
  std::optional<UsageReport> report;
  // The user's text of a failed read, when there is one.
  std::optional<std::string> error;

  friend bool operator==(const TimelineMomentData&, const TimelineMomentData&) = default;
};
