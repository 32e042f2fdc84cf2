/*
 * Works out the user's home and configuration folders from the environment and the password
 * database. userHomeDirectory prefers $HOME and falls back to the real uid's entry, then trims
 * trailing slashes; homeFolder and configFolder build on it. homeFolderOfUser looks another login
 * name up through accountNamed. Throughout, a relative value counts as unset.
 */
#include "platform/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Accounts.h"

namespace platform {

namespace {

// The password database's home folder of the real uid, when absolute.
std::optional<std::string> accountHomeDirectory() {
  // A fixed, zeroed buffer: an entry that does not fit counts as no entry.
  std::vector<char> buffer(4096, 0);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found null when there is no entry, and fails when the entry does not
  // fit the buffer; a relative pw_dir is also refused.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> userHomeDirectory() {
  std::optional<std::string> home;
  if (const char* given = std::getenv("HOME"); given != nullptr && given[0] == '/') {
    home = given;
  } else {
    home = accountHomeDirectory();
  }
  // "/home/ann//" becomes "/home/ann", while "/" stays because of the size check.
  while (home && home->size() > 1 && home->back() == '/') {
    home->pop_back();
  }
  return home;
}

std::optional<std::string> homeFolderOfUser(const std::string& name) {
  std::optional<AccountEntry> account = accountNamed(name);
  if (account && account->homeFolder.starts_with('/')) {
    return std::move(account->homeFolder);
  }
  return std::nullopt;
}

std::string homeFolder() { return userHomeDirectory().value_or("/"); }

std::string configFolder() {
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  if (configured != nullptr && configured[0] == '/') {
    return configured;
  }
  const std::string home = homeFolder();
  // A home of "/" gives "/.config" rather than "//.config".
  return (home == "/" ? "" : home) + "/.config";
}

}  // namespace platform
