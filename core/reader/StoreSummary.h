#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/JsonForm.h"
#include "core/reader/TierSpan.h"
#include "core/storage/MaintenanceProgress.h"

// What the collector database holds and how big it is.
struct StoreSummary {
  // The reader's path as the caller gave it.
  std::string path;
  // PRAGMA user_version (0 when it gives no row).
  int64_t schemaVersion = 0;
  // Rows of `sample`.
  int64_t sampleCount = 0;
  // Smallest and largest sample ts; absent without samples.
  std::optional<int64_t> firstSampleAt;
  std::optional<int64_t> lastSampleAt;
  // The database file plus its write-ahead log.
  uint64_t sizeBytes = 0;
  // Bytes of the free pages.
  uint64_t freeBytes = 0;
  // At most one span per tier that holds rows, in the order day, hour, minute.
  std::vector<TierSpan> tiers;
  // Present from schema version 6 on.
  std::optional<MaintenanceProgress> maintenance;

  static constexpr std::array<std::string_view, 9> jsonKeys{
      "path", "schemaVersion", "sampleCount", "firstSampleAt", "lastSampleAt",
      "sizeBytes", "freeBytes", "tiers", "maintenance"};

  // Field by field; the path compares by canonical equivalence.
  friend bool operator==(const StoreSummary& a, const StoreSummary& b);
};

void to_json(JsonForm::Json& json, const StoreSummary& summary);
