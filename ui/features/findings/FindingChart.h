#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/reader/Timeline.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/PowerSample.h"
#include "ui/foundations/text/ClosedDateRange.h"

// The stretch of recorded time a finding's power chart covers: the finding
// with a margin on both sides, never past the present, in buckets coarse
// enough for about 200 points.
struct FindingChartRange {
  int64_t since = 0;
  int64_t until = 0;
  int64_t bucketSeconds = 60;

  // Bucket widths tried in order, seconds.
  static constexpr int64_t bucketWidths[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  static constexpr int64_t maxBuckets = 200;
  // Older data than this is kept only in hourly buckets and coarser.
  static constexpr int64_t fineDataSeconds = 1382400;

  // All three in unix seconds.
  static FindingChartRange make(int64_t start, int64_t end, int64_t now);

  friend bool operator==(const FindingChartRange&, const FindingChartRange&) = default;
};

// What the findings model loaded for one finding's chart.
struct FindingChartData {
  std::string findingID;
  int64_t start = 0;
  int64_t end = 0;
  bool ongoing = false;
  FindingChartRange range;
  // Power points in time order.
  std::vector<PowerSample> samples;
  // The user text of a failed read; the samples are empty then.
  std::optional<std::string> error;
  // The stretches of the range without a power reading, in order: longer
  // than one bucket (ReadingGaps::ofBuckets).
  std::vector<ClosedDateRange> gaps = {};

  // One sample per bucket with a power reading, at the bucket's middle, and
  // the stretches without one.
  static FindingChartData make(std::string findingID, int64_t start, int64_t end, bool ongoing,
                               FindingChartRange range, const Timeline& timeline);

  friend bool operator==(const FindingChartData&, const FindingChartData&) = default;
};

// The finding's power chart, ready to draw.
struct FindingChartContent {
  std::string title = "Power over its period";
  // Averages during and around the finding.
  std::optional<std::string> subtitle;
  std::vector<PowerSample> series;
  // Where nothing was recorded: the line stops across each.
  std::vector<ClosedDateRange> gaps;
  // The axis ends and the shaded band (the finding itself).
  Date start;
  Date end;
  Date bandStart;
  Date bandEnd;
  std::string startLabel;
  std::string endLabel;
  bool endIsNow = false;
  // A dot on the last point of a live finding.
  bool showsEndDot = false;
  // The chart in words.
  std::string summary;
  // Shown instead of the chart when there is nothing to draw.
  std::optional<std::string> placeholder;

  friend bool operator==(const FindingChartContent&, const FindingChartContent&) = default;
};

// The chart slot of the finding detail: ready with content, hidden, or loading.
struct FindingChartReady {
  FindingChartContent content;
  friend bool operator==(const FindingChartReady&, const FindingChartReady&) = default;
};
struct FindingChartHidden {
  friend bool operator==(const FindingChartHidden&, const FindingChartHidden&) = default;
};
struct FindingChartLoading {
  friend bool operator==(const FindingChartLoading&, const FindingChartLoading&) = default;
};
using FindingChartState = std::variant<FindingChartReady, FindingChartHidden, FindingChartLoading>;
