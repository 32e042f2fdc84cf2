/*
 * Maps a process to an app name and, if known, a desktop id. identity first tries the process's
 * coalition. If the coalition's folder matches a cached entry, that answer is reused; otherwise
 * cgroupIdentity works one out from desktop ids, unit descriptions or the unit's display name, and
 * the result is cached, a none included. Failing that, for the caller's own processes, it matches
 * the executable, or a program named on the command line, against desktop entries. A mutex guards
 * only the cache; cgroupIdentity runs outside it.
 */
#include "platform/linux/LinuxAppIdentities.h"

#include <unistd.h>

#include "platform/linux/CgroupAppName.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/ProcessCensus.h"

namespace platform {

namespace {

// Coalitions are remembered up to this many; then the memory starts again.
constexpr size_t knownLimit = 4096;

class NoAppIdentities final : public AppIdentities {
 public:
  // Every call gives none, whatever the process.
  std::optional<AppIdentity> identity(std::optional<uint64_t>, const std::optional<std::string>&,
                                      const std::vector<std::string>&, bool) override {
    return std::nullopt;
  }
};

}  // namespace

LinuxAppIdentities::LinuxAppIdentities(CgroupCoalitions& coalitions, std::shared_ptr<DesktopEntries> entries,
                                       std::shared_ptr<UnitDescriptions> userUnits,
                                       std::shared_ptr<UnitDescriptions> systemUnits)
    : coalitions_(coalitions),
      entries_(std::move(entries)),
      userUnits_(std::move(userUnits)),
      systemUnits_(std::move(systemUnits)) {}

std::optional<AppIdentity> LinuxAppIdentities::cgroupIdentity(const std::string& folder) {
  const cgroups::AppName name = cgroups::appNameOf(folder);
  // Desktop ids are tried in order; the first with an entry wins, and its name is paired with that
  // id.
  for (const auto& id : name.desktopIDs) {
    if (const auto entry = entries_->find(id)) {
      return AppIdentity{entry->name, id};
    }
  }
  if (!name.unit) {
    return std::nullopt;
  }
  // Another user's manager is not asked: its units keep their names.
  const bool ownManager = folder.find("/user@" + std::to_string(::getuid()) + ".service/") != std::string::npos;
  // System units always go to the system manager. A null manager skips the description step.
  UnitDescriptions* manager = name.userUnit ? (ownManager ? userUnits_.get() : nullptr) : systemUnits_.get();
  if (manager != nullptr) {
    if (auto description = manager->description(*name.unit)) {
      return AppIdentity{std::move(*description), std::nullopt};
    }
  }
  std::string shown = cgroups::unitDisplayName(*name.unit);
  if (shown.empty()) {
    return std::nullopt;
  }
  return AppIdentity{std::move(shown), std::nullopt};
}

std::optional<AppIdentity> LinuxAppIdentities::identity(std::optional<uint64_t> coalitionID,
                                                        const std::optional<std::string>& executablePath,
                                                        const std::vector<std::string>& commandLine,
                                                        bool ownProcess) {
  // Ids with ProcessCensus::treeBit set skip the cgroup lookup and go straight to the executable
  // checks.
  if (coalitionID && !(*coalitionID & ProcessCensus::treeBit)) {
    if (const auto folder = coalitions_.folderOf(*coalitionID)) {
      std::optional<AppIdentity> found;
      bool cached = false;
      {
        std::lock_guard lock(mutex_);
        // A hit also needs the same folder. An id seen again with a different folder is worked out
        // afresh.
        if (const auto known = known_.find(*coalitionID); known != known_.end() && known->second.folder == *folder) {
          found = known->second.identity;
          cached = true;
        }
      }
      if (!cached) {
        // This runs without the lock, so two threads may work out the same id; the later
        // insert_or_assign replaces the earlier.
        found = cgroupIdentity(*folder);
        std::lock_guard lock(mutex_);
        // Once 4096 ids are known, the whole cache is dropped rather than trimmed one entry at a
        // time.
        if (known_.size() >= knownLimit) known_.clear();
        known_.insert_or_assign(*coalitionID, Known{*folder, found});
      }
      // A cached none does not return here; it falls through to the executable checks.
      if (found) {
        return found;
      }
    }
  }
  if (ownProcess && executablePath) {
    if (const auto entry = entries_->forExecutable(*executablePath)) {
      return AppIdentity{entry->name, entry->id};
    }
    // A script an entry starts ("Exec=/opt/app/load.sh") runs as its
    // interpreter with the script on its command line.
    if (runsNamedProgram(*executablePath)) {
      // If namedProgram finds a program in the command line, it is matched against entries the
      // same way as the executable.
      if (const auto program = namedProgram(commandLine)) {
        if (const auto entry = entries_->forExecutable(*program)) {
          return AppIdentity{entry->name, entry->id};
        }
      }
    }
  }
  return std::nullopt;
}

AppIdentities& machineAppIdentities() {
  // Built once. User unit descriptions exist only when a user manager address is known; the system
  // ones, opened with no address, always do.
  static LinuxAppIdentities identities(
      machineCgroupCoalitions(),
      std::make_shared<DesktopEntries>(appDataFolders(), languagesFromEnvironment()),
      UnitDescriptions::userManagerAddress()
          ? std::make_shared<UnitDescriptions>(UnitDescriptions::userManagerAddress())
          : nullptr,
      std::make_shared<UnitDescriptions>(std::nullopt));
  return identities;
}

AppIdentities& noAppIdentities() {
  static NoAppIdentities identities;
  return identities;
}

}  // namespace platform
