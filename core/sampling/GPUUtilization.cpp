#include "core/sampling/GPUUtilization.h"

std::optional<double> GPUUtilization::read(platform::ServiceRegistry& registry) {
  const auto accelerators = registry.services("IOAccelerator");
  if (!accelerators) {
    return std::nullopt;
  }
  std::optional<double> busiest;
  for (const auto& properties : *accelerators) {
    const auto* statistics = findProperty(properties, "PerformanceStatistics");
    const auto* utilization = statistics ? statistics->find("Device Utilization %") : nullptr;
    const auto percent = utilization ? utilization->real() : std::nullopt;
    // The comparisons are false for NaN, which is dropped with the rest.
    if (!percent || !(*percent >= 0 && *percent <= 100)) {
      continue;
    }
    if (!busiest || *percent > *busiest) {
      busiest = percent;
    }
  }
  return busiest;
}
