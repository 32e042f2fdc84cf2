#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What the Now window's chart plots.
enum class NowChartMetric { power, cpu, gpu, memory };

namespace NowChartMetrics {
inline constexpr std::array<NowChartMetric, 4> all{NowChartMetric::power, NowChartMetric::cpu, NowChartMetric::gpu,
                                                   NowChartMetric::memory};

// "Power", "CPU", "GPU", "Memory".
std::string_view title(NowChartMetric metric);
// "W", "cores", "%", "GB".
std::string_view unit(NowChartMetric metric);
// The one value text of the metric, for a value already in its unit (watts;
// cores, 100 % CPU being one core; GPU percent; memory in units of 2^30
// bytes): "12 W", "1.3 cores", "42%", "2.0 GB". A "." decimal point in every
// locale.
std::string format(NowChartMetric metric, double value);
}  // namespace NowChartMetrics

// The raw value, which is also the metric's identity: "power", "cpu", "gpu", "memory".
std::string_view toString(NowChartMetric metric);
// The metric of exactly that raw text, or none.
std::optional<NowChartMetric> parseNowChartMetric(std::string_view text);
