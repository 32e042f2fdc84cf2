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
// What a chart of the metric shows, as the subject of its summary: "The
// computer's power", "The computer's CPU", "The GPU's load", "Memory in use".
std::string_view subject(NowChartMetric metric);
// The summary of a chart of recorded values between `lowest` and `highest`:
// "The computer's power from 3.2 W to 18 W", "The computer's CPU from 0.2
// cores to 7.9 cores".
std::string rangeSummary(NowChartMetric metric, double lowest, double highest);
}  // namespace NowChartMetrics

// The raw value, which is also the metric's identity: "power", "cpu", "gpu", "memory".
std::string_view toString(NowChartMetric metric);
// The metric of exactly that raw text, or none.
std::optional<NowChartMetric> parseNowChartMetric(std::string_view text);
