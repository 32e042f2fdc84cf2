/*
 * Copies the environ array into a map, splitting each entry at its first '='.
 */
#include "platform/ProcessEnvironment.h"

extern char** environ;

namespace platform {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
      // The value may itself hold '=' ("A=b=c" gives A to "b=c"), and emplace keeps the first of
      // repeated names.
      environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  return environment;
}

}  // namespace platform
