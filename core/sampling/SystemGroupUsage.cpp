/*
 * Encodes a system group's usage as a JSON object, with one template serving both the plain and
 * the ordered JSON types.
 */
#include "core/sampling/SystemGroupUsage.h"

namespace {

template <typename Json>
void encode(Json& json, const SystemGroupUsage& usage) {
  // Starting from an empty object clears any earlier content and fixes the key order below for
  // ordered_json.
  json = Json::object();
  Json group;
  to_json(group, usage.group);
  json["group"] = std::move(group);
  json["cpuPercent"] = usage.cpuPercent;
  json["watts"] = usage.watts;
  if (usage.footprintBytes) {
    json["footprintBytes"] = *usage.footprintBytes;
  }
  json["processCount"] = usage.processCount;
}

}  // namespace

void to_json(nlohmann::json& json, const SystemGroupUsage& usage) { encode(json, usage); }
void to_json(nlohmann::ordered_json& json, const SystemGroupUsage& usage) { encode(json, usage); }
