/*
 * Builds the line of a Now chart by joining stored timeline buckets to the live readings that
 * follow them. `series` keeps only live points with a value for the metric and takes the first of
 * them as the hand-off. It then keeps the stored buckets that end by that hand-off and collects
 * gaps from three places: between stored buckets, across the hand-off, and between live readings.
 * Finally it appends the live samples that `liveSamples` averages per bucket through `sample`.
 * `references` and `recent` return pointers into the caller's history, which must outlive them. On
 * the power chart each sample carries a "Top: " label, from the stored top app or from the summed
 * watts per group.
 */
#include "ui/foundations/live/NowSeries.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/reader/DisplayText.h"
#include "ui/foundations/content/ReadingGaps.h"
#include "ui/foundations/live/GroupWattSums.h"
#include "ui/foundations/text/SystemServiceNames.h"

namespace NowSeries {

namespace {

// Memory is divided by this, so 2147483648 bytes plots as 2.
constexpr double bytesPerGigabyte = 1073741824.0;
constexpr int64_t nameLimit = 256;
constexpr std::string_view topPrefix = "Top: ";

// A missing reading stays none rather than 0, so `series` skips that point instead of plotting a
// zero.
std::optional<double> gigabytes(const std::optional<double>& bytes) {
  return bytes ? std::optional(*bytes / bytesPerGigabyte) : std::nullopt;
}

// The readable name the tables give a process name, if any.
std::optional<std::string> knownServiceName(std::string_view name) {
  // The readable-name table is tried before the simulator services, so a name that both know takes
  // the readable one.
  if (auto readable = SystemServiceNames::readableName(name)) {
    return readable;
  }
  if (auto service = SystemServiceNames::simulatorService(name)) {
    return service->displayName;
  }
  return std::nullopt;
}

// A stored bucket's top app was made safe to show when the timeline was
// read; making it safe again would quote its placeholder ("⟨no name⟩") as if
// it were a real name.
std::string storedTopLabel(const std::string& topApp) {
  // A name neither table knows is shown exactly as it was stored.
  return std::string(topPrefix) + knownServiceName(topApp).value_or(topApp);
}

// For example, with a 20 s bucket, unix seconds 125 and 139 both give bucket 6 and 140 gives 7.
double bucketNumber(Date date, double bucketSeconds) { return std::floor(unixSeconds(date) / bucketSeconds); }

// Zero and negative buckets also become 0.001 s, so the division in `bucketNumber` never divides
// by zero.
double leastBucket(double bucketSeconds) {
  // Also turns a bucket that is not a number into the least one.
  return bucketSeconds > 0.001 ? bucketSeconds : 0.001;
}

}  // namespace

// Each pointer refers to an element of `points`, so the span's storage must outlive the result.
LivePoints references(std::span<const LiveHistoryPoint> points) {
  LivePoints result;
  result.reserve(points.size());
  for (const LiveHistoryPoint& point : points) {
    result.push_back(&point);
  }
  return result;
}

LivePoints recent(std::span<const LiveHistoryPoint> points, Date now) {
  LivePoints result;
  result.reserve(points.size());
  for (const LiveHistoryPoint& point : points) {
    // Points dated after `now` are left out, and so is a point exactly `recentSeconds` old.
    if (point.date <= now && secondsBetween(now, point.date) < recentSeconds) {
      result.push_back(&point);
    }
  }
  return result;
}

std::optional<double> value(const TimelinePoint& point, NowChartMetric metric) {
  switch (metric) {
    case NowChartMetric::power:
      return point.watts();
    case NowChartMetric::cpu:
      // Percent of one core becomes cores: 250 % plots as 2.5.
      return point.cpuPercent / 100;
    case NowChartMetric::gpu:
      return point.gpuPercent;
    case NowChartMetric::memory:
      return gigabytes(point.memoryUsedBytes);
  }
  // Reached only for a value outside the enum's listed cases.
  return std::nullopt;
}

std::optional<double> value(const LiveHistoryPoint& point, NowChartMetric metric) {
  switch (metric) {
    case NowChartMetric::power:
      return point.systemWatts;
    case NowChartMetric::cpu:
      return point.systemCpuPercent / 100;
    case NowChartMetric::gpu:
      return point.gpuPercent;
    case NowChartMetric::memory:
      return gigabytes(point.memoryUsedBytes);
  }
  return std::nullopt;
}

Line series(std::span<const TimelinePoint> stored, std::span<const LiveHistoryPoint* const> live, Date since,
            Date until, NowChartMetric metric, double bucketSeconds) {
  // Points without a value are dropped first, so `firstLive` is the first live point that can be
  // plotted.
  LivePoints measured;
  measured.reserve(live.size());
  for (const LiveHistoryPoint* point : live) {
    if (value(*point, metric)) {
      measured.push_back(point);
    }
  }
  // Stored points end where the live part begins.
  const LiveHistoryPoint* firstLive = measured.empty() ? nullptr : measured.front();

  Line line;
  std::vector<PowerSample>& samples = line.samples;
  samples.reserve(stored.size() + measured.size());
  // Where the stored part's readings end; the chart's start without any.
  Date storedEnd = since;
  for (const TimelinePoint& point : stored) {
    const std::optional<double> pointValue = value(point, metric);
    // Drops any stored bucket that ends after the first live reading, so the two parts never
    // overlap. For example, with the first live reading at 10:03, the bucket 10:00–10:05 is
    // dropped.
    if (!pointValue || point.start < since || (firstLive != nullptr && point.end > firstLive->date)) {
      continue;
    }
    std::optional<std::string> detail;
    if (metric == NowChartMetric::power && point.topApp) {
      detail = storedTopLabel(*point.topApp);
    }
    samples.push_back(PowerSample{point.start, *pointValue, std::move(detail)});
    // This becomes the latest end among the kept buckets, and stays `since` when none is kept.
    storedEnd = std::max(storedEnd, point.end);
  }
  // A stable sort keeps buckets with equal starts in their input order.
  std::stable_sort(samples.begin(), samples.end(),
                   [](const PowerSample& a, const PowerSample& b) { return a.date < b.date; });
  line.gaps = ReadingGaps::ofBuckets(stored, {since, storedEnd},
                                     [metric](const TimelinePoint& point) { return value(point, metric).has_value(); });

  // This cut runs after `firstLive` was chosen. A live reading before `since` can therefore still
  // end the stored part.
  std::erase_if(measured, [since](const LiveHistoryPoint* point) { return point->date < since; });
  // Without live readings this is `until`, so the hand-off gap reaches to the chart's end.
  const Date liveStart = measured.empty() ? until : measured.front()->date;
  // For example, stored data ending at 10:00 and a first live reading at 10:07 are 420 s apart,
  // more than 300, so the line breaks there.
  if (secondsBetween(liveStart, storedEnd) > recentSeconds) {
    line.gaps.push_back({storedEnd, liveStart});
  }
  if (!measured.empty()) {
    std::vector<ClosedDateRange> readings;
    readings.reserve(measured.size());
    for (const LiveHistoryPoint* point : measured) {
      readings.push_back({point->date, point->date});
    }
    // The max keeps the window from being reversed when `until` precedes the first live reading.
    const std::vector<ClosedDateRange> liveGaps =
        ReadingGaps::uncovered(readings, {liveStart, std::max(liveStart, until)}, leastBucket(bucketSeconds));
    line.gaps.insert(line.gaps.end(), liveGaps.begin(), liveGaps.end());
  }
  std::vector<PowerSample> livePart = liveSamples(measured, metric, bucketSeconds);
  std::move(livePart.begin(), livePart.end(), std::back_inserter(samples));
  return line;
}

std::vector<PowerSample> liveSamples(std::span<const LiveHistoryPoint* const> points, NowChartMetric metric,
                                     double bucketSeconds) {
  const double bucket = leastBucket(bucketSeconds);
  std::vector<PowerSample> samples;
  LivePoints group;
  double groupBucket = 0;
  for (const LiveHistoryPoint* point : points) {
    if (!value(*point, metric)) {
      continue;
    }
    // Only consecutive points share a group. A point that returns to an earlier bucket number
    // after a different one starts a new group, so unsorted input can give one bucket two samples.
    const double number = bucketNumber(point->date, bucket);
    if (!group.empty() && number != groupBucket) {
      samples.push_back(sample(group, metric));
      group.clear();
    }
    groupBucket = number;
    group.push_back(point);
  }
  if (!group.empty()) {
    samples.push_back(sample(group, metric));
  }
  return samples;
}

PowerSample sample(std::span<const LiveHistoryPoint* const> points, NowChartMetric metric) {
  PowerSample result;
  // An empty span gives a default sample.
  if (points.empty()) {
    return result;
  }
  double sum = 0;
  for (const LiveHistoryPoint* point : points) {
    // A point without a value adds 0 but still counts in the divisor; points coming from
    // `liveSamples` always have one.
    sum += value(*point, metric).value_or(0);
  }
  // The sample is dated at its last point, which is the newest when the points ascend.
  result.date = points.back()->date;
  result.watts = sum / static_cast<double>(points.size());
  if (metric == NowChartMetric::power) {
    result.detail = topLabel(points);
  }
  return result;
}

const ProcessGroup* topGroup(std::span<const LiveHistoryPoint* const> points) {
  GroupWattSums sums;
  for (const LiveHistoryPoint* point : points) {
    // Watts are summed per group across all points before the top group is picked.
    sums.add(point->wattsByApp);
  }
  return sums.top();
}

std::optional<std::string> topLabel(std::span<const LiveHistoryPoint* const> points) {
  const ProcessGroup* top = topGroup(points);
  if (top == nullptr) {
    return std::nullopt;
  }
  // User groups are named as their rows name them; any other group is named by its process name
  // through `serviceName`.
  const std::string name = top->isUser() ? SystemServiceNames::groupName(*top) : serviceName(top->name);
  return std::string(topPrefix) + name;
}

std::string serviceName(std::string_view name) {
  if (auto known = knownServiceName(name)) {
    return *known;
  }
  // A name no table knows is cut to `nameLimit` and made displayable by `DisplayText`.
  return DisplayText::name(name, nameLimit);
}

}  // namespace NowSeries
