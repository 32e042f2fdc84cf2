#pragma once

#include <map>
#include <string>

namespace platform {

// This process's environment as a map of names to values; an entry without
// "=" is left out. Never throws but for memory.
std::map<std::string, std::string> processEnvironment();

}  // namespace platform
