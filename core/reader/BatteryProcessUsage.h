#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/reader/JsonForm.h"

// One process name's share of the energy used on battery in a period.
struct BatteryProcessUsage {
  // The process name; empty when its name id is not in the dictionary.
  std::string name;
  // The name of the process's app; absent without a known app.
  std::optional<std::string> groupName;
  double energyJoules = 0;

  static constexpr std::array<std::string_view, 3> jsonKeys{"name", "groupName", "energyJoules"};

  // Field by field; texts compare by canonical equivalence.
  friend bool operator==(const BatteryProcessUsage& a, const BatteryProcessUsage& b);
};

void to_json(JsonForm::Json& json, const BatteryProcessUsage& usage);
