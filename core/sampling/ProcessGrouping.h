#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sampling/ProcessFacts.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SimulatorDevices.h"

// What a "launchd_sim" process told us: its start time and the simulator
// device UDID found among its open files.
struct LauncherDevice {
  uint64_t startTime = 0;
  std::optional<std::string> udid;

  friend bool operator==(const LauncherDevice&, const LauncherDevice&) = default;
};

// The grouping state a process sampler keeps between samples.
struct GroupingState {
  // The group given to each coalition at the last regroup.
  std::unordered_map<uint64_t, ProcessGroup> coalitionGroups;
  // Coalitions that belong to a simulator device, with the device.
  std::unordered_map<uint64_t, SimulatorDevice> simulators;
  // Per "launchd_sim" pid.
  std::unordered_map<int32_t, LauncherDevice> launcherDevices;
  // The user's device sets, the device.plist cache and the model names.
  SimulatorDevices::Lookup deviceLookup;
};

// The rules that map every process to its app group. Nothing here throws;
// failures give an absent or empty result.
namespace ProcessGrouping {

// Lists the paths a process has open, in descriptor order.
using OpenFilePathsFunction = std::function<std::vector<std::string>(int32_t pid)>;

// This machine's open file paths of a pid, as UTF-8 (invalid sequences
// replaced by U+FFFD).
std::vector<std::string> openFilePaths(int32_t pid);

// Whether a process runs no named program: its name or executable is an
// anonymous memory file ("memfd:…"), or its executable path is empty.
bool isAnonymous(std::string_view name, const std::optional<std::string>& executablePath);

// Whether a process runs from an anonymous memory file: its short name or
// its executable (the kernel shows "/memfd:<name>") is one. Such a
// process's short name is the memory file's on newer kernels, and the
// descriptor's number ("3") where it was started by descriptor on older ones.
bool runsFromMemoryFile(std::string_view name, const std::optional<std::string>& executablePath);

// Whether a process run from a memory file is caught in its exec: the
// kernel shows the new executable (and may show the file's name as the
// short name) before it puts the new program's command line in place, and
// the command line reads empty until then. Only a readable executable tells
// this from a process that has ended.
bool caughtInExec(std::string_view name, const std::optional<std::string>& executablePath,
                  const std::vector<std::string>& commandLine);

// The name a process run from a memory file is shown by: the file name of
// its command line's program (argv[0]), else its short name where that is
// neither a memory file's name nor a descriptor's number; none when neither
// names a program. Never the memory file's name.
std::optional<std::string> memoryFileProcessName(std::string_view shortName,
                                                 const std::vector<std::string>& commandLine);

// The group of every process, by pid. `coalitionGroups` is read, then
// replaced by the groups of the coalitions that still have a process: a
// coalition keeps its first group for its whole life, except a simulator
// device's coalition, which follows the device, and one that follows its
// leader (a process tree), which is named after its leader as it is now (the
// program its root runs since an exec, or the oldest member left once the
// root ended). A coalition is named after its leader, the oldest of its
// processes that is not anonymous; one with only anonymous processes takes
// its leader's parent's group.
//
// `collectorPid`, where given, is the collector's own process. Where it
// leads its coalition, that coalition alone is the collector's group: a
// process tree is then named after the collector's process name, whatever
// app its executable belongs to, and a cgroup (its service's) keeps its
// group. Any other coalition whose leader calls itself by the collector's
// name is named apartFromCollector() of the collector's name, and any other
// whose group is the collector's is named apartFromCollector() of it. Others
// keep their names: an app the collector's executable belongs to, another
// terminal tab like the one whose coalition the collector joined.
std::unordered_map<int32_t, ProcessGroup> groups(const std::vector<ProcessFacts>& facts,
                                                 std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups,
                                                 const std::unordered_map<uint64_t, SimulatorDevice>& simulators,
                                                 std::optional<int32_t> collectorPid = std::nullopt);

// The group of processes named like the collector that are not its own:
// "<name> (other process)", of the same owner, without bundle id or device.
ProcessGroup apartFromCollector(const ProcessGroup& named);

// The group of one process: its coalition's group, else its responsible
// process's, else its own app's where it has one, else the app of its
// nearest ancestor that has one (a program an app's script started), else
// its topmost ancestor's (or its own).
ProcessGroup group(const ProcessFacts& facts, const std::unordered_map<int32_t, ProcessFacts>& byPID,
                   const std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups);

// Which coalitions belong to which simulator device. Reads and replaces
// `state.launcherDevices` and updates the caches of `state.deviceLookup`.
std::unordered_map<uint64_t, SimulatorDevice> simulatorCoalitions(
    const std::vector<ProcessFacts>& facts, GroupingState& state,
    const OpenFilePathsFunction& openFiles = openFilePaths);

// Looks the devices of `state.simulators` up again; true when any device's
// name, model or runtime changed.
bool refreshSimulatorDevices(GroupingState& state);

// The single unassigned coalition gets the single booted device not yet
// assigned; any other case matches nothing.
std::unordered_map<uint64_t, std::string> matchBootedDevices(const std::unordered_set<uint64_t>& unassigned,
                                                             const std::unordered_set<std::string>& assigned,
                                                             const std::vector<std::string>& booted);

// The app bundle folder an executable belongs to: the outermost ".app" piece,
// or an app kept in an "Applications" folder inside it.
std::optional<std::string> bundlePath(std::string_view executablePath);

// Whether an app bundle lies where only installed apps live, so its
// identifier can be trusted.
bool isTrustedBundleLocation(std::string_view path, const std::optional<std::string>& home);

// "CFBundleIdentifier" of the bundle's Info.plist ("Contents/Info.plist",
// else "Info.plist"); none when absent or empty.
std::optional<std::string> identifier(const std::string& bundlePath);

// The name the file manager shows for the bundle, without ".app"; the folder
// name when that is blank.
std::string displayName(const std::string& bundlePath);

// The last non-empty piece of the path, without ".app".
std::string folderName(std::string_view bundlePath);

}  // namespace ProcessGrouping
