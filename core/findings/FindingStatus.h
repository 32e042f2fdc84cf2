#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The status a user gave a finding.
enum class FindingStatus { open, resolved, ignored };

namespace FindingStatuses {
// Every status in case order.
inline constexpr std::array<FindingStatus, 3> all{FindingStatus::open, FindingStatus::resolved,
                                                  FindingStatus::ignored};
}  // namespace FindingStatuses

// "open", "resolved", "ignored".
std::string_view toString(FindingStatus status);
// The status of exactly that raw text, or none.
std::optional<FindingStatus> parseFindingStatus(std::string_view text);

void to_json(nlohmann::ordered_json& json, FindingStatus status);
void from_json(const nlohmann::ordered_json& json, FindingStatus& status);
