#pragma once

#include <cstdint>
#include <optional>

#include "ui/foundations/services/DatabaseStatus.h"

// The status of a readable database with a running collector, `samples`
// samples and this newest one.
inline std::optional<DatabaseStatus> statusWithNewest(std::optional<int64_t> lastSampleAt, int64_t samples = 100) {
  StoreSummary summary;
  summary.path = "/data/quillmere.sqlite";
  summary.sampleCount = samples;
  summary.lastSampleAt = lastSampleAt;
  return DatabaseStatus{"/data/quillmere.sqlite", true, true, summary, std::nullopt, std::nullopt};
}
