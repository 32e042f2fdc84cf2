#include "platform/linux/LinuxAccounts.h"

#include <pwd.h>

#include <array>
#include <cerrno>
#include <vector>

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

std::optional<AccountEntry> accountNamed(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // Entries with many fields need more room: grow on ERANGE up to 1 MiB.
  for (size_t size = 4096; size <= (size_t{1} << 20); size *= 4) {
    std::vector<char> buffer(size, 0);
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      continue;
    }
    if (error != 0 || found == nullptr) {
      return std::nullopt;
    }
    return AccountEntry{found->pw_uid, found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string()};
  }
  return std::nullopt;
}

}  // namespace platform
