#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/recording/GroupTotals.h"

// One stored minute-tier row each, as the row readers hand them out. Fields
// the stored schema version lacks read as absent.

// A row of `sample`.
struct SampleRow {
  int64_t timestamp = 0;
  double intervalSeconds = 0;
  double cpuPercent = 0;
  std::optional<bool> onBattery;
  std::optional<double> batteryPercent;
  std::optional<double> dischargeWatts;
  int64_t memoryPressureLevel = 0;
  // A negative stored value reads as 0.
  uint64_t swapUsedBytes = 0;
  uint64_t memUsedBytes = 0;
  int64_t thermalState = 0;
  double quietCpuSeconds = 0;
  double quietEnergyJoules = 0;
  std::optional<QuietGroups> quietGroups;
  std::optional<double> asleepSeconds;
  std::optional<bool> displayOn;
  std::optional<double> userIdleSeconds;
  // True only for a stored 1.
  bool diagnosticReportsChecked = false;
  std::optional<QuietGroups> quietSystem;
  std::optional<double> systemPowerWatts;
  std::optional<double> gpuUtilizationPercent;

  friend bool operator==(const SampleRow&, const SampleRow&) = default;
};

// A row of `process_usage`.
struct ProcessUsageRow {
  int64_t timestamp = 0;
  int64_t nameID = 0;
  std::optional<int64_t> groupID;
  // The low 32 bits of the stored value.
  int32_t pid = 0;
  double cpuSeconds = 0;
  double energyJoules = 0;
  double footprintBytes = 0;
  double diskWrittenBytes = 0;

  friend bool operator==(const ProcessUsageRow&, const ProcessUsageRow&) = default;
};

// A row of `group_usage`.
struct GroupUsageRow {
  int64_t timestamp = 0;
  int64_t groupID = 0;
  double cpuSeconds = 0;
  double energyJoules = 0;
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  double diskWrittenBytes = 0;
  double tasksStarted = 0;
  std::optional<double> footprintBytes;

  friend bool operator==(const GroupUsageRow&, const GroupUsageRow&) = default;
};

// A row of `sleep_blocker`.
struct BlockerRow {
  int64_t timestamp = 0;
  int64_t groupID = 0;
  std::string kind;
  double heldSeconds = 0;
  int64_t assertions = 0;
  double oldestAgeSeconds = 0;

  friend bool operator==(const BlockerRow&, const BlockerRow&) = default;
};
