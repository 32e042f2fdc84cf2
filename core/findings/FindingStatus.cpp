/*
 * Gives the three finding statuses their texts and parses them back; the JSON conversions write
 * and read those same texts, so a status stored as JSON reads back unchanged.
 */
#include "core/findings/FindingStatus.h"

#include <string>

#include "base/EnumText.h"
#include "core/findings/JsonCoding.h"

namespace {

constexpr EnumText::Table<FindingStatus, 3> texts{{
    {FindingStatus::open, "open"},
    {FindingStatus::resolved, "resolved"},
    {FindingStatus::ignored, "ignored"},
}};

}  // namespace

std::string_view toString(FindingStatus status) { return EnumText::text(texts, status, FindingStatus::open); }

std::optional<FindingStatus> parseFindingStatus(std::string_view text) { return EnumText::value(texts, text); }

void to_json(nlohmann::ordered_json& json, FindingStatus status) { json = std::string(toString(status)); }

void from_json(const nlohmann::ordered_json& json, FindingStatus& status) {
  JsonCoding::decodeEnum(json, status, parseFindingStatus);
}
