#pragma once

#include "platform/Accounts.h"

namespace platform {

// The user database through getpwuid_r. System accounts on Linux: uids
// below 1000 (the login minimum), the dynamic service users 61184 to 65519,
// and 65534 ("nobody").
class LinuxAccounts final : public Accounts {
 public:
  std::optional<std::string> userName(uint32_t uid) override;
  bool isSystemUID(uint32_t uid) override;
};

}  // namespace platform
