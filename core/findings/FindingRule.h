#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// How serious a finding is; ordered low < medium < high.
enum class FindingSeverity { low, medium, high };

namespace FindingSeverities {
inline constexpr std::array<FindingSeverity, 3> all{FindingSeverity::low, FindingSeverity::medium,
                                                    FindingSeverity::high};
}  // namespace FindingSeverities

// "low", "medium", "high".
std::string_view toString(FindingSeverity severity);
// The severity of exactly that raw text, or none.
std::optional<FindingSeverity> parseFindingSeverity(std::string_view text);

// The twelve rules of the findings engine.
enum class FindingRule {
  fastDrain,
  highBackground,
  heavyDiskWrites,
  memoryGrowth,
  busyServiceOnBattery,
  weeklyRegression,
  processStorm,
  collectorOverBudget,
  sleepPrevented,
  awakeUnattended,
  crashLoop,
  resourceReport,
};

namespace FindingRules {
// Every rule in case order; reports list their rules in this order.
inline constexpr std::array<FindingRule, 12> all{
    FindingRule::fastDrain,       FindingRule::highBackground,       FindingRule::heavyDiskWrites,
    FindingRule::memoryGrowth,    FindingRule::busyServiceOnBattery, FindingRule::weeklyRegression,
    FindingRule::processStorm,    FindingRule::collectorOverBudget,  FindingRule::sleepPrevented,
    FindingRule::awakeUnattended, FindingRule::crashLoop,            FindingRule::resourceReport,
};

// The rule's title, such as "Fast battery drain".
std::string_view title(FindingRule rule);
// The first part of the rule's finding ids, such as "drain".
std::string_view idFamily(FindingRule rule);
}  // namespace FindingRules

// The rule id, such as "fast-drain".
std::string_view toString(FindingRule rule);
// The rule of exactly that id (no trimming, no case folding), or none.
std::optional<FindingRule> parseFindingRule(std::string_view text);

void to_json(nlohmann::ordered_json& json, FindingSeverity severity);
void from_json(const nlohmann::ordered_json& json, FindingSeverity& severity);
void to_json(nlohmann::ordered_json& json, FindingRule rule);
void from_json(const nlohmann::ordered_json& json, FindingRule& rule);
