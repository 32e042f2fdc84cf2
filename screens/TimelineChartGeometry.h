#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/TimelineParts.h"
#include "ui/features/timeline/TimelineScreenContent.h"

// Where the Timeline chart card puts things, as rules over its content and a
// width: the time labels, the band chip and the capsules all place dates with
// one mapping, which leaves room for the chart's end dot when the last time
// label is the present moment.
namespace TimelineChartGeometry {

// 10 when the last time label is the now label, else 0 (also with no labels).
double nowInset(const TimelineScreenContent& content);

// The horizontal position of `date` in a row `width` wide: (width − the now
// inset) × the date's share of start … end, clamped to 0 … 1; 0 when the
// window has no length.
double x(const TimelineScreenContent& content, double width, Date date);

// The band chip's offset from the row's leading edge: at the band's start,
// but never less than 180 before the trailing edge. None unless the content
// has both a band label and a band start.
std::optional<double> bandChipOffset(const TimelineScreenContent& content, double width);

// The figure at the top of the scale: the maximum truncated toward zero,
// "37 W" for 37.9 (the metric's unit: "7 cores" for CPU). A maximum that is
// not a number reads "0 W", and one beyond
// the 64-bit range the range's end.
std::string scaleTopText(double maximum, NowChartMetric metric = NowChartMetric::power);

// What one step of the controls row needs: whether the span group, a flexible
// space of at least 12 and the window group fit on one row 8 apart.
bool controlsFitOneRow(double spanGroupWidth, double windowGroupWidth, double width);

// The capsules' lanes.
inline constexpr int maxLanes = 3;
inline constexpr double laneGap = 6;
inline constexpr double laneMinimumWidth = 28;
inline constexpr double lanePitch = 36;
// The plot the capsules' dates are placed on: 30 less than the rows' width.
inline double capsulePlotWidth(double width) { return width - 30; }

// One lane item per capsule, in order: its dates placed on the plot of a rows
// `width` wide, its ideal width that of its text in the capsule's font.
std::vector<CapsuleLanes::Item> capsuleItems(const TimelineScreenContent& content, double width);

// The capsules' places on at most three lanes over the rows' full width; a
// capsule without room is left out.
std::vector<CapsuleLanes::Placement> capsulePlacements(const TimelineScreenContent& content, double width);

// The highest lane in use plus one; 1 when nothing was placed.
int laneCount(const std::vector<CapsuleLanes::Placement>& placements);
// lanes × 36 − 8: 28 for one lane, 100 for three.
double rowsHeight(int lanes);

// The finding a capsule opens: its id without the "finding:" prefix; none
// for any other capsule.
std::optional<std::string> capsuleFindingID(const std::string& capsuleID);

}  // namespace TimelineChartGeometry
