#include "core/storage/StoreTier.h"

#include <string>

std::string_view toString(StoreTier tier) {
  switch (tier) {
    case StoreTier::minute:
      return "minute";
    case StoreTier::hour:
      return "hour";
    case StoreTier::day:
      return "day";
  }
  return "minute";
}

std::optional<StoreTier> parseStoreTier(std::string_view text) {
  for (const StoreTier tier : allStoreTiers) {
    if (toString(tier) == text) {
      return tier;
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, StoreTier tier) { json = std::string(toString(tier)); }
void to_json(nlohmann::ordered_json& json, StoreTier tier) { json = std::string(toString(tier)); }
