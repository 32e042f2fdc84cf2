/*
 * Finds the stretches of a chart's domain that no reading covers. uncovered sweeps the spans in
 * start order with a cursor at the furthest point covered so far, and keeps each uncovered stretch
 * longer than the join threshold. ofBuckets turns the buckets that have a value into spans and
 * passes the longest bucket length as that threshold.
 */
#include "ui/foundations/content/ReadingGaps.h"

#include <algorithm>

namespace ReadingGaps {

std::vector<ClosedDateRange> uncovered(std::span<const ClosedDateRange> spans, ClosedDateRange domain,
                                       double joinSeconds) {
  std::vector<ClosedDateRange> gaps;
  const auto addGap = [&](Date from, Date to) {
    if (secondsBetween(to, from) > joinSeconds) {
      gaps.push_back({from, to});
    }
  };
  // Where the readings so far reach.
  Date covered = domain.lower;
  for (const ClosedDateRange& span : spans) {
    const Date from = std::max(span.lower, domain.lower);
    const Date to = std::min(span.upper, domain.upper);
    if (from > to) {
      continue;
    }
    if (from > covered) {
      addGap(covered, from);
    }
    // Taking the max keeps a span nested in an earlier, longer one from pulling the cursor back:
    // spans 0–10 then 2–5 leave the cursor at 10.
    covered = std::max(covered, to);
  }
  if (domain.upper > covered) {
    addGap(covered, domain.upper);
  }
  return gaps;
}

std::vector<ClosedDateRange> ofBuckets(std::span<const TimelinePoint> points, ClosedDateRange domain,
                                       const std::function<bool(const TimelinePoint&)>& hasValue) {
  std::vector<ClosedDateRange> spans;
  double longestBucket = 0;
  for (const TimelinePoint& point : points) {
    // Every bucket sets the threshold, with a value or without, so a single empty bucket never
    // shows as a gap.
    longestBucket = std::max(longestBucket, secondsBetween(point.end, point.start));
    if (hasValue(point)) {
      spans.push_back({point.start, std::max(point.start, point.end)});
    }
  }
  return uncovered(spans, domain, longestBucket);
}

}  // namespace ReadingGaps
