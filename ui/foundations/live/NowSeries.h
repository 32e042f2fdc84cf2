#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/content/TimelineContent.h"
#include "ui/foundations/text/ClosedDateRange.h"

// Live history points picked out of a longer list, in their order. They
// point into that list, which must outlive them: the history holds up to 150
// points of a few hundred apps each, too much to copy on every reading.
using LivePoints = std::vector<const LiveHistoryPoint*>;

// The line of a Now chart: the stored points up to where the live readings
// begin, then the live readings averaged into short buckets, each with a
// "Top: " hover text on the power chart. Pure functions.
namespace NowSeries {

// The live part of a chart reaches this far back (s).
inline constexpr double recentSeconds = 300;

// Every point of the list, in order.
LivePoints references(std::span<const LiveHistoryPoint> points);

// The points dated at or before `now` and less than 300 s before it, in order.
LivePoints recent(std::span<const LiveHistoryPoint> points, Date now);

// A point's value in the metric's unit: power from the whole machine's watts
// (stored points fall back to the battery discharge), CPU in cores, GPU in
// percent, memory in units of 2^30 bytes; none where the point lacks it.
std::optional<double> value(const TimelinePoint& point, NowChartMetric metric);
std::optional<double> value(const LiveHistoryPoint& point, NowChartMetric metric);

// A Now chart's line: its samples and the stretches without readings.
struct Line {
  // In ascending date order.
  std::vector<PowerSample> samples;
  // In order; the line stops across each.
  std::vector<ClosedDateRange> gaps;

  friend bool operator==(const Line&, const Line&) = default;
};

// The chart's line from `since` to `until`. Its samples: the stored points
// with a value that start at or after `since` and end no later than the first
// live point with a value (stable-sorted by start), then the live points from
// `since` on, bucketed. Its gaps: where more than a stored bucket passes
// between stored buckets with a value (ReadingGaps::ofBuckets), more than
// recentSeconds between them and the first live reading with a value (the
// collector writes its readings in batches, up to a few minutes after it made
// them, and the live part reaches back that far to meet them; the chart's
// start stands in for stored buckets where there are none), and more than
// `bucketSeconds` between live readings with a value or after the last one.
// Without live readings the stretch after the stored buckets is one when it
// lasts more than recentSeconds.
Line series(std::span<const TimelinePoint> stored, std::span<const LiveHistoryPoint* const> live, Date since,
            Date until, NowChartMetric metric, double bucketSeconds);

// One sample per run of consecutive points (those without a value skipped)
// in one bucket of ⌊unix seconds / bucket⌋, the bucket at least 0.001 s.
std::vector<PowerSample> liveSamples(std::span<const LiveHistoryPoint* const> points, NowChartMetric metric,
                                     double bucketSeconds);

// The sample of one bucket's points, all with a value: dated at the last one,
// the mean value, and on the power chart the top label.
PowerSample sample(std::span<const LiveHistoryPoint* const> points, NowChartMetric metric);

// The app with the most watts summed over the points; between equal sums the
// one that sorts first. None when no point has an app. The result refers to a
// group of the points.
const ProcessGroup* topGroup(std::span<const LiveHistoryPoint* const> points);

// "Top: " and the top app's name: a user's app as the energy rows name it, a
// system or other user's by its service name. None without apps.
std::optional<std::string> topLabel(std::span<const LiveHistoryPoint* const> points);

// The readable name of a system process or simulator service, else the name
// made safe to show (256 characters at most).
std::string serviceName(std::string_view name);

}  // namespace NowSeries
