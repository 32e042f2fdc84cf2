#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/recording/GroupTotals.h"
#include "core/recording/PowerUsage.h"
#include "core/recording/ProcessRecord.h"
#include "core/sampling/DiagnosticReportCount.h"
#include "core/sampling/SystemUsage.h"

// One interval between two readings. Equality is field by field; a NaN
// figure never equals itself, so a record holding one is unequal to itself
// (the recorder never produces one).
struct IntervalRecord {
  // Unix seconds chosen by the caller.
  int64_t timestamp = 0;
  // Awake time between the two readings.
  double intervalSeconds = 0;
  SystemUsage system;
  // The listed processes, ascending by pid.
  std::vector<ProcessRecord> processes;
  QuietProcesses quiet;
  // Processes of the later reading whose counters could not be read.
  int64_t unreadableProcessCount = 0;
  // Absent when the later reading has no coalition table.
  std::optional<GroupTotals> groupTotals;
  // Absent unless both readings carry a power snapshot.
  std::optional<PowerUsage> power;
  // Absent when the later reading has no report list, empty when it has an empty one.
  std::optional<std::vector<DiagnosticReportCount>> diagnosticReports;
  // The later reading's system draw, finite; absent without a figure.
  std::optional<double> systemPowerWatts;
  // The later reading's GPU busy percent within 0...100.
  std::optional<double> gpuUtilizationPercent;

  friend bool operator==(const IntervalRecord&, const IntervalRecord&) = default;
};
