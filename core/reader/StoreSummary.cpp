/*
 * Compares and serializes a StoreSummary: equality checks the path by canonical Unicode
 * equivalence and every other field exactly, and to_json writes one object whose keys follow
 * StoreSummary::jsonKeys in order.
 */
#include "core/reader/StoreSummary.h"

#include "base/UnicodeText.h"

bool operator==(const StoreSummary& a, const StoreSummary& b) {
  // The path goes through UnicodeText::canonicallyEqual instead of ==, so two spellings of one
  // path are equal; tiers and maintenance use their own ==.
  return UnicodeText::canonicallyEqual(a.path, b.path) && a.schemaVersion == b.schemaVersion &&
         a.sampleCount == b.sampleCount && a.firstSampleAt == b.firstSampleAt && a.lastSampleAt == b.lastSampleAt &&
         a.sizeBytes == b.sizeBytes && a.freeBytes == b.freeBytes && a.tiers == b.tiers &&
         a.maintenance == b.maintenance;
}

void to_json(JsonForm::Json& json, const StoreSummary& summary) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "path", summary.path);
  JsonForm::put(object, "schemaVersion", summary.schemaVersion);
  JsonForm::put(object, "sampleCount", summary.sampleCount);
  JsonForm::put(object, "firstSampleAt", summary.firstSampleAt);
  JsonForm::put(object, "lastSampleAt", summary.lastSampleAt);
  JsonForm::put(object, "sizeBytes", summary.sizeBytes);
  JsonForm::put(object, "freeBytes", summary.freeBytes);
  JsonForm::put(object, "tiers", summary.tiers);
  JsonForm::put(object, "maintenance", summary.maintenance);
  json = std::move(object);
}
