#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sampling/SimulatorDevice.h"
#include "platform/PropertyList.h"

// The simulator device sets of the user's home folder, the device-type
// profiles, and the wording of devices. Nothing here throws: unreadable files
// and bad values give absent results.
namespace SimulatorDevices {

// Where the installed device-type profiles live.
inline constexpr std::string_view defaultProfileDirectory = "/Library/Developer/CoreSimulator/Profiles/DeviceTypes";

// The four device-set folders of a home folder, in search order. The home
// folder is used unchanged (one ending in "/" gives a doubled slash).
std::vector<std::string> deviceSets(const std::string& home);

// One installed device-type profile.
struct Profile {
  // The profile's folder.
  std::string directory;
  // The model name: the folder name without ".simdevicetype".
  std::string name;
  // profileKey(name).
  std::string key;

  friend bool operator==(const Profile&, const Profile&) = default;
};

// What one device.plist says.
struct DeviceRecord {
  std::optional<SimulatorDevice> device;
  bool booted = false;

  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// A parsed device.plist, with the file's modification time in nanoseconds.
struct CachedRecord {
  int64_t modified = 0;
  DeviceRecord record;

  friend bool operator==(const CachedRecord&, const CachedRecord&) = default;
};

// Reads device records with a cache keyed by path and modification time, and
// resolves device types to model names. A value: its reading operations
// update its caches, which only grow.
struct Lookup {
  // The device-set folders, in search order.
  std::vector<std::string> sets;
  std::vector<std::string> profileDirectories;
  // Parsed device.plist files by full path.
  std::unordered_map<std::string, CachedRecord> records;
  // Model names already resolved, by device-type identifier.
  std::unordered_map<std::string, std::string> modelNames;
  // The profiles found; absent until first needed, then never scanned again.
  std::optional<std::vector<Profile>> profiles;

  // For the current user: this system has no simulator devices, so none()
  // (the folders of a home are searched only when a home is given).
  Lookup();
  // Searches no device set and no profile folder.
  static Lookup none();
  explicit Lookup(const std::optional<std::string>& home,
                  std::vector<std::string> profileDirectories = {std::string(defaultProfileDirectory)});

  // The device and booted flag of a device.plist; none when the file cannot
  // be examined, read or parsed as a dictionary. Parsed again only when its
  // modification time changed.
  std::optional<DeviceRecord> record(const std::string& path);
  // The device of a UDID from the first set that has one, booted or not;
  // otherwise a device with only the UDID upper-cased. A UDID that is not a
  // UUID text is never used to build a path.
  SimulatorDevice device(std::string_view udid);
  // The booted devices of the first set.
  std::vector<SimulatorDevice> bootedDevices();
  // The model name of a device-type identifier from the installed profiles.
  std::optional<std::string> modelName(const std::string& deviceType);
};

// The profiles of one profile directory, in listing order.
std::vector<Profile> profiles(const std::string& directory);
// The text lower-cased, keeping only letters, marks and digits.
std::string profileKey(std::string_view text);
// The device a device.plist dictionary describes; none without a UUID "UDID".
std::optional<SimulatorDevice> device(const platform::PropertyList& plist,
                                      const std::unordered_map<std::string, std::string>& modelNames);
// "state" is a number whose integer value is 3.
bool isBooted(const platform::PropertyList& plist);
// "…iOS-17-2" gives "iOS 17.2"; "xrOS" reads "visionOS".
std::string runtimeName(std::string_view identifier);
// The upper-cased UDID a path names after "Devices/" or
// "com.apple.CoreSimulator.SimDevice.", when there is one.
std::optional<std::string> udid(std::string_view path);
// Hexadecimal digits (either case) in 8-4-4-4-12 groups.
bool isUUIDText(std::string_view text);

// "simulator <name> (<details>)" for a device with a name in `devices`
// (keyed by upper-case UDID), else "simulator <udid as passed>".
std::string label(std::string_view udid, const std::unordered_map<std::string, SimulatorDevice>& devices);
// Whether label() will carry the device's name.
bool hasName(std::string_view udid, const std::unordered_map<std::string, SimulatorDevice>& devices);

}  // namespace SimulatorDevices
