#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The user database. Nothing here throws; safe from several threads.
class Accounts {
 public:
  Accounts() = default;
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;
  virtual ~Accounts() = default;

  // The account name of a user id, or none when there is no entry.
  virtual std::optional<std::string> userName(uint32_t uid) = 0;
  // Whether the platform reserves this user id for system accounts (no
  // name look-up needed).
  virtual bool isSystemUID(uint32_t uid) = 0;
};

// This machine's user database (one shared instance).
Accounts& machineAccounts();

// A login name's entry in the user database.
struct AccountEntry {
  uint32_t uid = 0;
  // Empty when the entry has none.
  std::string homeFolder;
};

// The user database's entry of a login name; none for an unknown or empty
// name. Never throws.
std::optional<AccountEntry> accountNamed(const std::string& name);

}  // namespace platform
