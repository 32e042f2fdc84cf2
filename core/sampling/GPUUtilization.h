#pragma once

#include <optional>

#include "platform/ServiceRegistry.h"

// How busy the GPU is at this moment, as its driver reports it.
namespace GPUUtilization {
// The busiest accelerator's "Device Utilization %", 0 to 100; none without an
// accelerator that reports a value in that range.
std::optional<double> read(platform::ServiceRegistry& registry = platform::machineServiceRegistry());
}  // namespace GPUUtilization
