/*
 * Loads the single rollup_progress row and converts MaintenanceProgress to and from JSON. Loading
 * keeps the zero defaults when the stored schema is older than version 6 or the row is absent. The
 * JSON form leaves maintainedAt out when unset, and decoding accepts that key missing or null.
 */
#include "core/storage/MaintenanceProgress.h"

#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

MaintenanceProgress MaintenanceProgress::load(Connection& connection) {
  MaintenanceProgress progress;
  // A missing schema version reads as 0 and so also returns the defaults, before any query touches
  // rollup_progress.
  if (StoredRowReaders::storedSchemaVersion(connection).value_or(0) < 6) {
    return progress;
  }
  Statement statement = connection.prepare(
      "SELECT minutes_rolled_through, hours_rolled_through, maintained_at FROM rollup_progress WHERE id = 1");
  if (statement.step()) {
    progress.minutesRolledThrough = statement.int64(0);
    progress.hoursRolledThrough = statement.int64(1);
    progress.maintainedAt = statement.optionalInt64(2);
  }
  return progress;
}

namespace {

// One template serves both the plain and the ordered JSON types, so both forms hold the same keys.
template <typename Json>
void encode(Json& json, const MaintenanceProgress& progress) {
  json = Json::object();
  json["minutesRolledThrough"] = progress.minutesRolledThrough;
  json["hoursRolledThrough"] = progress.hoursRolledThrough;
  if (progress.maintainedAt) {
    json["maintainedAt"] = *progress.maintainedAt;
  }
}

}  // namespace

void to_json(nlohmann::json& json, const MaintenanceProgress& progress) { encode(json, progress); }
void to_json(nlohmann::ordered_json& json, const MaintenanceProgress& progress) { encode(json, progress); }

void from_json(const nlohmann::json& json, MaintenanceProgress& progress) {
  progress.minutesRolledThrough = json.at("minutesRolledThrough").get<int64_t>();
  progress.hoursRolledThrough = json.at("hoursRolledThrough").get<int64_t>();
  // Cleared first, so a progress object reused for decoding drops an earlier maintainedAt when the
  // key is absent or null.
  progress.maintainedAt.reset();
  if (const auto found = json.find("maintainedAt"); found != json.end() && !found->is_null()) {
    progress.maintainedAt = found->get<int64_t>();
  }
}
