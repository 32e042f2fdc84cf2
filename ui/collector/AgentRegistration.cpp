/*
 * Maps each registration case to its raw name and back through one four-entry table, so toString
 * and parse agree on the spelling. toString falls back to "notFound" for a value outside the
 * table, and parse returns none for any text that is not exactly one of the names.
 */
#include "ui/collector/AgentRegistration.h"

#include <array>
#include <utility>

namespace AgentRegistrations {

namespace {

constexpr std::array<std::pair<AgentRegistration, std::string_view>, 4> names{{
    {AgentRegistration::enabled, "enabled"},
    {AgentRegistration::notRegistered, "notRegistered"},
    {AgentRegistration::requiresApproval, "requiresApproval"},
    {AgentRegistration::notFound, "notFound"},
}};

}  // namespace

std::string_view toString(AgentRegistration registration) {
  for (const auto& [value, name] : names) {
    if (value == registration) {
      return name;
    }
  }
  return "notFound";
}

std::optional<AgentRegistration> parse(std::string_view text) {
  for (const auto& [value, name] : names) {
    if (name == text) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace AgentRegistrations
