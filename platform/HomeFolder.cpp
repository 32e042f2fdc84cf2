#include "platform/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::optional<std::string> userHomeDirectory() {
  // A fixed, zeroed buffer: an entry that does not fit counts as no entry.
  std::vector<char> buffer(4096, 0);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::string homeFolder() {
  if (auto home = userHomeDirectory()) {
    return std::move(*home);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return home;
  }
  return "/";
}

}  // namespace platform
