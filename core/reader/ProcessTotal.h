#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reader/JsonForm.h"

// One process name of a usage report, over all the apps it ran in.
struct ProcessTotal {
  // Empty for a name id without a stored name.
  std::string name;
  double cpuSeconds = 0;
  double energyJoules = 0;
  // energyJoules over the report's total energy; 0 when that is not positive.
  double energyShare = 0;
  // The largest combined footprint of the name's processes in one sample (a
  // rolled-up row contributes its own maximum).
  uint64_t maxFootprintBytes = 0;
  uint64_t diskWrittenBytes = 0;
  // Samples with a process of that name (summed over its apps for rolled-up rows).
  int64_t sampleCount = 0;
  // The app in which the name used the most energy (at equal energy the most
  // CPU time); absent when it ran only outside known apps.
  std::optional<std::string> groupName;
  // Known apps in which the name ran.
  int64_t groupCount = 0;

  static constexpr std::array<std::string_view, 9> jsonKeys{"name",          "cpuSeconds",        "energyJoules",
                                                            "energyShare",   "maxFootprintBytes", "diskWrittenBytes",
                                                            "sampleCount",   "groupName",         "groupCount"};

  friend bool operator==(const ProcessTotal& a, const ProcessTotal& b);
};

void to_json(JsonForm::Json& json, const ProcessTotal& total);
