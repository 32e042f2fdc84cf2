#pragma once

#include <optional>
#include <vector>

#include "core/sampling/DiagnosticReport.h"
#include "core/sampling/PowerSnapshot.h"
#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/Snapshot.h"
#include "core/sampling/SystemSnapshot.h"

// One sampling pass, handed to the recorder. It has no equality.
struct Reading {
  // The process reading with its awake clock, tables and coalition table.
  Snapshot processes;
  SystemSnapshot system;
  std::optional<PowerSnapshot> power;
  // Reports this pass found; absent when the pass did not look for reports.
  std::optional<std::vector<DiagnosticReport>> diagnosticReports;
  std::optional<PowerTelemetry> powerTelemetry;
  std::optional<double> gpuUtilizationPercent;
};
