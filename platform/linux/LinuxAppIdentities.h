#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/AppIdentities.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/UnitDescriptions.h"

namespace platform {

class CgroupCoalitions;

// Apps as the desktop knows them, first from the cgroup of the process's
// coalition (see cgroups::appNameOf): an app's unit names its desktop entry,
// which gives the app's localised name and, as its identifier, the desktop
// id; other units give their description, else their name. Then, for the
// user's own processes, the desktop entry that starts their executable, or
// for a shell or interpreter, the one that starts the script it runs.
// A coalition's answer is worked out once (its folder, whose inode is its
// id, is checked to be the same); the entries are read as DesktopEntries
// keeps them. Unit descriptions come from the user's own manager for units
// below its "user@<uid>.service", from the system's for the others; either
// may be absent (`userUnits`, `systemUnits` null).
class LinuxAppIdentities final : public AppIdentities {
 public:
  LinuxAppIdentities(CgroupCoalitions& coalitions, std::shared_ptr<DesktopEntries> entries,
                     std::shared_ptr<UnitDescriptions> userUnits, std::shared_ptr<UnitDescriptions> systemUnits);

  std::optional<AppIdentity> identity(std::optional<uint64_t> coalitionID,
                                      const std::optional<std::string>& executablePath,
                                      const std::vector<std::string>& commandLine, bool ownProcess) override;

 private:
  std::optional<AppIdentity> cgroupIdentity(const std::string& folder);

  CgroupCoalitions& coalitions_;
  std::shared_ptr<DesktopEntries> entries_;
  std::shared_ptr<UnitDescriptions> userUnits_;
  std::shared_ptr<UnitDescriptions> systemUnits_;
  std::mutex mutex_;
  struct Known {
    std::string folder;
    std::optional<AppIdentity> identity;
  };
  std::unordered_map<uint64_t, Known> known_;
};

}  // namespace platform
