/*
 * Maps each chart metric to its title, unit, raw name and value text, using one table indexed by
 * the enum value, plus a switch for formatting.
 */
#include "ui/foundations/content/NowChartMetric.h"

#include "base/CLocale.h"
#include "base/EnumText.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace {

struct MetricTexts {
  std::string_view raw;
  std::string_view title;
  std::string_view unit;
};

// Entries follow the enum's order, because `textsOf` indexes this table by the enum's numeric
// value.
constexpr std::array<MetricTexts, 4> texts{{
    {"power", "Power", "W"},
    {"cpu", "CPU", "cores"},
    {"gpu", "GPU", "%"},
    {"memory", "Memory", "GB"},
}};

const MetricTexts& textsOf(NowChartMetric metric) {
  const auto index = static_cast<size_t>(metric);
  // An out-of-range enum value falls back to the power entry instead of reading past the table.
  return texts[index < texts.size() ? index : 0];
}

}  // namespace

namespace NowChartMetrics {

std::string_view title(NowChartMetric metric) { return textsOf(metric).title; }

std::string_view unit(NowChartMetric metric) { return textsOf(metric).unit; }

// Fixed C-locale formats: 1.34 cores gives "1.3 cores", a GPU value of 41.6 gives "42%", and power
// goes to `Format::watts`.
std::string format(NowChartMetric metric, double value) {
  switch (metric) {
    case NowChartMetric::cpu:
      return CLocale::printed("%.1f cores", value);
    case NowChartMetric::gpu:
      return CLocale::printed("%.0f%%", value);
    case NowChartMetric::memory:
      return CLocale::printed("%.1f GB", value);
    // Power, and any value not listed, falls out of the switch into the watts formatting below.
    case NowChartMetric::power:
      break;
  }
  return Format::watts(value);
}

std::string_view subject(NowChartMetric metric) {
  switch (metric) {
    case NowChartMetric::cpu:
      return "The " SYSTEM_WORD_COMPUTER "'s CPU";
    case NowChartMetric::gpu:
      return "The GPU's load";
    case NowChartMetric::memory:
      return "Memory in use";
    case NowChartMetric::power:
      break;
  }
  return "The " SYSTEM_WORD_COMPUTER "'s power";
}

// Both ends use `format`, for example memory from 1.2 to 3.456 gives "Memory in use from 1.2 GB to
// 3.5 GB".
std::string rangeSummary(NowChartMetric metric, double lowest, double highest) {
  return std::string(subject(metric)) + " from " + format(metric, lowest) + " to " + format(metric, highest);
}

}  // namespace NowChartMetrics

std::string_view toString(NowChartMetric metric) { return textsOf(metric).raw; }

std::optional<NowChartMetric> parseNowChartMetric(std::string_view text) {
  // Only texts matching one of the four metrics in `all` parse; anything else gives none.
  return EnumText::parse(NowChartMetrics::all, text);
}
