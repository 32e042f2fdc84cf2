#pragma once

#include "platform/Accounts.h"

namespace platform {

// The user database through getpwuid_r. System accounts on Linux
// (isSystemUser): uids below the first uid of a person's account (1000 by
// default), the dynamic service users 61184 to 65519, and 65534 ("nobody").
class LinuxAccounts final : public Accounts {
 public:
  explicit LinuxAccounts(uint32_t firstPerson = defaultFirstPersonUID) : firstPersonUID_(firstPerson) {}

  std::optional<std::string> userName(uint32_t uid) override;
  bool isSystemUID(uint32_t uid) override;

 private:
  const uint32_t firstPersonUID_;
};

}  // namespace platform
