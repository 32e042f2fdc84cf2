/*
 * Derives the window and bucket width of a finding's power chart, then turns a timeline read over
 * that window into samples and reading gaps; the range from FindingChartRange::make is passed back
 * into FindingChartData::make so both use the same window.
 */
#include "ui/features/findings/FindingChart.h"

#include <algorithm>

#include "base/Numeric.h"
#include "ui/foundations/content/ReadingGaps.h"
#include "ui/foundations/content/TimelineContent.h"

FindingChartRange FindingChartRange::make(int64_t start, int64_t end, int64_t now) {
  const int64_t duration = Numeric::saturatingSubtract(end, start);
  // The margin is a tenth of the duration from 9000 s up, else 900 s, so it never drops below 900
  // s: a 20000 s finding gets 2000 s.
  const int64_t margin = duration >= 9000 ? duration / 10 : 900;
  FindingChartRange range;
  range.since = Numeric::saturatingSubtract(start, margin);
  // Stops at now, but never before the finding's end, even when end lies past now.
  range.until = std::max(std::min(now, Numeric::saturatingAdd(end, margin)), end);
  if (Numeric::saturatingSubtract(range.until, range.since) < 60) range.until = Numeric::saturatingAdd(range.since, 60);
  const int64_t span = Numeric::saturatingSubtract(range.until, range.since);
  // The widest width stands when no width keeps the window within maxBuckets.
  range.bucketSeconds = bucketWidths[std::size(bucketWidths) - 1];
  for (int64_t width : bucketWidths) {
    // ⌈span / width⌉ without overflow near the end of the range.
    if (span / width + (span % width != 0 ? 1 : 0) <= maxBuckets) {
      range.bucketSeconds = width;
      break;
    }
  }
  // A window starting more than fineDataSeconds before now is read no finer than hourly, since
  // older data exists only in hourly buckets or coarser.
  if (Numeric::saturatingSubtract(now, range.since) > fineDataSeconds) {
    range.bucketSeconds = std::max<int64_t>(range.bucketSeconds, 3600);
  }
  return range;
}

FindingChartData FindingChartData::make(std::string findingID, int64_t start, int64_t end, bool ongoing,
                                        FindingChartRange range, const Timeline& timeline) {
  FindingChartData data{std::move(findingID), start, end, ongoing, range, {}, std::nullopt};
  const std::vector<TimelinePoint> points = TimelineContent::make(timeline).points;
  for (const TimelinePoint& point : points) {
    const std::optional<double> watts = point.watts();
    if (!watts) continue;
    data.samples.push_back(PowerSample{point.start + (point.end - point.start) / 2, *watts, std::nullopt});
  }
  data.gaps = ReadingGaps::ofBuckets(points,
                                     {dateFromUnixSeconds(static_cast<double>(range.since)),
                                      dateFromUnixSeconds(static_cast<double>(range.until))},
                                     [](const TimelinePoint& point) { return point.watts().has_value(); });
  return data;
}
