#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct sd_bus;

namespace platform {

// The descriptions ("Journal Service") a systemd manager holds for its units,
// asked over D-Bus once per unit and remembered. The user's own manager is
// reached on its private socket (<runtime folder>/systemd/private), the
// system's on the system bus. Without a manager, or for a unit it does not
// describe (its description is its name), there is none. A manager that
// cannot be reached is not tried again for a minute. Every call is bounded
// by a short timeout. Nothing here throws; safe from several threads.
class UnitDescriptions {
 public:
  // The manager at a direct address ("unix:path=…/systemd/private"), or,
  // without one, the system's manager on the system bus.
  explicit UnitDescriptions(std::optional<std::string> privateAddress);
  ~UnitDescriptions();
  UnitDescriptions(const UnitDescriptions&) = delete;
  UnitDescriptions& operator=(const UnitDescriptions&) = delete;

  // The user's own manager, from $XDG_RUNTIME_DIR; none without that folder.
  static std::optional<std::string> userManagerAddress();

  std::optional<std::string> description(const std::string& unit);

 private:
  sd_bus* connection();
  void disconnect();

  std::optional<std::string> address_;
  std::mutex mutex_;
  sd_bus* bus_ = nullptr;
  uint64_t retryAtNs_ = 0;
  std::unordered_map<std::string, std::optional<std::string>> known_;
};

}  // namespace platform
