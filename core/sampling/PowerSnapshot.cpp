/*
 * Encodes DisplayState as a JSON object for both the plain and the ordered nlohmann types through
 * one shared template; builtInOn is written only when known, and externalOnCount is always
 * written.
 */
#include "core/sampling/PowerSnapshot.h"

namespace {
template <typename Json>
void encodeDisplayState(Json& json, const DisplayState& state) {
  json = Json::object();
  if (state.builtInOn) {
    json["builtInOn"] = *state.builtInOn;
  }
  json["externalOnCount"] = state.externalOnCount;
}
}  // namespace

void to_json(nlohmann::json& json, const DisplayState& state) { encodeDisplayState(json, state); }
void to_json(nlohmann::ordered_json& json, const DisplayState& state) { encodeDisplayState(json, state); }
