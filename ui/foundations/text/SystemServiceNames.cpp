/*
 * Looks process names up in fixed tables to give their readable names, explanations, symbols and
 * row texts. Each table is a function-local static built on its first call, and the lookups pass
 * string views straight to the maps through the transparent std::less<> comparator. groupName and
 * groupSymbol walk ordered fallbacks over a ProcessGroup's device, bundle id, kernel test,
 * simulator service and terminal tools. Every name that comes from outside goes through safeName
 * before it is returned.
 */
#include "ui/foundations/text/SystemServiceNames.h"

#include "base/UnicodeText.h"
#include "core/reader/DisplayText.h"
#include "ui/foundations/text/SymbolNames.h"
#include "base/SystemWords.h"

namespace SystemServiceNames {

namespace {

// The limit that every safeName call hands to DisplayText::name.
constexpr int64_t nameLimit = 256;

std::string safeName(std::string_view name) { return DisplayText::name(name, nameLimit); }

// Returns a copy of the mapped value, or none. The key must match exactly, case included, so
// "xorg" finds nothing in the tables.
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
  // Several process names share one readable name, such as most "gsd-" daemons as "GNOME
  // settings". The kernel's entry takes kernelName, so both texts stay the same.
  static const Table table{
      {"kthreadd", std::string(kernelName)},
      {"systemd", "Service manager"},
      {"systemd-journald", "System log"},
      {"systemd-logind", "Login sessions"},
      {"systemd-udevd", "Devices"},
      {"udevadm", "Devices"},
      {"systemd-resolved", "Network names"},
      {"systemd-oomd", "Out-of-memory killer"},
      {"systemd-timesyncd", "Clock synchronisation"},
      {"Xorg", "Screen drawing"},
      {"Xwayland", "Screen drawing for X11 apps"},
      {"gnome-shell", "GNOME Shell"},
      {"kwin_wayland", "KWin"},
      {"kwin_x11", "KWin"},
      {"pipewire", "Audio and video"},
      {"pipewire-pulse", "Audio"},
      {"wireplumber", "Audio and video sessions"},
      {"pulseaudio", "Audio"},
      {"NetworkManager", "Network connections"},
      {"tracker-miner-fs-3", "File indexing"},
      {"tracker-extract-3", "File indexing"},
      {"localsearch-3", "File indexing"},
      {"localsearch-extractor-3", "File indexing"},
      {"baloo_file", "File indexing"},
      {"baloo_file_extractor", "File indexing"},
      {"packagekitd", "Software updates"},
      {"fwupd", "Firmware updates"},
      {"snapd", "Snap packages"},
      {"flatpak-system-helper", "Flatpak installs"},
      {"cupsd", "Printing"},
      {"cups-browsed", "Printer discovery"},
      {"avahi-daemon", "Local network discovery"},
      {"ModemManager", "Mobile broadband"},
      {"dbus-daemon", "Message bus"},
      {"dbus-broker", "Message bus"},
      {"dbus-broker-launch", "Message bus"},
      {"polkitd", "Permission checks"},
      {"accounts-daemon", "Accounts"},
      {"gvfsd", "Network and virtual folders"},
      {"gvfsd-fuse", "Network and virtual folders"},
      {"gvfsd-metadata", "File metadata"},
      {"gvfs-udisks2-volume-monitor", "Disks and volumes"},
      {"udisksd", "Disks and volumes"},
      {"upowerd", "Power management"},
      {"gsd-power", "GNOME settings"},
      {"gsd-color", "GNOME settings"},
      {"gsd-housekeeping", "GNOME settings"},
      {"gsd-media-keys", "GNOME settings"},
      {"gsd-xsettings", "GNOME settings"},
      {"gsd-keyboard", "GNOME settings"},
      {"gsd-sharing", "GNOME settings"},
      {"gsd-smartcard", "GNOME settings"},
      {"gsd-sound", "GNOME settings"},
      {"gsd-wacom", "GNOME settings"},
      {"gsd-datetime", "GNOME settings"},
      {"gsd-rfkill", "GNOME settings"},
      {"gsd-print-notifications", "GNOME settings"},
      {"gsd-a11y-settings", "GNOME settings"},
      {"gsd-screensaver-proxy", "GNOME settings"},
      {"gsd-usb-protection", "GNOME settings"},
      {"bluetoothd", "Bluetooth"},
      {"wpa_supplicant", "Wi-Fi"},
      {"Other users", "Other users"},
  };
  return table;
}

const Table& explanations() {
  // One text shared by the six file indexers' entries; each entry stores its own copy in the map.
  static const std::string fileIndexer =
      "Reads files for the desktop's search index. It is busy after many files change: builds, downloads, a new "
      "disk.";
  static const std::string gnomeSettings =
      "One of the GNOME settings daemons, which apply the desktop's settings (power, colour, keys, sound) and "
      "tidy caches.";
  // Not every key of readableNames has an entry here: "gvfsd-fuse", "dbus-broker-launch", most
  // "gsd-" daemons and "Other users" have none, so explanation() returns none for them.
  static const Table table{
      {"kthreadd",
       "The kernel's own threads: drivers, disk and network work, writing files back to disk and reclaiming "
       "memory. Heavy disk or network use and memory pressure keep it busy."},
      {"systemd",
       "The service manager: it starts and watches every other service. Services that restart over and over keep "
       "it busy."},
      {"systemd-journald", "Collects every service's and app's log messages; a chatty program makes it busy."},
      {"systemd-logind",
       "Keeps track of login sessions, seats and what keeps the " SYSTEM_WORD_COMPUTER " from sleeping."},
      {"systemd-udevd", "Sets devices up as they appear; a device that keeps reconnecting makes it busy."},
      {"udevadm", "Sets devices up as they appear; a device that keeps reconnecting makes it busy."},
      {"systemd-resolved", "Looks up network names for every app."},
      {"systemd-oomd", "Watches memory pressure and stops the worst offender before the system runs out of memory."},
      {"systemd-timesyncd", "Keeps the clock in step with a time server."},
      {"Xorg",
       "Draws everything on every display: windows, animations, video. It works harder with more displays, "
       "transparency and motion."},
      {"Xwayland", "Draws the windows of older X11 apps on a Wayland desktop; busy while such an app animates."},
      {"gnome-shell",
       "The GNOME desktop and its compositor: it draws every window, animation and the top bar. Extensions, "
       "animations and more displays make it work harder."},
      {"kwin_wayland",
       "KDE Plasma's compositor: it draws every window and effect. Desktop effects and more displays make it work "
       "harder."},
      {"kwin_x11",
       "KDE Plasma's compositor: it draws every window and effect. Desktop effects and more displays make it work "
       "harder."},
      {"pipewire", "Plays and records all sound and screen sharing. It stays busy while any app plays or records."},
      {"pipewire-pulse", "Plays sound for apps written for PulseAudio; busy while they play."},
      {"wireplumber", "Decides where sound and video go (speakers, headphones, cameras)."},
      {"pulseaudio", "Plays and records all sound. It stays busy while any app holds the audio device open."},
      {"NetworkManager", "Keeps wired, Wi-Fi and VPN connections up and scans for networks."},
      {"tracker-miner-fs-3", fileIndexer},
      {"tracker-extract-3", fileIndexer},
      {"localsearch-3", fileIndexer},
      {"localsearch-extractor-3", fileIndexer},
      {"baloo_file", fileIndexer},
      {"baloo_file_extractor", fileIndexer},
      {"packagekitd", "Checks for, downloads and installs software updates."},
      {"fwupd", "Checks for and installs firmware updates of the " SYSTEM_WORD_COMPUTER " and its devices."},
      {"snapd", "Installs and refreshes Snap packages; busy while it refreshes them."},
      {"flatpak-system-helper", "Installs and updates Flatpak apps for all users."},
      {"cupsd", "Prints; busy while it prepares a large print job."},
      {"cups-browsed", "Finds printers on the network."},
      {"avahi-daemon", "Finds printers, shares and other devices on the local network."},
      {"ModemManager", "Talks to mobile broadband modems."},
      {"dbus-daemon", "Carries messages between apps and services; a chatty program makes it busy."},
      {"dbus-broker", "Carries messages between apps and services; a chatty program makes it busy."},
      {"polkitd", "Decides which programs may do things that need an administrator."},
      {"accounts-daemon", "Keeps the list of user accounts for the login screen and settings."},
      {"gvfsd", "Shows network shares, phones and cameras as folders in " SYSTEM_WORD_FILE_MANAGER "."},
      {"gvfsd-metadata", "Keeps what " SYSTEM_WORD_FILE_MANAGER " remembers about files (emblems, positions)."},
      {"gvfs-udisks2-volume-monitor", "Tells apps which disks and volumes are attached."},
      {"udisksd", "Mounts disks and checks their health."},
      {"upowerd", "Reports batteries and power supplies to the desktop."},
      {"gsd-power", gnomeSettings},
      {"gsd-color", gnomeSettings},
      {"gsd-housekeeping", gnomeSettings},
      {"gsd-media-keys", gnomeSettings},
      {"gsd-xsettings", gnomeSettings},
      {"bluetoothd", "Keeps Bluetooth devices connected."},
      {"wpa_supplicant", "Keeps Wi-Fi connected and scans for networks."},
  };
  return table;
}

bool drawsTheScreen(std::string_view processName) {
  // The display servers and compositors, matched exactly and case-sensitively.
  static const std::set<std::string, std::less<>> names{"Xorg", "Xwayland", "gnome-shell", "kwin_wayland",
                                                         "kwin_x11"};
  return names.contains(processName);
}

bool isKernel(std::string_view name, const std::optional<std::string>& bundleID) {
  // A kthreadd process that carries a bundle id is not treated as the kernel.
  return name == kernelProcessName && !bundleID;
}

// A group with a simulator device is never the kernel, even under the name kthreadd.
bool isKernel(const ProcessGroup& group) { return isKernel(group.name, group.bundleID) && !group.device; }

const std::map<std::string, SimulatorService, std::less<>>& simulatorServices() {
  // Both services show with the "iphone" symbol.
  static const std::map<std::string, SimulatorService, std::less<>> table{
      {"launchd_sim", {"iOS Simulator", "iphone"}},
      {"com.apple.CoreSimulator.CoreSimulatorService", {"Simulator service", "iphone"}},
  };
  return table;
}

const std::set<std::string, std::less<>>& terminalTools() {
  // The entries are lower-case to match isTerminalTool, which lower-cases the name before the
  // lookup.
  static const std::set<std::string, std::less<>> table{
      "claude", "codex", "node",           "python",      "python3", "ruby",  "zsh", "bash", "fish", "git",
      "swift",  "swift-frontend", "swift-build", "make",    "cargo", "go",  "npm",  "bun",  "deno", "java",
  };
  return table;
}

std::optional<std::string> readableName(std::string_view processName) { return lookUp(readableNames(), processName); }

std::optional<std::string> explanation(std::string_view processName) { return lookUp(explanations(), processName); }

// Only the two exact names in simulatorServices match; other simulator processes fall through to
// the remaining cases of processName and groupSymbol.
std::optional<SimulatorService> simulatorService(std::string_view processName) {
  return lookUp(simulatorServices(), processName);
}

bool isTerminalTool(std::string_view processName) {
  // "Python3" lower-cases to "python3" and counts as a terminal tool.
  return terminalTools().contains(UnicodeText::lowerCased(processName));
}

std::string processName(std::string_view name) {
  // The simulator service's display name comes from the table and is returned without safeName:
  // "launchd_sim" gives "iOS Simulator".
  if (const auto service = simulatorService(name)) {
    return service->displayName;
  }
  return safeName(name);
}

std::string groupName(const ProcessGroup& group) {
  // A device whose name is absent or empty falls through to the kernel and process-name cases.
  if (group.device && group.device->name && !group.device->name->empty()) {
    return safeName(*group.device->name);
  }
  // The kernel shows as kernelName, not as "kthreadd" made safe.
  if (isKernel(group)) {
    return std::string(kernelName);
  }
  // This ends in processName, so a group named after a simulator service shows that service's
  // display name.
  return processName(group.name);
}

std::string groupSymbol(const ProcessGroup& group) {
  // Any device decides the symbol, even one whose empty name groupName skips.
  if (group.device) {
    return std::string(symbolName(*group.device));
  }
  // A bundle id wins over the kernel test, which needs none anyway, and over the name-based cases
  // below.
  if (group.bundleID) {
    return "app";
  }
  if (isKernel(group)) {
    return "cpu";
  }
  if (const auto service = simulatorService(group.name)) {
    return service->symbol;
  }
  // A group "zsh" with no device, no bundle id and no simulator service of that name gets
  // "apple.terminal".
  if (isTerminalTool(group.name)) {
    return "apple.terminal";
  }
  return "gearshape";
}

std::string serviceRowName(std::string_view processName) {
  const std::optional<std::string> readable = readableName(processName);
  // The readable name comes unaltered from the table; only the process name passes through
  // safeName. "Other users" maps to itself, so it is shown once.
  if (readable && *readable != processName) {
    return *readable + " \u00B7 " + safeName(processName);
  }
  return safeName(processName);
}

std::string simulatorMeta(const SimulatorDevice& device) {
  // The fixed word passes through safeName like the pieces after it.
  std::string meta = safeName("Simulator");
  // The model comes before the runtime, and an absent piece adds neither text nor separator: a
  // device with only a model gives "Simulator · <model>".
  for (const auto& piece : {device.model, device.runtime}) {
    if (piece) {
      meta += " \u00B7 " + safeName(*piece);
    }
  }
  return meta;
}

}  // namespace SystemServiceNames
