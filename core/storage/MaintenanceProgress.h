#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/storage/Connection.h"

// The `rollup_progress` row: how far the roll-ups have come.
struct MaintenanceProgress {
  // Minute rows with ts at or before this were rolled into hours.
  int64_t minutesRolledThrough = 0;
  // Hourly rows ending at or before this were rolled into days.
  int64_t hoursRolledThrough = 0;
  // Last time maintenance found nothing more to do.
  std::optional<int64_t> maintainedAt;

  // The stored row; 0, 0 and none before schema version 6 or without a row.
  static MaintenanceProgress load(Connection& connection);

  // The keys of its JSON form, in field order.
  static constexpr std::array<std::string_view, 3> jsonKeys{"minutesRolledThrough", "hoursRolledThrough",
                                                            "maintainedAt"};

  friend bool operator==(const MaintenanceProgress&, const MaintenanceProgress&) = default;
};

// "minutesRolledThrough", "hoursRolledThrough", "maintainedAt" (left out when none).
void to_json(nlohmann::json& json, const MaintenanceProgress& progress);
void to_json(nlohmann::ordered_json& json, const MaintenanceProgress& progress);
void from_json(const nlohmann::json& json, MaintenanceProgress& progress);
