#pragma once

#include <memory>

#include "core/recording/Reading.h"
#include "core/sampling/DiagnosticReportSampler.h"
#include "core/sampling/PowerSampler.h"
#include "core/sampling/ProcessSampler.h"
#include "core/sampling/SystemSampler.h"

// The samplers the collector keeps for its lifetime, and how one reading is
// taken with them: the start-up's baseline and every tick's reading alike.
class CollectorSamplers {
 public:
  // The report sampler is none with --no-reports.
  explicit CollectorSamplers(std::unique_ptr<DiagnosticReportSampler> reports);
  CollectorSamplers(const CollectorSamplers&) = delete;
  CollectorSamplers& operator=(const CollectorSamplers&) = delete;

  // Processes, system, power, new diagnostic reports (polled at the current
  // wall-clock second in the current time zone), battery telemetry and GPU
  // use, in this order.
  Reading read();

  ProcessSampler& processSampler() { return process_; }
  DiagnosticReportSampler* reportSampler() { return reports_.get(); }

 private:
  ProcessSampler process_;
  SystemSampler system_;
  PowerSampler power_;
  std::unique_ptr<DiagnosticReportSampler> reports_;
};
