/*
 * Turns a BatteryStatus into a JSON object keyed by the names in jsonKeys.
 */
#include "core/reader/BatteryStatus.h"

// One put call per field, in jsonKeys order.
void to_json(JsonForm::Json& json, const BatteryStatus& status) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "hasBattery", status.hasBattery);
  JsonForm::put(object, "isOnBattery", status.isOnBattery);
  JsonForm::put(object, "latestRunStart", status.latestRunStart);
  JsonForm::put(object, "latestRunEnd", status.latestRunEnd);
  json = std::move(object);
}
