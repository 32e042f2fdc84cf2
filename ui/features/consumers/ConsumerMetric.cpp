/*
 * Supplies the Consumers section's text and units for each metric: picker titles, the list of
 * metrics the picker offers, the sentence above the list and the column scale chosen from the
 * largest value. Raw values go through one six-entry EnumText table, which serves both toString
 * and parsing.
 */
#include "ui/features/consumers/ConsumerMetric.h"

#include "base/EnumText.h"

namespace ConsumerMetrics {

std::string_view title(ConsumerMetric metric) {
  switch (metric) {
    case ConsumerMetric::battery:
      return "Battery";
    case ConsumerMetric::cpu:
      return "CPU";
    case ConsumerMetric::gpu:
      return "GPU";
    case ConsumerMetric::energy:
      return "Energy";
    case ConsumerMetric::memory:
      return "Memory";
    case ConsumerMetric::disk:
      return "Disk";
  }
  return "CPU";
}

std::vector<ConsumerMetric> offered(bool hasBattery) {
  // With a battery, battery takes the first place and energy is not offered; without one, energy
  // sits after GPU.
  if (hasBattery) {
    return {ConsumerMetric::battery, ConsumerMetric::cpu, ConsumerMetric::gpu, ConsumerMetric::memory,
            ConsumerMetric::disk};
  }
  return {ConsumerMetric::cpu, ConsumerMetric::gpu, ConsumerMetric::energy, ConsumerMetric::memory,
          ConsumerMetric::disk};
}

std::string summary(ConsumerMetric metric, std::string_view phrase) {
  std::string_view first;
  std::string_view second = ".";
  switch (metric) {
    // Only CPU and memory replace the closing period with an extra clause.
    case ConsumerMetric::cpu:
      first = "CPU time each app used ";
      second = ". One minute is one core busy for a minute.";
      break;
    case ConsumerMetric::gpu:
      first = "GPU time each app used ";
      break;
    case ConsumerMetric::battery:
    // Battery and energy share the CPU-energy wording here and the watt-hour scale below.
    case ConsumerMetric::energy:
      first = "CPU energy each app used ";
      break;
    case ConsumerMetric::memory:
      first = "Memory each app held on average while it ran ";
      second = ", and at its peak.";
      break;
    case ConsumerMetric::disk:
      first = "Data each app wrote to disk ";
      break;
  }
  // For example, cpu with the phrase "today" gives "CPU time each app used today. One minute is
  // one core busy for a minute."
  std::string sentence(first);
  sentence += phrase;
  sentence += second;
  return sentence;
}

ConsumerScale scale(ConsumerMetric metric, double top) {
  // Written as "below the switch" so that NaN falls to the larger unit.
  switch (metric) {
    case ConsumerMetric::cpu:
      // The unit switches at 7200 seconds. A top of 7199 s shows as "120" minutes, while a top of
      // 7200 s shows as "2.0" hours.
      return top < 7200 ? ConsumerScale{"CPU, min", 60, "CPU minutes"} : ConsumerScale{"CPU, h", 3600, "CPU hours"};
    case ConsumerMetric::gpu:
      return top < 7200 ? ConsumerScale{"GPU, min", 60, "GPU minutes"} : ConsumerScale{"GPU, h", 3600, "GPU hours"};
    case ConsumerMetric::battery:
    case ConsumerMetric::energy:
      return ConsumerScale{"Energy, Wh", 3600, "watt-hours of CPU energy"};
    case ConsumerMetric::memory:
      // Memory switches at 1 GiB and divides by binary units. Disk switches at 10^9 bytes and
      // divides by decimal units.
      return top < 1073741824.0 ? ConsumerScale{"Average, MB", 1048576, "MB on average"}
                                : ConsumerScale{"Average, GB", 1073741824.0, "GB on average"};
    case ConsumerMetric::disk:
      return top < 1e9 ? ConsumerScale{"Written, MB", 1e6, "MB written"}
                       : ConsumerScale{"Written, GB", 1e9, "GB written"};
  }
  // A value outside the enum gets a scale with an empty title and a divisor of 1.
  return ConsumerScale{};
}

}  // namespace ConsumerMetrics

namespace {

constexpr EnumText::Table<ConsumerMetric, 6> texts{{
    {ConsumerMetric::battery, "battery"},
    {ConsumerMetric::cpu, "cpu"},
    {ConsumerMetric::gpu, "gpu"},
    {ConsumerMetric::energy, "energy"},
    {ConsumerMetric::memory, "memory"},
    {ConsumerMetric::disk, "disk"},
}};

}  // namespace

std::string_view toString(ConsumerMetric metric) {
  // cpu's text is returned for a value missing from the table.
  return EnumText::text(texts, metric, ConsumerMetric::cpu);
}

std::optional<ConsumerMetric> parseConsumerMetric(std::string_view text) {
  return EnumText::value(texts, text);
}
