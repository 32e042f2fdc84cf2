/*
 * Answers account questions from the user database and the login settings. It finds a user name by
 * uid, checks whether a uid is a system account against the first person uid read from a
 * login.defs-style file, and finds a name's uid and home folder. machineAccounts builds one
 * LinuxAccounts on first use, so later edits to the settings file are not seen.
 */
#include "platform/linux/LinuxAccounts.h"

#include <pwd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/FileMetadata.h"

namespace platform {

std::optional<std::string> LinuxAccounts::userName(uint32_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // The buffer is a fixed 4 KiB. An entry too large for it gives none and is not retried.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

bool LinuxAccounts::isSystemUID(uint32_t uid) { return isSystemUser(uid, firstPersonUID_); }

Accounts& machineAccounts() {
  static LinuxAccounts accounts(firstPersonUID(loginDefsPath));
  return accounts;
}

uint32_t firstPersonUID(const std::string& settingsPath) {
  const std::optional<std::string> text = readRegularFile(settingsPath);
  if (!text) {
    return defaultFirstPersonUID;
  }
  constexpr std::string_view blanks = " \t\r";
  constexpr std::string_view key = "UID_MIN";
  std::optional<std::string_view> named;
  for (size_t start = 0; start < text->size();) {
    const size_t end = std::min(text->find('\n', start), text->size());
    std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    // The key must be followed by a blank, so "UID_MINIMUM" does not match. Each matching line
    // overwrites named, so the last one wins.
    if (!line.starts_with(key) || line.size() == key.size() || blanks.find(line[key.size()]) == std::string_view::npos) {
      continue;
    }
    line.remove_prefix(key.size());
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    // On an all-blank rest, find_last_not_of gives npos, and npos + 1 wraps to 0. The value
    // becomes empty and then fails the whole-number check.
    line = line.substr(0, line.find_last_not_of(blanks) + 1);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
      line = line.substr(1, line.size() - 2);
    }
    named = line;
  }
  if (!named) {
    return defaultFirstPersonUID;
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(named->data(), named->data() + named->size(), value);
  const bool whole = error == std::errc() && end == named->data() + named->size() && !named->empty();
  // A value that is not entirely digits, overflows 32 bits, or is zero falls back to the default.
  // "UID_MIN 500" gives 500; "UID_MIN 1000abc" gives the default.
  return whole && value >= 1 ? value : defaultFirstPersonUID;
}

bool isSystemUser(uint32_t uid, uint32_t firstPerson) {
  return uid == 0 || uid < firstPerson || (uid >= 61184 && uid <= 65519) || uid == 65534;
}

std::optional<AccountEntry> accountNamed(const std::string& name) {
  // Empty names give none, as do names holding a NUL, which c_str would cut short.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // Entries with many fields need more room: grow on ERANGE up to 1 MiB.
  for (size_t size = 4096; size <= (size_t{1} << 20); size *= 4) {
    // Buffers of 4 KiB, 16 KiB, 64 KiB, 256 KiB and 1 MiB are tried in turn; ERANGE at 1 MiB ends
    // the loop with none.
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
