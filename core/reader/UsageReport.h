#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/reader/DiagnosticReportTotal.h"
#include "core/reader/GroupTotal.h"
#include "core/reader/JsonForm.h"
#include "core/reader/ProcessTotal.h"
#include "core/reader/SleepSummary.h"
#include "core/reader/TierSpan.h"

// What used the machine in a period (since, until], read across the daily,
// hourly and minute tiers: totals, apps and process names ranked by energy,
// sleep and what kept the machine awake, diagnostic reports, and the tiers the
// answer came from. Ratios are absent when their denominator is not positive.
struct UsageReport {
  int64_t since = 0;
  int64_t until = 0;
  // Minute samples, those rolled into counted tier rows included.
  int64_t sampleCount = 0;
  std::optional<int64_t> firstSampleAt;
  std::optional<int64_t> lastSampleAt;
  double recordedSeconds = 0;
  double onBatterySeconds = 0;
  // Both absent when there was no battery reading at the start.
  std::optional<double> batteryPercentAtStart;
  std::optional<double> batteryPercentAtEnd;
  // Present exactly when batteryPercentAtStart is.
  std::optional<double> batteryPercentDroppedOnBattery;
  std::optional<double> averageDischargeWattsOnBattery;
  std::optional<double> averageCpuPercent;
  std::optional<int64_t> maxMemoryPressureLevel;
  std::optional<uint64_t> maxSwapUsedBytes;
  double totalCpuSeconds = 0;
  double totalEnergyJoules = 0;
  // Processes too quiet for a row of their own.
  double quietCpuSeconds = 0;
  double quietEnergyJoules = 0;
  // Neither listed, quiet nor system work; never negative.
  double unlistedCpuSeconds = 0;
  double unlistedEnergyJoules = 0;
  // The part in no app row.
  double quietGroupsCpuSeconds = 0;
  double quietGroupsEnergyJoules = 0;
  std::optional<double> totalGpuSeconds;
  std::optional<double> totalGpuEnergyJoules;
  int64_t samplesWithGroupTotals = 0;
  std::vector<GroupTotal> groups;
  std::vector<ProcessTotal> processes;
  // Absent when no sample had power data.
  std::optional<SleepSummary> sleep;
  // Absent without a diagnostic-report table or without reports.
  std::optional<std::vector<DiagnosticReportTotal>> diagnosticReports;
  // Day, hour, minute: each tier that contributed.
  std::vector<TierSpan> tiers;
  int64_t samplesWithSystemGroups = 0;
  // Quiet system groups plus every system and other-user app.
  double systemCpuSeconds = 0;
  double systemEnergyJoules = 0;
  double quietSystemGroupsCpuSeconds = 0;
  double quietSystemGroupsEnergyJoules = 0;
  std::optional<double> averageSystemWatts;
  std::optional<double> averageSystemWattsOnBattery;
  std::optional<double> averageSystemWattsOnExternalPower;
  double systemPowerSeconds = 0;
  std::optional<double> averageGpuUtilizationPercent;
  // Samples in which the collector could look for new diagnostic reports; 0
  // over recorded samples means the period's reports could not be known.
  int64_t samplesReportsChecked = 0;

  static constexpr std::array<std::string_view, 41> jsonKeys{
      "since",
      "until",
      "sampleCount",
      "firstSampleAt",
      "lastSampleAt",
      "recordedSeconds",
      "onBatterySeconds",
      "batteryPercentAtStart",
      "batteryPercentAtEnd",
      "batteryPercentDroppedOnBattery",
      "averageDischargeWattsOnBattery",
      "averageCpuPercent",
      "maxMemoryPressureLevel",
      "maxSwapUsedBytes",
      "totalCpuSeconds",
      "totalEnergyJoules",
      "quietCpuSeconds",
      "quietEnergyJoules",
      "unlistedCpuSeconds",
      "unlistedEnergyJoules",
      "quietGroupsCpuSeconds",
      "quietGroupsEnergyJoules",
      "totalGpuSeconds",
      "totalGpuEnergyJoules",
      "samplesWithGroupTotals",
      "groups",
      "processes",
      "sleep",
      "diagnosticReports",
      "tiers",
      "samplesWithSystemGroups",
      "systemCpuSeconds",
      "systemEnergyJoules",
      "quietSystemGroupsCpuSeconds",
      "quietSystemGroupsEnergyJoules",
      "averageSystemWatts",
      "averageSystemWattsOnBattery",
      "averageSystemWattsOnExternalPower",
      "systemPowerSeconds",
      "averageGpuUtilizationPercent",
      "samplesReportsChecked"};

  // Whether the period's CPU energy was measured: the recorder keeps 0 where
  // the machine measures none, so energy that sums to 0 while CPU time does
  // not is no measurement.
  bool energyMeasured() const { return totalEnergyJoules > 0 || !(totalCpuSeconds > 0); }

  // Whether the period was recorded without any look for diagnostic reports,
  // so that no report listed is no evidence of none.
  bool reportsUnavailable() const { return sampleCount > 0 && samplesReportsChecked == 0; }

  friend bool operator==(const UsageReport&, const UsageReport&) = default;
};

void to_json(JsonForm::Json& json, const UsageReport& report);
