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

// This machine's user database (one shared instance), its system accounts
// told by the first uid of a person's account that loginDefsPath names.
Accounts& machineAccounts();

// Where the system's login settings name the first uid of a person's
// account (UID_MIN, the first uid useradd gives a person).
inline constexpr const char* loginDefsPath = "/etc/login.defs";
// That first uid where the settings name none.
inline constexpr uint32_t defaultFirstPersonUID = 1000;

// UID_MIN in the login settings file at settingsPath (its last line naming it,
// a decimal number of at least 1, possibly in double quotes), else
// defaultFirstPersonUID. Never throws.
uint32_t firstPersonUID(const std::string& settingsPath);

// Whether the platform reserves a uid for system accounts, given the first
// uid of a person's account (firstPerson): root and every uid below it, and on
// Linux systemd's dynamic service users 61184 to 65519 and 65534 ("nobody").
bool isSystemUser(uint32_t uid, uint32_t firstPerson);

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
