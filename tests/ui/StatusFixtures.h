#pragma once

#include <cstdint>
#include <optional>

#include "ui/DatabaseStatus.h"

// The status of a readable database that a collector records into, with
// `samples` samples, the newest at `lastSampleAt`: what the history models
// key their refreshes on.
inline std::optional<DatabaseStatus> recordingStatus(std::optional<int64_t> lastSampleAt, int64_t samples = 100) {
  StoreSummary summary;
  summary.path = "/data/quillmere.sqlite";
  summary.sampleCount = samples;
  summary.lastSampleAt = lastSampleAt;
  return DatabaseStatus{"/data/quillmere.sqlite", true, true, summary, std::nullopt, std::nullopt};
}
