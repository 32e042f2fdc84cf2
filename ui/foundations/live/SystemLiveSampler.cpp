/*
 * Delegates each live read to its samplers; read fills one Reading per pass, while telemetry and
 * GPU utilization come from separate static reads.
 */
#include "ui/foundations/live/SystemLiveSampler.h"

#include <utility>

#include "core/sampling/GPUUtilization.h"

Reading SystemLiveSampler::read() {
  Reading reading;
  reading.processes = processes_.sample();
  reading.system = system_.read();
  reading.power = power_.read();
  return reading;
}

std::optional<PowerTelemetry> SystemLiveSampler::telemetry() { return PowerTelemetry::read(); }

std::optional<double> SystemLiveSampler::gpuUtilization() { return GPUUtilization::read(); }
