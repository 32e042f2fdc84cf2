/*
 * Maps each storage tier to and from its text through one shared table, and writes tiers into both
 * ordered and unordered JSON as that same text.
 */
#include "core/storage/StoreTier.h"

#include <string>

#include "base/EnumText.h"

namespace {

constexpr EnumText::Table<StoreTier, 3> texts{{
    {StoreTier::minute, "minute"},
    {StoreTier::hour, "hour"},
    {StoreTier::day, "day"},
}};

}  // namespace

std::string_view toString(StoreTier tier) { return EnumText::text(texts, tier, StoreTier::minute); }

std::optional<StoreTier> parseStoreTier(std::string_view text) { return EnumText::value(texts, text); }

void to_json(nlohmann::json& json, StoreTier tier) { json = std::string(toString(tier)); }
void to_json(nlohmann::ordered_json& json, StoreTier tier) { json = std::string(toString(tier)); }
