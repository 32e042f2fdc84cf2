#include "core/sampling/SleepBlocker.h"

std::string_view toString(SleepBlockerKind kind) {
  switch (kind) {
    case SleepBlockerKind::system:
      return "system";
    case SleepBlockerKind::display:
      return "display";
  }
  return "system";
}

std::optional<SleepBlockerKind> parseSleepBlockerKind(std::string_view text) {
  for (SleepBlockerKind kind : SleepBlockerKinds::all) {
    if (toString(kind) == text) {
      return kind;
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, SleepBlockerKind kind) { json = std::string(toString(kind)); }
void to_json(nlohmann::ordered_json& json, SleepBlockerKind kind) { json = std::string(toString(kind)); }
