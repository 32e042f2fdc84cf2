/*
 * Converts AgentRegistration values to and from their names through a single four-entry table, so
 * both directions share one spelling per value.
 */
#include "desktop/AgentRegistration.h"

#include "base/EnumText.h"

namespace AgentRegistrations {

namespace {

constexpr EnumText::Table<AgentRegistration, 4> names{{
    {AgentRegistration::enabled, "enabled"},
    {AgentRegistration::notRegistered, "notRegistered"},
    {AgentRegistration::requiresApproval, "requiresApproval"},
    {AgentRegistration::notFound, "notFound"},
}};

}  // namespace

std::string_view toString(AgentRegistration registration) {
  return EnumText::text(names, registration, AgentRegistration::notFound);
}

// Parsing reads the same table, so each name that toString gives parses back to its value.
std::optional<AgentRegistration> parse(std::string_view text) { return EnumText::value(names, text); }

}  // namespace AgentRegistrations
