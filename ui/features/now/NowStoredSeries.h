#pragma once

#include <vector>

#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/foundations/content/TimelineContent.h"

// The recorded part of one Now chart range, as last read from the database.
struct NowStoredSeries {
  NowRange range = NowRange::oneHour;
  // Start of the read window, a whole multiple of the range's stored bucket.
  Date since;
  // In the order the timeline content gives them (one per bucket).
  std::vector<TimelinePoint> points;

  friend bool operator==(const NowStoredSeries&, const NowStoredSeries&) = default;
};
