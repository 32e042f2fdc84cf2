/*
 * Gives one process name's battery energy share its equality and its JSON form.
 */
#include "core/reader/BatteryProcessUsage.h"

#include "core/reader/ResultEquality.h"

// Texts compare by canonical equivalence; energy compares with plain ==, so a NaN energy never
// equals anything.
bool operator==(const BatteryProcessUsage& a, const BatteryProcessUsage& b) {
  return ResultEquality::sameText(a.name, b.name) && ResultEquality::sameOptionalText(a.groupName, b.groupName) &&
         a.energyJoules == b.energyJoules;
}

// Writes the three fields under the keys listed in jsonKeys.
void to_json(JsonForm::Json& json, const BatteryProcessUsage& usage) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", usage.name);
  JsonForm::put(object, "groupName", usage.groupName);
  JsonForm::put(object, "energyJoules", usage.energyJoules);
  json = std::move(object);
}
