#pragma once

#include <vector>

#include "design/PowerChart.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/text/ClosedDateRange.h"

// A content's series as the design system's power chart takes it.
namespace ChartLine {

// The samples as the chart's points, at their unix seconds.
std::vector<PowerPoint> points(const std::vector<PowerSample>& series);

// The stretches without readings as the chart's gaps.
std::vector<InstantRange> gaps(const std::vector<ClosedDateRange>& gaps);

}  // namespace ChartLine
