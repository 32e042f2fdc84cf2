/*
 * Checks the fixed tables behind NowRange and NowChartMetric: their order, raw texts and parsing,
 * durations, bucket sizes and labels. It also checks the popover and window range lists, restoring
 * a saved text against one of those lists, and how each metric formats a value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/live/NowRange.h"

namespace now_range_test {

TEST(NowRangeTest, RangesWithTheirDurationsBucketsAndTexts) {
  struct Row {
    NowRange range;
    std::string raw;
    double duration;
    int64_t storedBucket;
    double liveBucket;
    std::string ago;
    std::string span;
  };
  // Stored buckets are whole seconds read from the database, and live buckets are the in-memory
  // ones, smaller for each range. The 12-hour and 24-hour ranges share both sizes.
  const std::vector<Row> rows{
      {NowRange::oneHour, "1h", 3600, 60, 20, "1 h ago", "the last hour"},
      {NowRange::sixHours, "6h", 21600, 120, 60, "6 h ago", "the last 6 hours"},
      {NowRange::twelveHours, "12h", 43200, 300, 120, "12 h ago", "the last 12 hours"},
      {NowRange::day, "24h", 86400, 300, 120, "24 h ago", "the last 24 hours"},
  };
  ASSERT_EQ(NowRanges::all.size(), rows.size());
  for (size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    EXPECT_EQ(NowRanges::all[index], row.range);
    EXPECT_EQ(toString(row.range), row.raw);
    EXPECT_EQ(parseNowRange(row.raw), row.range);
    EXPECT_EQ(NowRanges::duration(row.range), row.duration);
    EXPECT_EQ(NowRanges::storedBucketSeconds(row.range), row.storedBucket);
    EXPECT_EQ(NowRanges::liveBucketSeconds(row.range), row.liveBucket);
    EXPECT_EQ(NowRanges::agoLabel(row.range), row.ago);
    EXPECT_EQ(NowRanges::spanPhrase(row.range), row.span);
  }
  // The popover offers no day range, while the window offers every range.
  EXPECT_EQ(std::vector<NowRange>(NowRanges::popoverRanges.begin(), NowRanges::popoverRanges.end()),
            (std::vector<NowRange>{NowRange::oneHour, NowRange::sixHours, NowRange::twelveHours}));
  EXPECT_EQ(NowRanges::windowRanges, NowRanges::all);
}

TEST(NowRangeTest, RestoredTextsOutsideTheAllowedListGiveOneHour) {
  struct Case {
    std::optional<std::string> text;
    NowRange popover;
    NowRange window;
  };
  const std::vector<Case> cases{
      {"24h", NowRange::oneHour, NowRange::day},
      {"12h", NowRange::twelveHours, NowRange::twelveHours},
      {"6h", NowRange::sixHours, NowRange::sixHours},
      {"2h", NowRange::oneHour, NowRange::oneHour},
      {"", NowRange::oneHour, NowRange::oneHour},
      {"24H", NowRange::oneHour, NowRange::oneHour},
      {std::nullopt, NowRange::oneHour, NowRange::oneHour},
  };
  // A text is restored only if it appears in the given list, matched by exact case. 24H, and texts
  // missing from the list, fall back to one hour, as any text does against an empty list.
  for (const Case& c : cases) {
    const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(NowRanges::restored(text, NowRanges::popoverRanges), c.popover) << c.text.value_or("none");
    EXPECT_EQ(NowRanges::restored(text, NowRanges::windowRanges), c.window) << c.text.value_or("none");
  }
  EXPECT_EQ(NowRanges::restored("6h", {}), NowRange::oneHour);
}

TEST(NowChartMetricTest, MetricsWithTitlesUnitsAndValueTexts) {
  struct Row {
    NowChartMetric metric;
    std::string raw;
    std::string title;
    std::string unit;
    double value;
    std::string text;
  };
  const std::vector<Row> rows{
      {NowChartMetric::power, "power", "Power", "W", 12.34, "12 W"},
      {NowChartMetric::cpu, "cpu", "CPU", "cores", 1.26, "1.3 cores"},
      {NowChartMetric::gpu, "gpu", "GPU", "%", 42.4, "42%"},
      {NowChartMetric::memory, "memory", "Memory", "GB", 2.0, "2.0 GB"},
  };
  ASSERT_EQ(NowChartMetrics::all.size(), rows.size());
  for (size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    EXPECT_EQ(NowChartMetrics::all[index], row.metric);
    EXPECT_EQ(toString(row.metric), row.raw);
    EXPECT_EQ(parseNowChartMetric(row.raw), row.metric);
    EXPECT_EQ(NowChartMetrics::title(row.metric), row.title);
    EXPECT_EQ(NowChartMetrics::unit(row.metric), row.unit);
    EXPECT_EQ(NowChartMetrics::format(row.metric, row.value), row.text);
  }
  // Parsing is case-sensitive, so a capitalised Power is no metric.
  EXPECT_EQ(parseNowChartMetric("Power"), std::nullopt);
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::power, 0.46), "0.46 W");
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::gpu, 99.5), "100%");
  // CPU keeps one decimal even at zero.
  EXPECT_EQ(NowChartMetrics::format(NowChartMetric::cpu, 0), "0.0 cores");
}

}  // namespace now_range_test
