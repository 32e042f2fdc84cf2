/*
 * Serializes a BatteryUsage as one JSON object with one key per field, written in the same order
 * as BatteryUsage::jsonKeys.
 */
#include "core/reader/BatteryUsage.h"

void to_json(JsonForm::Json& json, const BatteryUsage& usage) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "since", usage.since);
  JsonForm::put(object, "until", usage.until);
  JsonForm::put(object, "awakeSeconds", usage.awakeSeconds);
  JsonForm::put(object, "asleepSeconds", usage.asleepSeconds);
  JsonForm::put(object, "drainedJoules", usage.drainedJoules);
  JsonForm::put(object, "percentUsedAwake", usage.percentUsedAwake);
  JsonForm::put(object, "percentUsedAsleep", usage.percentUsedAsleep);
  JsonForm::put(object, "otherAppsJoules", usage.otherAppsJoules);
  JsonForm::put(object, "groups", usage.groups);
  JsonForm::put(object, "processes", usage.processes);
  // The object is built apart and moved in last, so whatever json held before is replaced whole;
  // percentUsed() is derived and gets no key.
  json = std::move(object);
}
