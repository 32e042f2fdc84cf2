#pragma once

#include <array>
#include <optional>
#include <string_view>

// Which apps the Consumers section lists: everything, the user's own apps,
// macOS services with other users' processes, or the simulators.
enum class ConsumerScope { all, apps, system, simulators };

namespace ConsumerScopes {
inline constexpr std::array<ConsumerScope, 4> all{ConsumerScope::all, ConsumerScope::apps, ConsumerScope::system,
                                                  ConsumerScope::simulators};

// "All", "Apps", "System", "Simulators".
std::string_view title(ConsumerScope scope);
}  // namespace ConsumerScopes

// The raw value: "all", "apps", "system", "simulators".
std::string_view toString(ConsumerScope scope);
// The scope of exactly that raw text, or none.
std::optional<ConsumerScope> parseConsumerScope(std::string_view text);
