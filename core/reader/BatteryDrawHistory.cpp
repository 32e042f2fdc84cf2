/*
 * Turns a BatteryDrawHistory into a JSON object holding both averages and their second counts.
 */
#include "core/reader/BatteryDrawHistory.h"

void to_json(JsonForm::Json& json, const BatteryDrawHistory& history) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "recentWatts", history.recentWatts);
  JsonForm::put(object, "recentSeconds", history.recentSeconds);
  JsonForm::put(object, "usualWatts", history.usualWatts);
  JsonForm::put(object, "usualSeconds", history.usualSeconds);
  // The object is built whole first, then moved into `json`.
  json = std::move(object);
}
