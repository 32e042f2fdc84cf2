/*
 * Compares two process totals field by field and writes one as a JSON object whose keys follow the
 * order of jsonKeys.
 */
#include "core/reader/ProcessTotal.h"

#include <utility>

#include "core/reader/ResultEquality.h"

bool operator==(const ProcessTotal& a, const ProcessTotal& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  // The two texts compare through ResultEquality rather than byte by byte, while every number
  // compares exactly, so doubles summed in a different order can make two totals unequal.
  return sameText(a.name, b.name) && a.cpuSeconds == b.cpuSeconds && a.energyJoules == b.energyJoules &&
         a.energyShare == b.energyShare && a.maxFootprintBytes == b.maxFootprintBytes &&
         a.diskWrittenBytes == b.diskWrittenBytes && a.sampleCount == b.sampleCount &&
         sameOptionalText(a.groupName, b.groupName) && a.groupCount == b.groupCount;
}

// The object is built whole and then moved into json, so json is replaced rather than merged with
// whatever it held.
void to_json(JsonForm::Json& json, const ProcessTotal& total) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", total.name);
  JsonForm::put(object, "cpuSeconds", total.cpuSeconds);
  JsonForm::put(object, "energyJoules", total.energyJoules);
  JsonForm::put(object, "energyShare", total.energyShare);
  JsonForm::put(object, "maxFootprintBytes", total.maxFootprintBytes);
  JsonForm::put(object, "diskWrittenBytes", total.diskWrittenBytes);
  JsonForm::put(object, "sampleCount", total.sampleCount);
  JsonForm::put(object, "groupName", total.groupName);
  JsonForm::put(object, "groupCount", total.groupCount);
  json = std::move(object);
}
