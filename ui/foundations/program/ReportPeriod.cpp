/*
 * Holds the texts and bucket widths of the three report periods in one table indexed by the enum
 * value, and turns a period and a moment into a range of unix seconds. range picks the start per
 * period and clamps it; bucketRange then moves that start down to the start of its timeline
 * bucket.
 */
#include "ui/foundations/program/ReportPeriod.h"

#include <algorithm>

#include "base/EnumText.h"
#include "core/recording/TimelineBuckets.h"

namespace {

struct PeriodTexts {
  std::string_view raw;
  std::string_view title;
  std::string_view phrase;
  int64_t bucketSeconds;
};

// The rows must stay in the enum's order, because textsOf indexes by the enumerator's value.
constexpr std::array<PeriodTexts, 3> texts{{
    {"today", "Today", "today", 900},
    {"last24Hours", "24 hours", "in the last 24 hours", 900},
    {"last7Days", "7 days", "in the last 7 days", 7200},
}};

const PeriodTexts& textsOf(ReportPeriod period) {
  const auto index = static_cast<size_t>(period);
  // An out-of-range value falls back to the today row.
  return texts[index < texts.size() ? index : 0];
}

}  // namespace

namespace ReportPeriods {

std::string_view title(ReportPeriod period) { return textsOf(period).title; }
std::string_view phrase(ReportPeriod period) { return textsOf(period).phrase; }
int64_t bucketSeconds(ReportPeriod period) { return textsOf(period).bucketSeconds; }

PeriodRange range(ReportPeriod period, Date now, const TimeZone& calendar) {
  const int64_t n = wholeUnixSeconds(now);
  int64_t start = 0;
  switch (period) {
    case ReportPeriod::today:
      start = calendar.startOfLocalDay(n);
      break;
    case ReportPeriod::last24Hours:
      start = n - 86400;
      break;
    case ReportPeriod::last7Days:
      start = n - 604800;
      break;
  }
  // The clamps keep 0 <= start < end: with now at 100 s, last24Hours gives start 0 and end 100;
  // with now at 0, the end becomes 1.
  start = std::max<int64_t>(start, 0);
  return PeriodRange{start, std::max(n, start + 1)};
}

PeriodRange bucketRange(ReportPeriod period, Date now, const TimeZone& calendar) {
  const PeriodRange plain = range(period, now, calendar);
  const int64_t aligned = TimelineBuckets::bucketStart(plain.start, bucketSeconds(period), calendar);
  // Alignment can move the start earlier, so the end is clamped again against the aligned start.
  return PeriodRange{aligned, std::max(plain.end, aligned + 1)};
}

}  // namespace ReportPeriods

std::string_view toString(ReportPeriod period) { return textsOf(period).raw; }

std::optional<ReportPeriod> parseReportPeriod(std::string_view text) {
  return EnumText::parse(ReportPeriods::all, text);
}
