#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The storage tier a row lives in, from finest to coarsest. Tiers compare in
// that order (minute < hour < day).
enum class StoreTier { minute, hour, day };

inline constexpr std::array<StoreTier, 3> allStoreTiers{StoreTier::minute, StoreTier::hour, StoreTier::day};

// "minute", "hour", "day".
std::string_view toString(StoreTier tier);
// Exactly one of the three raw texts; anything else gives none.
std::optional<StoreTier> parseStoreTier(std::string_view text);

// Written as its raw text.
void to_json(nlohmann::json& json, StoreTier tier);
void to_json(nlohmann::ordered_json& json, StoreTier tier);
