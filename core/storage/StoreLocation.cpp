#include "core/storage/StoreLocation.h"

#include <cstdlib>
#include <filesystem>

#include "platform/HomeFolder.h"

namespace StoreLocation {

std::string databasePath(const std::map<std::string, std::string>& environment, const std::string& home) {
  if (const auto found = environment.find(std::string(environmentVariable));
      found != environment.end() && !found->second.empty()) {
    return found->second;
  }
  return (std::filesystem::path(home) / "Library/Application Support/Quillmere/quillmere.sqlite").string();
}

std::string databasePath() {
  std::map<std::string, std::string> environment;
  if (const char* value = std::getenv(std::string(environmentVariable).c_str()); value != nullptr) {
    environment.emplace(environmentVariable, value);
  }
  return databasePath(environment, platform::homeFolder());
}

}  // namespace StoreLocation
