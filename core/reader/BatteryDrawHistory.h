#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/reader/JsonForm.h"

// The average battery draw of the latest run's last half hour (recent) and
// of all time on battery in the last 14 days (usual). An average is the
// energy (watts times seconds, summed) over the seconds summed, and is
// present exactly when its seconds are above 0.
struct BatteryDrawHistory {
  std::optional<double> recentWatts;
  // Awake seconds behind `recentWatts`, at most 1800.
  double recentSeconds = 0;
  std::optional<double> usualWatts;
  // Awake seconds behind `usualWatts`.
  double usualSeconds = 0;

  // Both averages absent, both durations 0.
  static const BatteryDrawHistory empty;

  static constexpr std::array<std::string_view, 4> jsonKeys{"recentWatts", "recentSeconds", "usualWatts",
                                                            "usualSeconds"};

  friend bool operator==(const BatteryDrawHistory&, const BatteryDrawHistory&) = default;
};

inline const BatteryDrawHistory BatteryDrawHistory::empty{};

void to_json(JsonForm::Json& json, const BatteryDrawHistory& history);
