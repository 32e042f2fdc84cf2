/*
 * Gives each consumer scope its capitalised title and its lowercase raw value through exhaustive
 * switches. The returns after the switches cover values outside the four cases. Raw text is parsed
 * back by handing the full scope list to RawValues::parse.
 */
#include "ui/consumers/ConsumerScope.h"
#include "ui/text/RawValues.h"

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

std::string_view toString(ConsumerScope scope) {
  switch (scope) {
    case ConsumerScope::all:
      return "all";
    case ConsumerScope::apps:
      return "apps";
    case ConsumerScope::system:
      return "system";
    case ConsumerScope::simulators:
      return "simulators";
  }
  return "all";
}

std::optional<ConsumerScope> parseConsumerScope(std::string_view text) {
  return RawValues::parse(ConsumerScopes::all, text);
}
