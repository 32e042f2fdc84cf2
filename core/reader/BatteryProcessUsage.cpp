#include "core/reader/BatteryProcessUsage.h"

#include "core/common/UnicodeText.h"

bool operator==(const BatteryProcessUsage& a, const BatteryProcessUsage& b) {
  return UnicodeText::canonicallyEqual(a.name, b.name) && a.groupName.has_value() == b.groupName.has_value() &&
         (!a.groupName || UnicodeText::canonicallyEqual(*a.groupName, *b.groupName)) &&
         a.energyJoules == b.energyJoules;
}

void to_json(JsonForm::Json& json, const BatteryProcessUsage& usage) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", usage.name);
  JsonForm::put(object, "groupName", usage.groupName);
  JsonForm::put(object, "energyJoules", usage.energyJoules);
  json = std::move(object);
}
