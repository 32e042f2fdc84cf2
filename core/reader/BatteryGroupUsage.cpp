/*
 * Gives one app's battery energy share its equality and its JSON form; both cover all five fields
 * in jsonKeys order.
 */
#include "core/reader/BatteryGroupUsage.h"

#include "core/reader/ResultEquality.h"

// Names and bundle ids go through ResultEquality, so differently composed Unicode of the same text
// matches; owner, joules and count compare exactly.
bool operator==(const BatteryGroupUsage& a, const BatteryGroupUsage& b) {
  return ResultEquality::sameText(a.name, b.name) && ResultEquality::sameOptionalText(a.bundleID, b.bundleID) &&
         a.owner == b.owner && a.energyJoules == b.energyJoules && a.processCount == b.processCount;
}

// One put call per field, under the keys listed in jsonKeys.
void to_json(JsonForm::Json& json, const BatteryGroupUsage& usage) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", usage.name);
  JsonForm::put(object, "bundleID", usage.bundleID);
  JsonForm::put(object, "owner", usage.owner);
  JsonForm::put(object, "energyJoules", usage.energyJoules);
  JsonForm::put(object, "processCount", usage.processCount);
  json = std::move(object);
}
