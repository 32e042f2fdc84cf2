#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/JsonForm.h"
#include "core/reader/TierSpan.h"
#include "core/sampling/ProcessGroup.h"
#include "core/storage/StoreTier.h"

// Whether a timeline's buckets name their top process and app. Naming them
// reads every process and app row of the period; without them a timeline
// reads one sample row a minute and the roll-ups.
enum class TimelineTops { named, unnamed };

// What the machine did in one bucket of a timeline.
struct TimelineBucket {
  // Never before the timeline's since.
  int64_t start = 0;
  // Minute samples, those of rolled-up rows included.
  int64_t sampleCount = 0;
  double recordedSeconds = 0;
  // Weighted by awake time; 0 without recorded seconds.
  double averageCpuPercent = 0;
  std::optional<double> averageDischargeWattsOnBattery;
  // The charge at the bucket's last reading; absent when the bucket's own
  // samples had none.
  std::optional<double> batteryPercentAtEnd;
  double onBatteryFraction = 0;
  // 1, 2 or 4; 0 when none was recorded.
  int64_t maxMemoryPressureLevel = 0;
  // The process name and the app with the most energy in the bucket (at
  // equal energy, as everywhere energy is not measured, the most CPU time),
  // with that energy.
  std::optional<std::string> topProcessName;
  std::optional<double> topProcessEnergyJoules;
  std::optional<std::string> topGroupName;
  std::optional<std::string> topGroupBundleID;
  std::optional<double> topGroupEnergyJoules;
  // Present only when a sample had power data.
  std::optional<double> asleepSeconds;
  // Present only when a sample knew the display state.
  std::optional<double> displayOffSeconds;
  // The coarsest roll-up tier that fed the bucket; absent for minute rows only.
  std::optional<StoreTier> tier;
  std::optional<GroupOwner> topGroupOwner;
  std::optional<double> averageSystemWatts;
  std::optional<double> averageGpuUtilizationPercent;
  std::optional<uint64_t> averageMemoryUsedBytes;
  // The bucket's end, not cut at the timeline's until.
  std::optional<int64_t> end;

  // `end` when present, else start + bucketSeconds.
  int64_t endTime(int64_t bucketSeconds) const;

  static constexpr std::array<std::string_view, 21> jsonKeys{
      "start",
      "sampleCount",
      "recordedSeconds",
      "averageCpuPercent",
      "averageDischargeWattsOnBattery",
      "batteryPercentAtEnd",
      "onBatteryFraction",
      "maxMemoryPressureLevel",
      "topProcessName",
      "topProcessEnergyJoules",
      "topGroupName",
      "topGroupBundleID",
      "topGroupEnergyJoules",
      "asleepSeconds",
      "displayOffSeconds",
      "tier",
      "topGroupOwner",
      "averageSystemWatts",
      "averageGpuUtilizationPercent",
      "averageMemoryUsedBytes",
      "end"};

  friend bool operator==(const TimelineBucket& a, const TimelineBucket& b);
};

// A period (since, until] cut into buckets of local time.
struct Timeline {
  int64_t since = 0;
  int64_t until = 0;
  int64_t bucketSeconds = 0;
  // Ascending start; only buckets that received data.
  std::vector<TimelineBucket> buckets;
  // Day, hour, minute: each tier that contributed.
  std::vector<TierSpan> tiers;

  static constexpr std::array<std::string_view, 5> jsonKeys{"since", "until", "bucketSeconds", "buckets", "tiers"};

  friend bool operator==(const Timeline&, const Timeline&) = default;
};

void to_json(JsonForm::Json& json, const TimelineBucket& bucket);
void to_json(JsonForm::Json& json, const Timeline& timeline);
