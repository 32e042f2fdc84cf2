#pragma once

#include <optional>
#include <string_view>

// Whether the collector's background service is set up for this user.
enum class AgentRegistration {
  enabled,           // registered and allowed to run
  notRegistered,     // not registered, while the bundle holds its property list
  requiresApproval,  // registered, but switched off by the user
  notFound,          // not registered and the bundle holds no property list
};

namespace AgentRegistrations {

// The case's name, which is also its raw value.
std::string_view toString(AgentRegistration registration);
std::optional<AgentRegistration> parse(std::string_view text);

}  // namespace AgentRegistrations
