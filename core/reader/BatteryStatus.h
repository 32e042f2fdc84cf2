#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/reader/JsonForm.h"

// Whether the machine has a battery, whether it runs on it at the newest
// sample, and where the latest stretch on battery (the latest run) began and
// ended. A run whose newest sample is the newest sample overall still has an
// end; "ongoing" is `isOnBattery` together with a run.
struct BatteryStatus {
  // The newest sample of the lookback has a battery percentage.
  bool hasBattery = false;
  // The newest sample was taken on battery power.
  bool isOnBattery = false;
  // Timestamps of the oldest and the newest sample of the latest run; both
  // present or both absent, start <= end.
  std::optional<int64_t> latestRunStart;
  std::optional<int64_t> latestRunEnd;

  // No battery, not on battery, no run: what is shown before anything was read.
  static const BatteryStatus noBattery;

  static constexpr std::array<std::string_view, 4> jsonKeys{"hasBattery", "isOnBattery", "latestRunStart",
                                                            "latestRunEnd"};

  friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;
};

inline const BatteryStatus BatteryStatus::noBattery{};

void to_json(JsonForm::Json& json, const BatteryStatus& status);
