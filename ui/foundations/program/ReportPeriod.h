#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"

// The period choice of the report views.
enum class ReportPeriod { today, last24Hours, last7Days };

// A period in unix seconds: start < end.
struct PeriodRange {
  int64_t start = 0;
  int64_t end = 1;
  friend bool operator==(const PeriodRange&, const PeriodRange&) = default;
};

namespace ReportPeriods {
inline constexpr std::array<ReportPeriod, 3> all{ReportPeriod::today, ReportPeriod::last24Hours,
                                                 ReportPeriod::last7Days};

// "Today", "24 hours", "7 days".
std::string_view title(ReportPeriod period);
// What completes "Nothing was recorded …": "today", "in the last 24 hours", "in the last 7 days".
std::string_view phrase(ReportPeriod period);
// The width of the timeline buckets the period is shown in: 900 s, 900 s, 7200 s.
int64_t bucketSeconds(ReportPeriod period);

// The period ending at `now` (rounded down to a whole second). Today starts at
// the start of the local day in the calendar; the others 86400 s and 604800 s
// before now. The start is at least 0 and the end at least start + 1.
PeriodRange range(ReportPeriod period, Date now, const TimeZone& calendar);
// The same with the start moved down to the start of its timeline bucket in
// the calendar's zone (the end again at least start + 1).
PeriodRange bucketRange(ReportPeriod period, Date now, const TimeZone& calendar);
}  // namespace ReportPeriods

// The raw value: "today", "last24Hours", "last7Days".
std::string_view toString(ReportPeriod period);
// The period of exactly that raw text (case-sensitive), or none.
std::optional<ReportPeriod> parseReportPeriod(std::string_view text);
