#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/text/ClosedDateRange.h"

// The hero block of the popover's tabs and the Now window: the big number,
// the battery line and the chart. Every text is ready to show. Built from the
// first seventeen fields in order, or from the first fifteen (up to
// chartSummary), which leaves no time-left text and charts power; either
// leaves the chart without gaps.
struct PowerHeroContent {
  // Caption of the big number, such as "Power now".
  std::string label;
  // The big number; none while nothing is measured.
  std::optional<std::string> value;
  // "W", or empty when the value is a duration.
  std::string unit;
  std::optional<std::string> severityChip;
  // Charge 0 to 100 for the gauge; none without a battery.
  std::optional<double> batteryPercent;
  std::optional<std::string> batteryText;
  std::optional<std::string> batteryDetail;
  // Ascending by date.
  std::vector<PowerSample> series;
  Date seriesStart;
  Date seriesEnd;
  std::optional<double> referenceWatts;
  std::optional<std::string> referenceLabel;
  std::string startLabel;
  std::string endLabel;
  // What the chart shows, as one spoken sentence.
  std::string chartSummary;
  std::optional<std::string> timeLeft = std::nullopt;
  NowChartMetric metric = NowChartMetric::power;
  // Stretches of the chart without readings of its metric, in order: its line
  // stops across them.
  std::vector<ClosedDateRange> gaps = {};

  // The detail of the first sample dated exactly `date` (itself possibly
  // absent); none when no sample has that date. The series must be sorted.
  std::optional<std::string> detail(Date date) const;

  friend bool operator==(const PowerHeroContent&, const PowerHeroContent&) = default;
};
