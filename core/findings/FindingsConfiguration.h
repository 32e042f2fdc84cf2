#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// Every threshold of the findings rules in one value. Seconds are elapsed
// seconds, bytes plain bytes (1 GiB = 1073741824, 1 GB = 1000000000); the
// defaults are the values the app evaluates with.
struct FindingsConfiguration {
  double maxGapSeconds = 150;
  double dipToleranceSeconds = 180;
  double fastDrainWatts = 15;
  double fastDrainMinSeconds = 1800;
  double fastDrainHighWatts = 25;
  double fastDrainHighBatteryPercent = 20;
  double backgroundWatts = 6;
  double backgroundMinSeconds = 600;
  double notableAppWatts = 1;
  double notableAppCores = 0.25;
  double backgroundMediumSeconds = 1800;
  double diskBytesPerDay = 10000000000.0;
  double diskHighBytesPerDay = 50000000000.0;
  int64_t memoryGrowthHours = 3;
  double memoryGrowthMinBytes = 536870912;
  double memoryGrowthMinFraction = 0.25;
  double memoryGrowthHighBytes = 4294967296.0;
  double memoryGrowthMinHourSeconds = 2700;
  double memoryGrowthMinProcessOverlap = 0.75;
  double pressureMinSeconds = 300;
  double swapGrowthBytes = 1073741824;
  double swapQuietSeconds = 1800;
  double serviceCores = 0.8;
  double serviceMinSeconds = 600;
  double serviceHighSeconds = 3600;
  double regressionFactor = 1.5;
  double regressionMinAwakeSeconds = 7200;
  double regressionMaxAwakeRatio = 1.5;
  double regressionMinBaselineJoules = 360;
  double regressionMinExtraJoules = 1800;
  double stormUnlistedCpuSeconds = 3600;
  double stormUnlistedShare = 0.25;
  double stormMinTasks = 10000;
  double stormHighUnlistedCpuSeconds = 10800;
  std::string collectorName = "quillmered";
  double collectorBudgetCpuSecondsPerHour = 2;
  double collectorMinAwakeSeconds = 3600;
  double sleepBlockerMinSeconds = 7200;
  double sleepBlockerContinuousSeconds = 21600;
  double unattendedIdleSeconds = 1800;
  double unattendedMinSeconds = 3600;
  double crashLoopReports = 20;
  double crashLoopWindowSeconds = 3600;
  double crashLoopHighReports = 100;
  double crashLoopQuietSeconds = 600;
  double resourceReportsMedium = 3;

  // The defaults, for callers to copy and change.
  static const FindingsConfiguration standard;

  friend bool operator==(const FindingsConfiguration&, const FindingsConfiguration&) = default;
};

// One member per field in declaration order. Writing fails (JsonCoding::
// EncodingError) for a number that is not finite. Reading requires all 46
// members and fails (JsonCoding::DecodingError, naming the member) for a
// missing one, a wrong type, a fractional `memoryGrowthHours`, or a
// threshold that the rules divide by or use as a least time (or count of
// hours) that is not above 0, which would let a rule produce an infinite
// figure.
void to_json(nlohmann::ordered_json& json, const FindingsConfiguration& configuration);
void from_json(const nlohmann::ordered_json& json, FindingsConfiguration& configuration);
