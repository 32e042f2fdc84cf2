/*
 * Converts content samples and gap ranges into the chart's own point and range types. Each date
 * becomes unix seconds, and the order and count of entries are kept.
 */
#include "screens/ChartLine.h"

namespace ChartLine {

std::vector<PowerPoint> points(const std::vector<PowerSample>& series) {
  std::vector<PowerPoint> points;
  points.reserve(series.size());
  for (const PowerSample& sample : series) {
    points.push_back({unixSeconds(sample.date), sample.watts});
  }
  return points;
}

std::vector<InstantRange> gaps(const std::vector<ClosedDateRange>& gaps) {
  std::vector<InstantRange> ranges;
  ranges.reserve(gaps.size());
  for (const ClosedDateRange& gap : gaps) {
    ranges.push_back({unixSeconds(gap.lower), unixSeconds(gap.upper)});
  }
  return ranges;
}

}  // namespace ChartLine
