#pragma once

#include <span>
#include <vector>

#include "design/Binding.h"
#include "design/RangeSegments.h"
#include "ui/foundations/live/NowRange.h"

// The small control that picks a power chart's time range: one "1h", "6h",
// "12h" or "24h" segment per offered range, in order, each with its hover
// help ("Last hour", "Last 6 hours", …). A pick writes the binding, nothing
// else. It adds no padding of its own.
namespace NowRangeControl {

std::vector<RangeSegments<NowRange>::Item> items(std::span<const NowRange> ranges);

RangeSegmentsControl* make(std::span<const NowRange> ranges, Binding<NowRange> selection, QWidget* parent = nullptr);

}  // namespace NowRangeControl
