#pragma once

#include <cstdint>
#include <optional>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/timeline/TimelineSpan.h"

// The window of recorded time the Timeline section shows: the latest one,
// ending now and moving with the clock, or one pinned to an end in the past.
// `calendar` is the zone whose local days and clock the screen uses. A window allowed when it was made is not
// corrected when now moves on; only the next step or span change applies the
// limits again.
struct TimelineWindow {
  struct Range {
    Date start;
    Date end;

    friend bool operator==(const Range&, const Range&) = default;
  };

  TimelineSpan span = TimelineSpan::day;
  // Absent for the latest window. A day window is pinned at the local
  // midnight that ends the day it shows.
  std::optional<Date> pinnedEnd;

  // Hour-span windows never start more than 16 days before now.
  static constexpr int64_t earliestSpanInterval = 1'382'400;
  // Today and the 89 days before it can be shown.
  static constexpr int64_t earliestDayOffset = 89;

  bool isLatest() const { return !pinnedEnd; }
  bool canGoForward() const { return pinnedEnd.has_value(); }

  // The start of the local day of now (latest) or of the second before the
  // pinned end, so an end at midnight belongs to the day before it.
  Date dayStart(Date now, const TimeZone& calendar) const;
  // The oldest start a window of this span may have.
  Date earliestStart(Date now, const TimeZone& calendar) const;
  // What the window shows at now; the range of today ends at now.
  Range range(Date now, const TimeZone& calendar) const;
  // Moved by `steps` windows (back when negative), or none when that is not
  // allowed. A step reaching the present snaps to the latest window; a step
  // back past the earliest start is refused, not shortened.
  std::optional<TimelineWindow> stepped(int64_t steps, Date now, const TimeZone& calendar) const;
  bool canGoBack(Date now, const TimeZone& calendar) const;
  // The window of another span around the same end: a pinned window keeps its
  // end (a day window the day that held it) within the limits; the latest
  // window stays the latest.
  TimelineWindow changingSpan(TimelineSpan to, Date now, const TimeZone& calendar) const;

  friend bool operator==(const TimelineWindow&, const TimelineWindow&) = default;
};
