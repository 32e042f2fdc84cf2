#include "ui/foundations/text/SystemServiceNames.h"

#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "ui/foundations/text/SymbolNames.h"
#include "base/SystemWords.h"

namespace SystemServiceNames {

namespace {

constexpr int64_t nameLimit = 256;

std::string safeName(std::string_view name) { return DisplayText::name(name, nameLimit); }

template <typename Map>
auto lookUp(const Map& map, std::string_view key) -> std::optional<typename Map::mapped_type> {
  const auto found = map.find(key);
  if (found == map.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace

const Table& readableNames() {
  static const Table table{
      {"WindowServer", "Screen drawing"},
      {"kernel_task", "System kernel"},
      {"launchd", "System kernel"},
      {"mds", "Spotlight"},
      {"mds_stores", "Spotlight indexing"},
      {"mdworker", "Spotlight indexing"},
      {"mdworker_shared", "Spotlight indexing"},
      {"corespotlightd", "Spotlight"},
      {"coreaudiod", "Audio"},
      {"audiomxd", "Audio"},
      {"bluetoothd", "Bluetooth"},
      {"backupd", "Time Machine"},
      {"softwareupdated", "Software Update"},
      {"logd", "System log"},
      {"powerd", "Power management"},
      {"locationd", "Location"},
      {"airportd", "Wi-Fi"},
      {"wifid", "Wi-Fi"},
      {"mDNSResponder", "Network names"},
      {"syspolicyd", "Security checks"},
      {"XprotectService", "XProtect"},
      {"trustd", "Certificate checks"},
      {"opendirectoryd", "Accounts"},
      {"fseventsd", "File events"},
      {"apfsd", "Disk"},
      {"diskarbitrationd", "Disk"},
      {"coreduetd", "Usage patterns"},
      {"symptomsd", "Network diagnostics"},
      {"thermalmonitord", "Thermal management"},
      {"sandboxd", "Sandbox"},
      {"configd", "Network configuration"},
      {"Other users", "Other users"},
  };
  return table;
}

const Table& explanations() {
  static const Table table{
      {"WindowServer",
       "Draws everything on every display: windows, animations, video. It works harder with more displays, "
       "transparency and motion."},
      {"kernel_task",
       "The core of " SYSTEM_WORD_THE_SYSTEM ": drivers, disk and network work. When the " SYSTEM_WORD_COMPUTER
       " runs hot, it also holds the CPU on purpose "
       "to cool it down."},
      {"launchd",
       "The core of " SYSTEM_WORD_THE_SYSTEM " together with the kernel: it starts and watches every other process."},
      {"mds", "Spotlight's coordinator: it decides what to index after files change."},
      {"mds_stores", "Spotlight's index. It is busy after many files change: builds, downloads, a new disk."},
      {"mdworker", "Reads files for Spotlight's index."},
      {"mdworker_shared", "Reads files for Spotlight's index."},
      {"coreaudiod", "Plays and records all sound. It stays busy while any app holds the audio device open."},
      {"bluetoothd", "Keeps Bluetooth devices connected."},
      {"backupd", "Time Machine's backups."},
      {"softwareupdated", "Checks for and downloads updates of " SYSTEM_WORD_THE_SYSTEM "."},
      {"logd", "Collects every app's log messages; a chatty app makes it busy."},
      {"powerd", "Decides when the " SYSTEM_WORD_COMPUTER " and its displays may sleep."},
      {"locationd", "Answers apps' location requests."},
      {"syspolicyd", "Checks apps and downloads before they run."},
      {"XprotectService", "Apple's malware scanner."},
      {"trustd", "Checks certificates for apps and websites."},
      {"fseventsd", "Tells apps which files changed."},
      {"airportd", "Keeps Wi-Fi connected and scans for networks."},
      {"mDNSResponder", "Looks up network names."},
  };
  return table;
}

const std::map<std::string, SimulatorService, std::less<>>& simulatorServices() {
  static const std::map<std::string, SimulatorService, std::less<>> table{
      {"launchd_sim", {"iOS Simulator", "iphone"}},
      {"com.apple.CoreSimulator.CoreSimulatorService", {"Simulator service", "iphone"}},
  };
  return table;
}

const std::set<std::string, std::less<>>& terminalTools() {
  static const std::set<std::string, std::less<>> table{
      "claude", "codex", "node",           "python",      "python3", "ruby",  "zsh", "bash", "fish", "git",
      "swift",  "swift-frontend", "swift-build", "make",    "cargo", "go",  "npm",  "bun",  "deno", "java",
  };
  return table;
}

std::optional<std::string> readableName(std::string_view processName) { return lookUp(readableNames(), processName); }

std::optional<std::string> explanation(std::string_view processName) { return lookUp(explanations(), processName); }

std::optional<SimulatorService> simulatorService(std::string_view processName) {
  return lookUp(simulatorServices(), processName);
}

bool isTerminalTool(std::string_view processName) {
  return terminalTools().contains(UnicodeText::lowerCased(processName));
}

std::string processName(std::string_view name) {
  if (const auto service = simulatorService(name)) {
    return service->displayName;
  }
  return safeName(name);
}

std::string groupName(const ProcessGroup& group) {
  if (group.device && group.device->name && !group.device->name->empty()) {
    return safeName(*group.device->name);
  }
  return processName(group.name);
}

std::string groupSymbol(const ProcessGroup& group) {
  if (group.device) {
    return std::string(symbolName(*group.device));
  }
  if (group.bundleID) {
    return "app";
  }
  if (const auto service = simulatorService(group.name)) {
    return service->symbol;
  }
  if (isTerminalTool(group.name)) {
    return "apple.terminal";
  }
  return "gearshape";
}

std::string serviceRowName(std::string_view processName) {
  const std::optional<std::string> readable = readableName(processName);
  if (readable && *readable != processName) {
    return *readable + " \u00B7 " + safeName(processName);
  }
  return safeName(processName);
}

std::string simulatorMeta(const SimulatorDevice& device) {
  std::string meta = safeName("Simulator");
  for (const auto& piece : {device.model, device.runtime}) {
    if (piece) {
      meta += " \u00B7 " + safeName(*piece);
    }
  }
  return meta;
}

}  // namespace SystemServiceNames
