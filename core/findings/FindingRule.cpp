/*
 * Maps the twelve finding rules and three severities to their texts and back, and gives each rule
 * its title and id family. Rule texts come from one table indexed by the enum's value, severity
 * texts from an EnumText table, and the JSON conversions write and read those same texts, so what
 * is stored as JSON parses back to the same value.
 */
#include "core/findings/FindingRule.h"

#include <string>

#include "base/EnumText.h"
#include "core/findings/JsonCoding.h"
#include "base/SystemWords.h"

namespace {

// One row per rule: the id written to JSON and parsed back, the title, and the family that starts
// the rule's finding ids.
struct RuleNames {
  std::string_view id;
  std::string_view title;
  std::string_view family;
};

// In case order.
constexpr std::array<RuleNames, 12> kRuleNames{{
    {"fast-drain", "Fast battery drain", "drain"},
    {"high-background", "High drain with no busy app", "bg"},
    {"heavy-disk-writes", "Heavy disk writes", "disk"},
    {"memory-growth", "Memory growth", "mem"},
    {"busy-service-on-battery", "Background service busy on battery", "svc"},
    {"weekly-regression", "More CPU energy than a week earlier", "reg"},
    {"process-storm", "Short-lived process storm", "storm"},
    {"collector-over-budget", "Quillmere collector over budget", "self"},
    {"sleep-prevented", "App kept the " SYSTEM_WORD_COMPUTER " from sleeping", "sleep"},
    {"awake-unattended", "Awake and unattended", "awake"},
    {"crash-loop", "Process crashing in a loop", "crash"},
    {"resource-report", SYSTEM_WORD_THE_SYSTEM_START " flagged excessive resource use", "rsrc"},
}};

// Indexes the table by the enumerator's value, so row n must describe the nth enumerator of
// FindingRule; reordering one without the other gives every later rule the wrong id, title and
// family.
const RuleNames& names(FindingRule rule) { return kRuleNames[static_cast<size_t>(rule)]; }

constexpr EnumText::Table<FindingSeverity, 3> severityTexts{{
    {FindingSeverity::low, "low"},
    {FindingSeverity::medium, "medium"},
    {FindingSeverity::high, "high"},
}};

}  // namespace

std::string_view toString(FindingSeverity severity) {
  return EnumText::text(severityTexts, severity, FindingSeverity::low);
}

std::optional<FindingSeverity> parseFindingSeverity(std::string_view text) {
  return EnumText::value(severityTexts, text);
}

std::string_view toString(FindingRule rule) { return names(rule).id; }

// Parsing walks FindingRules::all through EnumText::parse instead of a table of its own.
std::optional<FindingRule> parseFindingRule(std::string_view text) {
  return EnumText::parse(FindingRules::all, text);
}

namespace FindingRules {
std::string_view title(FindingRule rule) { return names(rule).title; }
std::string_view idFamily(FindingRule rule) { return names(rule).family; }
}  // namespace FindingRules

void to_json(nlohmann::ordered_json& json, FindingSeverity severity) { json = std::string(toString(severity)); }

void from_json(const nlohmann::ordered_json& json, FindingSeverity& severity) {
  JsonCoding::decodeEnum(json, severity, parseFindingSeverity);
}

void to_json(nlohmann::ordered_json& json, FindingRule rule) { json = std::string(toString(rule)); }

void from_json(const nlohmann::ordered_json& json, FindingRule& rule) { JsonCoding::decodeEnum(json, rule, parseFindingRule); }
