#pragma once

#include <vector>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/timeline/TimelineScreenContent.h"
#include "ui/features/timeline/TimelineSpan.h"

// The time labels under the Timeline chart: the start, a few inner ticks, and
// the end ("Now" when the end is the present). A start at or after the end
// gives no labels at all.
namespace TimelinePresentation {

// For a day: ticks on whole multiples of 3 h, 1 h or 30 min since 1970 (so in
// universal time, not on local hours), more than 12 % of the length away from
// both ends, thinned to two.
std::vector<TimelineScreenContent::AxisLabel> dayAxisLabels(Date start, Date end, bool endsNow,
                                                            const TimeZone& timeZone);

// For the hour spans (and a day): every local quarter hour, hour, two or three
// hours (by span) more than 10 % of the length away from both ends.
std::vector<TimelineScreenContent::AxisLabel> spanAxisLabels(Date start, Date end, TimelineSpan span, bool endsNow,
                                                             const TimeZone& timeZone);

}  // namespace TimelinePresentation
