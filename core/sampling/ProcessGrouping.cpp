/*
 * Assigns each sampled process to a ProcessGroup, chiefly through its coalition. groups() picks a
 * leader for each coalition and names the coalition from a simulator device, from the group it had
 * before, or from its leader's facts. Coalitions led by anonymous processes take their parent's
 * group. It then keeps the collector's group apart and resolves every process with group(), which
 * falls back to the responsible process and then the parent chain. simulatorCoalitions() supplies
 * the device map beforehand and caches launcher devices in GroupingState across samples.
 * coalitionGroups is read and replaced on each call, which carries group names from one sample to
 * the next.
 */
#include "core/sampling/ProcessGrouping.h"

#include <map>

#include "base/UnicodeText.h"
#include "platform/FileMetadata.h"
#include "platform/OpenFiles.h"
#include "platform/PropertyList.h"

namespace ProcessGrouping {

namespace {

constexpr std::string_view bundleSuffix = ".app";
constexpr std::string_view launcherName = "launchd_sim";

using PropertyListValue = platform::PropertyList;

bool isBundlePiece(std::string_view piece) {
  // ".app" alone is not a bundle.
  return UnicodeText::hasSuffixByCharacters(bundleSuffix, piece) &&
         UnicodeText::characterCount(piece) > UnicodeText::characterCount(bundleSuffix);
}

// Suffix test by characters: "Foo.app" gives "Foo", and a name without the suffix is returned
// unchanged.
std::string_view withoutBundleSuffix(std::string_view name) {
  if (UnicodeText::hasSuffixByCharacters(bundleSuffix, name)) {
    return UnicodeText::droppingLastCharacters(name, UnicodeText::characterCount(bundleSuffix));
  }
  return name;
}

// The group of a process's coalition, when it has one.
const ProcessGroup* coalitionGroup(const ProcessFacts& facts,
                                   const std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups) {
  if (!facts.coalitionID) {
    return nullptr;
  }
  const auto found = coalitionGroups.find(*facts.coalitionID);
  return found == coalitionGroups.end() ? nullptr : &found->second;
}

// Whether `a` leads its coalition rather than `b`: a named process before an
// anonymous one, then the older process, and on equal start times the
// smaller pid.
bool leadsBefore(const ProcessFacts& a, const ProcessFacts& b) {
  if (a.anonymous != b.anonymous) {
    return !a.anonymous;
  }
  if (a.startTime != b.startTime) {
    return a.startTime < b.startTime;
  }
  return a.pid < b.pid;
}

// Names the collector's own tree as the collector and keeps every other
// coalition out of the collector's group (see groups()).
void keepCollectorGroupApart(const ProcessFacts& collector,
                             const std::unordered_map<uint64_t, const ProcessFacts*>& leaders,
                             std::unordered_map<uint64_t, ProcessGroup>& groups) {
  const ProcessGroup asCollector(collector.name, std::nullopt, GroupOwner::user, std::nullopt);
  // The collector's coalition is its own where it leads it: its tree, or
  // its service's cgroup; not a terminal tab's scope it was started in,
  // whose shell leads it.
  std::optional<ProcessGroup> own;
  // own is set only when the collector is the chosen leader of its coalition; a coalition it
  // merely belongs to is left alone.
  if (const auto leader = collector.coalitionID ? leaders.find(*collector.coalitionID) : leaders.end();
      leader != leaders.end() && leader->second->pid == collector.pid) {
    ProcessGroup& group = groups.at(leader->first);
    // Only a coalition that follows its leader is renamed to the collector; otherwise it keeps its
    // group, and own copies the group either way.
    if (collector.coalitionFollowsLeader) {
      group = asCollector;
    }
    own = group;
  }
  // Every other coalition whose leader has the collector's name becomes "<name> (other process)",
  // and any other coalition whose group equals the collector's own is renamed the same way, so no
  // other coalition shares the collector's identity.
  for (auto& [coalition, group] : groups) {
    if (coalition == collector.coalitionID) {
      continue;
    }
    if (const auto leader = leaders.find(coalition); leader != leaders.end() && leader->second->name == collector.name) {
      group = apartFromCollector(asCollector);
    } else if (own && group == *own) {
      group = apartFromCollector(group);
    }
  }
}
}  // namespace

// Dropping the bundle id and device leaves the group identified by its name alone: "Foo" becomes
// "Foo (other process)" with the same owner.
ProcessGroup apartFromCollector(const ProcessGroup& named) {
  return ProcessGroup(named.name + " (other process)", std::nullopt, named.owner, std::nullopt);
}

// Matches a short name starting with "memfd:" or a path starting with "/memfd:", e.g. name
// "memfd:x" or path "/memfd:x".
bool runsFromMemoryFile(std::string_view name, const std::optional<std::string>& executablePath) {
  constexpr std::string_view memoryFile = "memfd:";
  if (name.substr(0, memoryFile.size()) == memoryFile) {
    return true;
  }
  // The kernel shows a memory file's path as "/memfd:<name>".
  return executablePath && std::string_view(*executablePath).substr(0, memoryFile.size() + 1) == "/memfd:";
}

bool isAnonymous(std::string_view name, const std::optional<std::string>& executablePath) {
  // A path that is present but empty also counts; an absent path alone does not.
  return runsFromMemoryFile(name, executablePath) || (executablePath && executablePath->empty());
}

bool caughtInExec(std::string_view name, const std::optional<std::string>& executablePath,
                  const std::vector<std::string>& commandLine) {
  // True only when a path was read, the command line is empty, and the process runs from a memory
  // file.
  return executablePath && commandLine.empty() && runsFromMemoryFile(name, executablePath);
}

// Uses the file name of the first argument without a leading dash, else the short name; a
// candidate is rejected when it is empty, is itself a memfd: name, or is all digits. Example:
// ["/usr/bin/python3"] gives "python3", while an empty command line with short name "1234" gives
// none.
std::optional<std::string> memoryFileProcessName(std::string_view shortName,
                                                 const std::vector<std::string>& commandLine) {
  const auto names = [](std::string_view name) {
    return !name.empty() && !runsFromMemoryFile(name, std::nullopt) &&
           name.find_first_not_of("0123456789") != std::string_view::npos;
  };
  if (!commandLine.empty()) {
    std::string_view program = commandLine.front();
    // A path's file name; "-bash" as a login shell shows it is "bash".
    program = program.substr(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1);
    if (program.starts_with('-')) program.remove_prefix(1);
    if (names(program)) {
      return std::string(program);
    }
  }
  if (names(shortName)) {
    return std::string(shortName);
  }
  return std::nullopt;
}

std::vector<std::string> openFilePaths(int32_t pid) {
  std::vector<std::string> paths = platform::openFilePaths(pid);
  // Each platform path is repaired in place so that invalid UTF-8 never reaches later text
  // handling.
  for (auto& path : paths) {
    path = UnicodeText::replacingInvalidUtf8(path);
  }
  return paths;
}

std::unordered_map<int32_t, ProcessGroup> groups(const std::vector<ProcessFacts>& facts,
                                                 std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups,
                                                 const std::unordered_map<uint64_t, SimulatorDevice>& simulators,
                                                 std::optional<int32_t> collectorPid) {
  std::unordered_map<int32_t, ProcessFacts> byPID;
  byPID.reserve(facts.size());
  std::unordered_map<uint64_t, const ProcessFacts*> leaders;
  for (const auto& entry : facts) {
    // A repeated pid keeps its last entry. leaders points into facts, so facts must stay unchanged
    // during the call; the leader is the best entry by leadsBefore, e.g. a named process started
    // at 100 leads over an anonymous one started at 50.
    byPID.insert_or_assign(entry.pid, entry);
    if (entry.coalitionID) {
      auto [leader, inserted] = leaders.try_emplace(*entry.coalitionID, &entry);
      if (!inserted && leadsBefore(entry, *leader->second)) {
        leader->second = &entry;
      }
    }
  }

  std::unordered_map<uint64_t, ProcessGroup> newGroups;
  newGroups.reserve(leaders.size());
  std::vector<std::pair<uint64_t, const ProcessFacts*>> anonymous;
  for (const auto& [coalition, leader] : leaders) {
    // Precedence: a simulator device first; then the earlier group unless the coalition follows
    // its leader; then deferral for an anonymous leader; else the leader's own group.
    if (const auto device = simulators.find(coalition); device != simulators.end()) {
      newGroups.emplace(coalition, ProcessGroup::forDevice(device->second));
    } else if (const auto earlier = coalitionGroups.find(coalition);
               earlier != coalitionGroups.end() && !leader->coalitionFollowsLeader) {
      newGroups.emplace(coalition, earlier->second);
    } else if (leader->anonymous) {
      anonymous.emplace_back(coalition, leader);
    } else {
      newGroups.emplace(coalition, ProcessGroup::forFacts(*leader));
    }
  }
  // Coalitions of anonymous processes only, with their parents' groups once
  // the named coalitions have theirs.
  for (const auto& [coalition, leader] : anonymous) {
    // A leader whose parent pid is below 1, is not sampled, or is its own pid gets its own facts'
    // group.
    const auto parent = leader->parentPid >= 1 ? byPID.find(leader->parentPid) : byPID.end();
    if (parent == byPID.end() || parent->second.pid == leader->pid) {
      newGroups.emplace(coalition, ProcessGroup::forFacts(*leader));
    } else if (const ProcessGroup* theirs = coalitionGroup(parent->second, newGroups)) {
      newGroups.emplace(coalition, *theirs);
    } else {
      // Otherwise the parent is resolved by group(), through its responsible process or its
      // ancestors.
      newGroups.emplace(coalition, group(parent->second, byPID, newGroups));
    }
  }
  // The collector step runs after every coalition has a group and before the groups are stored.
  if (collectorPid) {
    if (const auto collector = byPID.find(*collectorPid); collector != byPID.end()) {
      keepCollectorGroupApart(collector->second, leaders, newGroups);
    }
  }
  // Coalitions not seen in this sample are dropped from coalitionGroups.
  coalitionGroups = std::move(newGroups);

  std::unordered_map<int32_t, ProcessGroup> result;
  result.reserve(byPID.size());
  for (const auto& entry : facts) {
    // A pid repeated in facts ends with the group of its last entry.
    result.insert_or_assign(entry.pid, group(entry, byPID, coalitionGroups));
  }
  return result;
}

// Resolution order: the process's own coalition group; then its responsible process (that
// process's coalition group, else its own facts); then a walk up the parents that stops at the
// first ancestor with a coalition group. An app found on the way, the process's own first, wins
// over that group. If no coalition is found, the nearest app wins, else the topmost ancestor
// reached, else the process itself.
ProcessGroup group(const ProcessFacts& facts, const std::unordered_map<int32_t, ProcessFacts>& byPID,
                   const std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups) {
  if (const ProcessGroup* own = coalitionGroup(facts, coalitionGroups)) {
    return *own;
  }
  // A responsible pid equal to the process's own is ignored, and one missing from byPID falls
  // through to the parent walk.
  if (facts.responsiblePid && *facts.responsiblePid != facts.pid) {
    if (const auto responsible = byPID.find(*facts.responsiblePid); responsible != byPID.end()) {
      if (const ProcessGroup* theirs = coalitionGroup(responsible->second, coalitionGroups)) {
        return *theirs;
      }
      return ProcessGroup::forFacts(responsible->second);
    }
  }
  // visited starts with the process itself, so a chain that leads back to it stops there.
  std::unordered_set<int32_t> visited{facts.pid};
  const ProcessFacts* current = &facts;
  const ProcessFacts* topmost = nullptr;
  // The nearest of the process and its ancestors that is an app's.
  const ProcessFacts* nearestApp = facts.app ? &facts : nullptr;
  // Parent pids 0 and 1 end the walk; a repeated pid is a cycle and ends it too.
  while (current->parentPid >= 2) {
    const auto parent = byPID.find(current->parentPid);
    if (parent == byPID.end() || !visited.insert(parent->second.pid).second) {
      break;
    }
    if (const ProcessGroup* theirs = coalitionGroup(parent->second, coalitionGroups)) {
      return nearestApp != nullptr ? ProcessGroup::forFacts(*nearestApp) : *theirs;
    }
    topmost = &parent->second;
    if (nearestApp == nullptr && topmost->app) {
      nearestApp = topmost;
    }
    current = topmost;
  }
  if (nearestApp != nullptr) {
    return ProcessGroup::forFacts(*nearestApp);
  }
  // Example: process 30 with parent 20, whose parent is 10, whose parent is 1, with no coalitions
  // or apps, resolves to the group of 10, the topmost process reached.
  return ProcessGroup::forFacts(topmost != nullptr ? *topmost : facts);
}

// A coalition is marked as a simulator's when a member has a device id in its path or is named
// launchd_sim. Device ids come first from member paths, then from each launcher's open files, and,
// for coalitions still without one, from pairing with the single unclaimed booted device.
std::unordered_map<uint64_t, SimulatorDevice> simulatorCoalitions(const std::vector<ProcessFacts>& facts,
                                                                  GroupingState& state,
                                                                  const OpenFilePathsFunction& openFiles) {
  std::unordered_set<uint64_t> marked;
  std::unordered_map<uint64_t, std::string> recorded;
  std::map<uint64_t, const ProcessFacts*> launchers;
  for (const auto& entry : facts) {
    if (!entry.coalitionID) {
      continue;
    }
    const uint64_t coalition = *entry.coalitionID;
    if (entry.simulatorDeviceID) {
      marked.insert(coalition);
      // try_emplace keeps the first device id seen in a coalition.
      recorded.try_emplace(coalition, *entry.simulatorDeviceID);
    }
    if (entry.name == launcherName) {
      marked.insert(coalition);
      // When a coalition has several launchers, the one that comes last in facts is kept.
      launchers[coalition] = &entry;
    }
  }
  if (marked.empty()) {
    // With no marked coalition, the launcher cache is cleared as well.
    state.launcherDevices.clear();
    return {};
  }

  // A launcher's open files are listed once per process instance.
  std::unordered_set<int32_t> liveLaunchers;
  for (const auto& [coalition, launcher] : launchers) {
    liveLaunchers.insert(launcher->pid);
    std::optional<std::string> udid;
    const auto known = state.launcherDevices.find(launcher->pid);
    // The cache is keyed by pid and checked against start time, so a reused pid with a different
    // start time has its files read again.
    if (known != state.launcherDevices.end() && known->second.startTime == launcher->startTime) {
      udid = known->second.udid;
    } else {
      for (const auto& path : openFiles(launcher->pid)) {
        if ((udid = SimulatorDevices::udid(path))) {
          break;
        }
      }
      // A failed search is cached too, with udid absent, so that launcher's files are not searched
      // again while it lives.
      state.launcherDevices.insert_or_assign(launcher->pid, LauncherDevice{launcher->startTime, udid});
    }
    if (udid) {
      recorded.try_emplace(coalition, *udid);
    }
  }
  // Cache entries for launchers not seen in this sample are dropped.
  std::erase_if(state.launcherDevices, [&](const auto& entry) { return !liveLaunchers.contains(entry.first); });

  std::unordered_set<uint64_t> unassigned;
  for (const uint64_t coalition : marked) {
    if (!recorded.contains(coalition)) {
      unassigned.insert(coalition);
    }
  }
  // Booted devices are queried only when some marked coalition still lacks a device id.
  if (!unassigned.empty()) {
    std::unordered_set<std::string> assigned;
    for (const auto& [coalition, udid] : recorded) {
      assigned.insert(udid);
    }
    std::vector<std::string> booted;
    for (const auto& device : state.deviceLookup.bootedDevices()) {
      booted.push_back(device.udid);
    }
    // emplace never overrides an id that was already recorded.
    for (auto& [coalition, udid] : matchBootedDevices(unassigned, assigned, booted)) {
      recorded.emplace(coalition, std::move(udid));
    }
  }

  std::unordered_map<uint64_t, SimulatorDevice> result;
  result.reserve(marked.size());
  for (const uint64_t coalition : marked) {
    const auto udid = recorded.find(coalition);
    // A device that cannot be identified still gets one (with an empty
    // UDID), so its processes form one group.
    result.emplace(coalition, udid == recorded.end() ? SimulatorDevice() : state.deviceLookup.device(udid->second));
  }
  return result;
}

// Re-reads each stored device by udid and replaces it when its name, model or runtime differ,
// skipping devices with an empty udid; returns whether any device changed.
bool refreshSimulatorDevices(GroupingState& state) {
  bool changed = false;
  for (auto& [coalition, stored] : state.simulators) {
    if (stored.udid.empty()) {
      continue;
    }
    SimulatorDevice current = state.deviceLookup.device(stored.udid);
    if (current.name != stored.name || current.model != stored.model || current.runtime != stored.runtime) {
      stored = std::move(current);
      changed = true;
    }
  }
  return changed;
}

// Pairs only the unambiguous case: exactly one unassigned coalition and exactly one booted device
// not yet assigned. Booted udids are upper-cased before the check, so assigned ids match only in
// upper case. Example: unassigned {7}, assigned {"A"} and booted ["a","b"] give {7:"B"}; two
// unassigned coalitions give nothing.
std::unordered_map<uint64_t, std::string> matchBootedDevices(const std::unordered_set<uint64_t>& unassigned,
                                                             const std::unordered_set<std::string>& assigned,
                                                             const std::vector<std::string>& booted) {
  std::vector<std::string> remaining;
  for (const auto& udid : booted) {
    std::string upper = UnicodeText::upperCased(udid);
    if (!assigned.contains(upper)) {
      remaining.push_back(std::move(upper));
    }
  }
  if (unassigned.size() == 1 && remaining.size() == 1) {
    return {{*unassigned.begin(), std::move(remaining.front())}};
  }
  return {};
}

// Keeps the first bundle piece and moves to a later one only when an "Applications" piece lies
// between them. Example: "/Applications/Foo.app/Contents/Helpers/Bar.app/Bar" gives
// "/Applications/Foo.app", while "/X.app/Contents/Applications/Y.app/Y" gives
// "/X.app/Contents/Applications/Y.app".
std::optional<std::string> bundlePath(std::string_view executablePath) {
  const auto pieces = UnicodeText::splitByCharacter(executablePath, "/");
  std::optional<size_t> candidate;
  // The last piece is the executable's own file name.
  for (size_t index = 0; index + 1 < pieces.size(); ++index) {
    if (!isBundlePiece(pieces[index])) {
      continue;
    }
    if (!candidate) {
      candidate = index;
      continue;
    }
    // Helpers nested in an app belong to it; an app kept in an
    // "Applications" folder inside another app is an app of its own.
    for (size_t between = *candidate + 1; between < index; ++between) {
      if (UnicodeText::canonicallyEqual(pieces[between], "Applications")) {
        candidate = index;
        break;
      }
    }
  }
  if (!candidate) {
    return std::nullopt;
  }
  const std::string_view last = pieces[*candidate];
  // The result is cut from executablePath at the end of the chosen piece, which requires the
  // pieces to be views into executablePath.
  return std::string(executablePath.substr(0, static_cast<size_t>(last.data() - executablePath.data()) + last.size()));
}

// Accepts only absolute paths without "." or ".." pieces that lie under /Applications/, /System/
// or /Library/, or under the home folder's Applications, Library/Developer, Library/Application
// Support or Library/Caches.
bool isTrustedBundleLocation(std::string_view path, const std::optional<std::string>& home) {
  using UnicodeText::hasPrefixByCharacters;
  if (!hasPrefixByCharacters("/", path)) {
    return false;
  }
  for (const auto piece : UnicodeText::splitByCharacter(path, "/")) {
    if (UnicodeText::canonicallyEqual(piece, ".") || UnicodeText::canonicallyEqual(piece, "..")) {
      return false;
    }
  }
  // Under /System/Volumes/ only the Preboot cryptexes folder counts; this check comes before the
  // general /System/ prefix, which would otherwise match.
  if (hasPrefixByCharacters("/System/Volumes/", path)) {
    return hasPrefixByCharacters("/System/Volumes/Preboot/Cryptexes/", path);
  }
  for (const std::string_view location : {"/Applications/", "/System/", "/Library/"}) {
    if (hasPrefixByCharacters(location, path)) {
      return true;
    }
  }
  // A home that is missing, relative or just "/" allows no home locations.
  if (!home || !hasPrefixByCharacters("/", *home) || UnicodeText::characterCount(*home) < 2) {
    return false;
  }
  std::string prefix = *home;
  // Example: home "/home/u" becomes "/home/u/", so "/home/uv/Applications/…" does not match.
  if (!UnicodeText::hasSuffixByCharacters("/", prefix)) {
    prefix += '/';
  }
  for (const std::string_view location :
       {"Applications/", "Library/Developer/", "Library/Application Support/", "Library/Caches/"}) {
    if (hasPrefixByCharacters(prefix + std::string(location), path)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> identifier(const std::string& bundlePath) {
  // Tries Contents/Info.plist and then a top-level Info.plist; an unreadable file or a
  // non-dictionary moves on to the next name.
  for (const char* name : {"/Contents/Info.plist", "/Info.plist"}) {
    const auto plist = platform::readPropertyListFile(bundlePath + name);
    if (!plist || !plist->isDictionary()) {
      continue;
    }
    // The first dictionary decides; the second file is not consulted.
    const PropertyListValue* value = plist->find("CFBundleIdentifier");
    if (value == nullptr || value->kind != PropertyListValue::Kind::text || value->text.empty()) {
      return std::nullopt;
    }
    return value->text;
  }
  return std::nullopt;
}

std::string displayName(const std::string& bundlePath) {
  // Takes the file system's display name without its ".app" suffix; a name that is blank after
  // trimming falls back to folderName.
  const std::string shown = platform::fileDisplayName(bundlePath);
  const std::string_view name = withoutBundleSuffix(shown);
  if (UnicodeText::trimmingBlanks(name).empty()) {
    return folderName(bundlePath);
  }
  return std::string(name);
}

// Takes the last non-empty path piece without ".app": "/A/Foo.app/" gives "Foo". A path with no
// non-empty piece is used whole, e.g. "/" stays "/".
std::string folderName(std::string_view bundlePath) {
  std::string_view last = bundlePath;
  const auto pieces = UnicodeText::splitByCharacter(bundlePath, "/");
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!it->empty()) {
      last = *it;
      break;
    }
  }
  return std::string(withoutBundleSuffix(last));
}

}  // namespace ProcessGrouping
