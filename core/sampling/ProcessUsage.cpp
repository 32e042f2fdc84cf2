/*
 * Encodes a ProcessUsage as a JSON object through one template, so nlohmann's plain and
 * insertion-ordered JSON types get the same keys in the same order.
 */
#include "core/sampling/ProcessUsage.h"

namespace {

template <typename Json>
void encode(Json& json, const ProcessUsage& usage) {
  json = Json::object();
  json["pid"] = usage.pid;
  json["name"] = usage.name;
  Json group;
  to_json(group, usage.group);
  json["group"] = std::move(group);
  json["cpuPercent"] = usage.cpuPercent;
  json["watts"] = usage.watts;
  json["footprintBytes"] = usage.footprintBytes;
  json["diskWrittenBytes"] = usage.diskWrittenBytes;
  // This is the only optional key; when absent it is left out rather than written as null.
  if (usage.appFootprintBytes) {
    json["appFootprintBytes"] = *usage.appFootprintBytes;
  }
}

}  // namespace

void to_json(nlohmann::json& json, const ProcessUsage& usage) { encode(json, usage); }
void to_json(nlohmann::ordered_json& json, const ProcessUsage& usage) { encode(json, usage); }
