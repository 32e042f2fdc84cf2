#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reader/JsonForm.h"
#include "core/sampling/ProcessGroup.h"

// One app's share of the energy used on battery in a period.
struct BatteryGroupUsage {
  std::string name;
  std::optional<std::string> bundleID;
  GroupOwner owner = GroupOwner::user;
  // CPU and GPU energy billed to the app (J).
  double energyJoules = 0;
  // Different process names of the app with usage rows in samples on battery.
  int64_t processCount = 0;

  static constexpr std::array<std::string_view, 5> jsonKeys{"name", "bundleID", "owner", "energyJoules",
                                                            "processCount"};

  // Field by field; texts compare by canonical equivalence.
  friend bool operator==(const BatteryGroupUsage& a, const BatteryGroupUsage& b);
};

void to_json(JsonForm::Json& json, const BatteryGroupUsage& usage);
