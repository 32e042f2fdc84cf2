#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/JsonForm.h"

// One app and assertion kind that kept the machine awake during a period.
struct SleepBlockerTotal {
  // The app's name, or the name of the ungrouped entry.
  std::string name;
  std::optional<std::string> bundleID;
  // The stored kind: "system" or "display".
  std::string kind;
  double heldSeconds = 0;
  double heldDisplayOffSeconds = 0;
  // The longest time one assertion had been held.
  double longestHeldSeconds = 0;
  int64_t sampleCount = 0;
  // The last sample with such an assertion.
  int64_t lastSeenAt = 0;

  static constexpr std::array<std::string_view, 8> jsonKeys{
      "name",        "bundleID",        "kind",       "heldSeconds", "heldDisplayOffSeconds",
      "longestHeldSeconds", "sampleCount", "lastSeenAt"};

  friend bool operator==(const SleepBlockerTotal& a, const SleepBlockerTotal& b);
};

// Sleep and wakefulness of a period, from the samples with power data.
struct SleepSummary {
  int64_t samplesWithPowerData = 0;
  // Sleep before those samples.
  double asleepSeconds = 0;
  double awakeSeconds = 0;
  // Awake seconds that ended with every display off.
  double awakeDisplayOffSeconds = 0;
  // Awake seconds with a display on and no input for over five minutes
  // (only the part beyond five minutes).
  double awakeDisplayOnUnattendedSeconds = 0;
  std::vector<SleepBlockerTotal> sleepBlockers;

  static constexpr std::array<std::string_view, 6> jsonKeys{
      "samplesWithPowerData", "asleepSeconds", "awakeSeconds", "awakeDisplayOffSeconds",
      "awakeDisplayOnUnattendedSeconds", "sleepBlockers"};

  friend bool operator==(const SleepSummary&, const SleepSummary&) = default;
};

void to_json(JsonForm::Json& json, const SleepBlockerTotal& total);
void to_json(JsonForm::Json& json, const SleepSummary& summary);
