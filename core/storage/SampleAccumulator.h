#pragma once

#include <cstdint>
#include <optional>

#include "core/storage/StoredRows.h"

// The sums and extremes of stored sample rows over a span. It keeps weighted
// sums, never averages: a reader divides (CPU percent is cpuPercentSeconds /
// recordedSeconds, discharge watts dischargeWattSeconds / onBatterySeconds, and
// so on). `intervalSeconds` of a row is awake time only; sleep is in
// asleepSeconds.
struct SampleAccumulator {
  int64_t count = 0;
  std::optional<int64_t> firstTimestamp;
  std::optional<int64_t> lastTimestamp;
  double recordedSeconds = 0;
  double onBatterySeconds = 0;
  double cpuPercentSeconds = 0;
  double dischargeWattSeconds = 0;
  std::optional<double> firstBatteryPercent;
  // The latest battery reading; a MinuteTotals seeds it with the reading from
  // before its span so that the drop to the span's first reading counts.
  std::optional<double> lastBatteryPercent;
  double batteryPercentDropped = 0;
  std::optional<int64_t> maxMemoryPressureLevel;
  std::optional<uint64_t> maxSwapUsedBytes;
  std::optional<uint64_t> maxMemUsedBytes;
  double memoryPressureElevatedSeconds = 0;
  std::optional<int64_t> maxThermalState;
  double quietCpuSeconds = 0;
  double quietEnergyJoules = 0;
  double quietAppsCpuSeconds = 0;
  double quietAppsEnergyJoules = 0;
  std::optional<double> quietGroupsGpuSeconds;
  std::optional<double> quietGroupsGpuEnergyJoules;
  int64_t samplesWithAppTotals = 0;
  int64_t samplesWithPower = 0;
  int64_t samplesWithDisplay = 0;
  int64_t samplesReportsChecked = 0;
  double asleepSeconds = 0;
  double awakeSecondsWithPower = 0;
  double awakeDisplayOffSeconds = 0;
  double awakeDisplayOnUnattendedSeconds = 0;
  int64_t samplesWithSystemGroups = 0;
  double quietSystemCpuSeconds = 0;
  double quietSystemEnergyJoules = 0;
  double systemEnergyJoules = 0;
  double systemPowerSeconds = 0;
  double systemEnergyOnBatteryJoules = 0;
  double systemPowerOnBatterySeconds = 0;
  double gpuUtilizationPercentSeconds = 0;
  double gpuUtilizationSeconds = 0;
  double memUsedByteSeconds = 0;
  double memUsedSeconds = 0;

  // Folds one sample row in.
  void add(const SampleRow& row);

  // Folds another span's accumulator in. One whose count is below 1 changes
  // nothing. The drop between this span's last battery reading and the
  // other's first is not added: every span is seeded with the reading before
  // it, so it already holds that drop.
  void merge(const SampleAccumulator& other);

  friend bool operator==(const SampleAccumulator&, const SampleAccumulator&) = default;
};

// The sum of two optional figures: none only when both are none.
std::optional<double> sumOfPresent(const std::optional<double>& a, const std::optional<double>& b);
