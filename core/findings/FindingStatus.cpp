#include "core/findings/FindingStatus.h"

#include <string>

#include "core/findings/JsonCoding.h"

std::string_view toString(FindingStatus status) {
  switch (status) {
    case FindingStatus::open:
      return "open";
    case FindingStatus::resolved:
      return "resolved";
    case FindingStatus::ignored:
      return "ignored";
  }
  return "open";
}

std::optional<FindingStatus> parseFindingStatus(std::string_view text) {
  for (const FindingStatus status : FindingStatuses::all) {
    if (toString(status) == text) {
      return status;
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::ordered_json& json, FindingStatus status) { json = std::string(toString(status)); }

void from_json(const nlohmann::ordered_json& json, FindingStatus& status) {
  JsonCoding::decodeEnum(json, status, parseFindingStatus);
}
