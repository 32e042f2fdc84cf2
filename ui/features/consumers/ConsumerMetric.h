#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The measure the Consumers section ranks apps by.
enum class ConsumerMetric { battery, cpu, gpu, energy, memory, disk };

// The unit a column of one metric is shown in.
struct ConsumerScale {
  // The column heading, such as "CPU, min".
  std::string title;
  // Turns a base value (seconds, joules, bytes) into the shown number.
  double divisor = 1;
  // Spoken after the number, such as "CPU minutes".
  std::string unitPhrase;

  friend bool operator==(const ConsumerScale&, const ConsumerScale&) = default;
};

namespace ConsumerMetrics {
inline constexpr std::array<ConsumerMetric, 6> all{ConsumerMetric::battery, ConsumerMetric::cpu,
                                                   ConsumerMetric::gpu,     ConsumerMetric::energy,
                                                   ConsumerMetric::memory,  ConsumerMetric::disk};

// "Battery", "CPU", "GPU", "Energy", "Memory", "Disk".
std::string_view title(ConsumerMetric metric);
// The metrics offered, in picker order: battery drain replaces CPU energy
// on a machine with a battery.
std::vector<ConsumerMetric> offered(bool hasBattery);
// The sentence above the list for the period's phrase.
std::string summary(ConsumerMetric metric, std::string_view phrase);
// The unit of a column whose largest value is `top` (in the base unit); a
// top that is not a number takes the larger unit.
ConsumerScale scale(ConsumerMetric metric, double top);
}  // namespace ConsumerMetrics

// The raw value: "battery", "cpu", "gpu", "energy", "memory", "disk".
std::string_view toString(ConsumerMetric metric);
// The metric of exactly that raw text, or none.
std::optional<ConsumerMetric> parseConsumerMetric(std::string_view text);
