/*
 * Takes one full reading with samplers kept for the object's lifetime. read() holds a single
 * service-registry snapshot for the whole call, so that every sampler sees the same state, and
 * fills each field of the Reading in turn.
 */
#include "collector/CollectorSamplers.h"

#include "base/TimeZone.h"
#include "core/sampling/GPUUtilization.h"
#include "core/sampling/PowerTelemetry.h"
#include "platform/OneReading.h"
#include "platform/PowerManagement.h"
#include "platform/ServiceRegistry.h"

CollectorSamplers::CollectorSamplers(std::unique_ptr<DiagnosticReportSampler> reports) : reports_(std::move(reports)) {
  // Set once at construction, so every sample() taken afterwards uses it.
  process_.groupAsCollector();
}

Reading CollectorSamplers::read() {
  // The battery and the display folders serve several samplers: each is
  // read once per reading.
  const platform::OneReading<platform::ServiceRegistry> services(platform::machineServiceRegistry());
  Reading reading;
  reading.processes = process_.sample();
  reading.system = system_.read();
  reading.power = power_.read();
  // Without a report sampler, diagnosticReports keeps its default value.
  if (reports_) {
    // The whole wall-clock second, truncated.
    const auto now = static_cast<int64_t>(platform::machinePowerManagement().wallClockNs() / 1000000000);
    reading.diagnosticReports = reports_->poll(now, TimeZone::current());
  }
  reading.powerTelemetry = PowerTelemetry::read();
  reading.gpuUtilizationPercent = GPUUtilization::read();
  return reading;
}
