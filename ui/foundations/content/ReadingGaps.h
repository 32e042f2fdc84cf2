#pragma once

#include <functional>
#include <span>
#include <vector>

#include "ui/foundations/content/TimelineContent.h"
#include "ui/foundations/text/ClosedDateRange.h"

// Where a chart has no readings of what it shows: the stretches its line and
// fill leave out, where pointing shows no value. Pure functions.
namespace ReadingGaps {

// The stretches of `domain` that no span covers and that last longer than
// `joinSeconds`: before the first span, between neighbours and after the
// last, in order. Spans come in ascending order of their starts (they may
// overlap, and are cut to the domain); without any, the whole domain is one
// when it lasts longer than joinSeconds. A shorter stretch is the readings'
// own spacing: the line goes on across it.
std::vector<ClosedDateRange> uncovered(std::span<const ClosedDateRange> spans, ClosedDateRange domain,
                                       double joinSeconds);

// The stretches of `domain` without a stored bucket that has a value of the
// chart's (`hasValue`), each bucket covering its start to its end. The line
// goes on across one bucket's length without a reading: at the finest buckets
// the collector records about once a bucket, and a reading that came a moment
// late leaves one empty.
std::vector<ClosedDateRange> ofBuckets(std::span<const TimelinePoint> points, ClosedDateRange domain,
                                       const std::function<bool(const TimelinePoint&)>& hasValue);

}  // namespace ReadingGaps
