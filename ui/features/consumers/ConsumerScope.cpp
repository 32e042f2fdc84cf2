/*
 * Gives each consumer scope its picker title from a switch, and its raw value from a four-entry
 * EnumText table. toString falls back to "all", while parseConsumerScope accepts only an exact raw
 * value and otherwise returns none.
 */
#include "ui/features/consumers/ConsumerScope.h"

#include "base/EnumText.h"

namespace ConsumerScopes {

std::string_view title(ConsumerScope scope) {
  switch (scope) {
    case ConsumerScope::all:
      return "All";
    case ConsumerScope::apps:
      return "Apps";
    case ConsumerScope::system:
      return "System";
    case ConsumerScope::simulators:
      return "Simulators";
  }
  return "All";
}

}  // namespace ConsumerScopes

namespace {

constexpr EnumText::Table<ConsumerScope, 4> texts{{
    {ConsumerScope::all, "all"},
    {ConsumerScope::apps, "apps"},
    {ConsumerScope::system, "system"},
    {ConsumerScope::simulators, "simulators"},
}};

}  // namespace

std::string_view toString(ConsumerScope scope) {
  return EnumText::text(texts, scope, ConsumerScope::all);
}

std::optional<ConsumerScope> parseConsumerScope(std::string_view text) {
  return EnumText::value(texts, text);
}
