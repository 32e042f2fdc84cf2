#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/reader/BatteryGroupUsage.h"
#include "core/reader/BatteryProcessUsage.h"
#include "core/reader/JsonForm.h"

// What used the battery in the period (since, until]: time on battery awake
// and asleep, the energy the battery gave, the charge lost awake and asleep,
// and the apps and processes billed for CPU and GPU energy. App energy is the
// kernel's billing, so its sum normally stays below `drainedJoules`, which
// also holds the display, radios and the rest of the system.
struct BatteryUsage {
  int64_t since = 0;
  int64_t until = 0;
  // Awake seconds of samples on battery.
  double awakeSeconds = 0;
  // Seconds asleep between two samples on battery.
  double asleepSeconds = 0;
  // Energy the battery gave while awake (J).
  double drainedJoules = 0;
  // Percentage points of charge lost while awake and while asleep.
  double percentUsedAwake = 0;
  double percentUsedAsleep = 0;
  // CPU and GPU energy not billed to any listed app (J).
  double otherAppsJoules = 0;
  // Most energy first.
  std::vector<BatteryGroupUsage> groups;
  std::vector<BatteryProcessUsage> processes;

  double percentUsed() const { return percentUsedAwake + percentUsedAsleep; }

  static constexpr std::array<std::string_view, 10> jsonKeys{
      "since",           "until",           "awakeSeconds",    "asleepSeconds", "drainedJoules",
      "percentUsedAwake", "percentUsedAsleep", "otherAppsJoules", "groups",        "processes"};

  friend bool operator==(const BatteryUsage&, const BatteryUsage&) = default;
};

void to_json(JsonForm::Json& json, const BatteryUsage& usage);
