/*
 * Computes where the Timeline chart card puts things, as free functions of the content and a
 * width. x is the one date mapping: bandChipOffset and capsuleItems both go through it, so the
 * chip and the capsules line up with the chart's dates. capsulePlacements hands those items to
 * CapsuleLanes::place, and laneCount and rowsHeight turn the lanes it uses into a height.
 */
#include "screens/TimelineChartGeometry.h"

#include <algorithm>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "screens/ContentText.h"

namespace TimelineChartGeometry {

double nowInset(const TimelineScreenContent& content) {
  return !content.axisLabels.empty() && content.axisLabels.back().isNow ? 10 : 0;
}

double x(const TimelineScreenContent& content, double width, Date date) {
  const double total = secondsBetween(content.end, content.start);
  // Written as a negated test so that a window of zero, negative or NaN length returns here and is
  // never divided by.
  if (!(total > 0)) {
    return 0;
  }
  // For example, a 100-second window, a date 25 seconds after its start and a width of 410 with
  // the now inset give (410 − 10) × 0.25 = 100.
  const double fraction = std::clamp(secondsBetween(date, content.start) / total, 0.0, 1.0);
  return (width - nowInset(content)) * fraction;
}

std::optional<double> bandChipOffset(const TimelineScreenContent& content, double width) {
  if (!content.bandLabel || !content.bandStart) {
    return std::nullopt;
  }
  // The max keeps the limit at 0 on rows narrower than 180; at width 300 with the band starting at
  // x 250, the chip sits at min(120, 250) = 120.
  return std::min(std::max(width - 180, 0.0), x(content, width, *content.bandStart));
}

std::string scaleTopText(double maximum, NowChartMetric metric) {
  return CLocale::decimal(Numeric::clampToInt64(maximum)) + " " + std::string(NowChartMetrics::unit(metric));
}

bool controlsFitOneRow(double spanGroupWidth, double windowGroupWidth, double width) {
  return spanGroupWidth + 8 + 12 + 8 + windowGroupWidth <= width;
}

std::vector<CapsuleLanes::Item> capsuleItems(const TimelineScreenContent& content, double width) {
  const double plot = capsulePlotWidth(width);
  std::vector<CapsuleLanes::Item> items;
  items.reserve(content.capsules.size());
  for (const TimelineCapsule& capsule : content.capsules) {
    items.push_back({x(content, plot, capsule.start), x(content, plot, capsule.end),
                     EventCapsule::widths(ContentText::text(capsule.text)).ideal});
  }
  return items;
}

std::vector<CapsuleLanes::Placement> capsulePlacements(const TimelineScreenContent& content, double width) {
  return CapsuleLanes::place(capsuleItems(content, width), maxLanes, width, laneGap, laneMinimumWidth);
}

int laneCount(const std::vector<CapsuleLanes::Placement>& placements) {
  int highest = -1;
  for (const CapsuleLanes::Placement& placement : placements) {
    highest = std::max(highest, placement.lane);
  }
  // With lanes 0 and 2 in use this gives 3; with no placements highest stays −1, and the fallback
  // gives 1.
  return highest + 1 > 0 ? highest + 1 : 1;
}

double rowsHeight(int lanes) { return lanes * lanePitch - 8; }

std::optional<std::string> capsuleFindingID(const std::string& capsuleID) {
  constexpr std::string_view prefix = "finding:";
  if (capsuleID.size() < prefix.size() || capsuleID.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  return capsuleID.substr(prefix.size());
}

}  // namespace TimelineChartGeometry
