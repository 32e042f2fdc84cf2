/*
 * Reads each accelerator's utilization from the service registry and returns the highest value
 * within 0 to 100.
 */
#include "core/sampling/GPUUtilization.h"

#include "platform/ServiceProperties.h"

namespace Keys = platform::ServiceProperties;

std::optional<double> GPUUtilization::read(platform::ServiceRegistry& registry) {
  const auto accelerators = registry.services(Keys::acceleratorClass);
  // A failed listing gives none, and an empty one gives none through the loop.
  if (!accelerators) {
    return std::nullopt;
  }
  std::optional<double> busiest;
  for (const auto& properties : *accelerators) {
    const auto* statistics = findProperty(properties, Keys::performanceStatistics);
    const auto* utilization = statistics ? statistics->find(Keys::deviceUtilization) : nullptr;
    const auto percent = utilization ? utilization->real() : std::nullopt;
    // The comparisons are false for NaN, which is dropped with the rest.
    if (!percent || !(*percent >= 0 && *percent <= 100)) {
      continue;
    }
    // Keeps the largest valid percent: readings 30, 120 and 80 give 80, as 120 is skipped.
    if (!busiest || *percent > *busiest) {
      busiest = percent;
    }
  }
  return busiest;
}
