#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/findings/Finding.h"
#include "core/findings/FindingsConfiguration.h"

// The result of one evaluation of the findings rules over a period.
struct FindingsReport {
  // The period: samples with since < timestamp <= until belong to it.
  int64_t since = 0;
  int64_t until = 0;
  int64_t sampleCount = 0;
  double recordedSeconds = 0;
  // Timestamps of the first and last sample; absent when there are none.
  std::optional<int64_t> firstSampleAt;
  std::optional<int64_t> lastSampleAt;
  // Samples that carry per-app kernel totals.
  int64_t samplesWithAppTotals = 0;
  // In the engine's order.
  std::vector<Finding> findings;
  // The rules evaluated, in case order.
  std::vector<FindingRule> rules;
  // The configuration used.
  FindingsConfiguration thresholds;

  friend bool operator==(const FindingsReport&, const FindingsReport&) = default;
};

// As for Finding: field order, absent optionals left out, strict reading.
void to_json(nlohmann::ordered_json& json, const FindingsReport& report);
void from_json(const nlohmann::ordered_json& json, FindingsReport& report);
