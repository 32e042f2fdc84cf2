#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/FindingState.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/features/timeline/TimelineCapsule.h"
#include "ui/features/timeline/TimelineEvent.h"

// What happened during a loaded Timeline window: capsules above the chart for
// findings and bursts of diagnostic reports, and the "What happened" list.
// Dates of findings and reports are moved into the loaded period; the list's
// rows are dated no earlier than the period's first sample.
namespace TimelinePresentation {

// At most this many rows in the list, the "now" row included.
inline constexpr size_t eventLimit = 14;
// A point asleep this long gives a wake row.
inline constexpr double leastWakeSeconds = 600;

// One capsule per finding other than a fast drain (the chart's band shows
// those), then one per report total of two or more reports; by start, stably.
std::vector<TimelineCapsule> capsules(const DayTimelineData& data);

// Power changes, the CPU peak where power is not measured (its busiest point,
// from one core on), wakes, findings and report totals by date (ties by kind,
// then id), each dated no earlier than the period's first sample (a point's
// slot may begin before it), the latest kept, then a "now" row when the data
// ends now. A
// period recorded without any look for diagnostic reports begins with a row
// that says so. A row's time is left out when it repeats the row before.
// `awakeHours` is the Sleep tile's value, read by the "now" row of a day.
std::vector<TimelineEvent> events(const DayTimelineData& data, bool endsNow, const std::optional<LiveFrame>& latest,
                                  std::string_view awakeHours, const TimeZone& timeZone);

// The finding rows of findings the user resolved (and that have not come
// back, by the resurfacing rule): "Resolved", then " · still going" while
// the finding goes on, as the Findings section says of them.
void markFixed(std::vector<TimelineEvent>& events, const DayTimelineData& data,
               const std::map<std::string, FindingState>& states);

}  // namespace TimelinePresentation
