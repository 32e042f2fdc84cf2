#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/TimeZone.h"
#include "core/reader/UsageReport.h"
#include "ui/foundations/content/BarRowContent.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/features/timeline/TimelineMomentContent.h"
#include "ui/features/timeline/TimelineMomentData.h"

// The card about a moment selected on the Timeline chart: the bucket's time,
// the whole machine's power and charge then, and the apps that used the CPU.
namespace TimelineMomentPresentation {

inline constexpr size_t maximumRows = 6;

// The apps of a moment and what their numbers are.
struct Rows {
  std::vector<BarRowContent> rows;
  // The rows show watts of CPU power; else a share of one CPU core.
  bool showsPower = true;

  friend bool operator==(const Rows&, const Rows&) = default;
};

// The card for the point drawn nearest the selected date; none when the day
// has no point. Until `moment` is the one read for this selection the card
// reads "Reading…".
std::optional<TimelineMomentContent> content(Date selection, const DayTimelineData& data,
                                             const std::optional<TimelineMomentData>& moment,
                                             const TimeZone& timeZone);

// The busiest app groups of the report (never the ungrouped entry), by watts
// when any has CPU energy, else by CPU share; highest first, equal ones by
// stored name; at most `maximumRows`.
Rows rows(const UsageReport& report);

}  // namespace TimelineMomentPresentation
