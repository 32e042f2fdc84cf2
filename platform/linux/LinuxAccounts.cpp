#include "platform/linux/LinuxAccounts.h"

#include <pwd.h>

#include <array>

namespace platform {

std::optional<std::string> LinuxAccounts::userName(uint32_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

bool LinuxAccounts::isSystemUID(uint32_t uid) {
  return uid < 1000 || (uid >= 61184 && uid <= 65519) || uid == 65534;
}

Accounts& machineAccounts() {
  static LinuxAccounts accounts;
  return accounts;
}

}  // namespace platform
