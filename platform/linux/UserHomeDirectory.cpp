/*
 * Reads the current user's home folder from the password database, and gives none when the lookup
 * fails, the entry does not fit the 4096-byte buffer, or the folder is not an absolute path.
 */
#include "platform/UserHomeDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace platform {

std::optional<std::string> userHomeDirectory() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace platform
