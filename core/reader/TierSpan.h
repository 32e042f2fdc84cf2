#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/reader/JsonForm.h"
#include "core/storage/StoreTier.h"

// What one storage tier holds, in the whole database or within a period.
struct TierSpan {
  StoreTier tier = StoreTier::minute;
  // Rows of the tier; for the minute tier, samples.
  int64_t rows = 0;
  // Minute samples the rows stand for (equal to rows for the minute tier).
  int64_t samples = 0;
  // Awake seconds of those samples.
  double recordedSeconds = 0;
  // Minute tier: first and last sample's ts. Roll-up tiers: smallest
  // period_start and largest period_end.
  int64_t from = 0;
  int64_t until = 0;

  static constexpr std::array<std::string_view, 6> jsonKeys{"tier",  "rows", "samples", "recordedSeconds",
                                                            "from", "until"};

  friend bool operator==(const TierSpan&, const TierSpan&) = default;
};

void to_json(JsonForm::Json& json, const TierSpan& span);
