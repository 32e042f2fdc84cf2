/*
 * Finds simulated devices on disk and names them. A Lookup searches the device sets under a home
 * folder for a UDID's device.plist, caches each parsed record by path and modification time, and
 * resolves device-type identifiers to model names through .simdevicetype profiles. The free
 * functions parse a plist into a SimulatorDevice, name runtimes, pull a UDID out of a path and
 * label one.
 */
#include "core/sampling/SimulatorDevices.h"

#include <algorithm>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "platform/FileMetadata.h"

namespace SimulatorDevices {

namespace {

constexpr std::string_view profileSuffix = ".simdevicetype";

// The last piece of a text split at "." with empty pieces dropped; the whole
// text when there are none.
std::string_view lastDottedPiece(std::string_view text) {
  // Example: "com.apple.CoreSimulator.SimDeviceType.iPhone-15" gives "iPhone-15", "iOS." gives
  // "iOS", and text made of dots alone is returned whole.
  const auto pieces = UnicodeText::splitByCharacter(text, ".");
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!it->empty()) {
      return *it;
    }
  }
  return text;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, std::string_view separator) {
  auto pieces = UnicodeText::splitByCharacter(text, separator);
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](std::string_view piece) { return piece.empty(); }),
               pieces.end());
  return pieces;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string devicePlistPath(const std::string& set, std::string_view udid) {
  std::string path = set;
  path += '/';
  path += udid;
  path += "/device.plist";
  return path;
}

}  // namespace

// The order matters: Lookup::device takes the first set holding the UDID, and bootedDevices scans
// only the first.
std::vector<std::string> deviceSets(const std::string& home) {
  return {
      home + "/Library/Developer/CoreSimulator/Devices",
      home + "/Library/Developer/XCTestDevices",
      home + "/Library/Developer/XCPGDevices",
      home + "/Library/Developer/Xcode/UserData/Previews/Simulator Devices",
  };
}

Lookup::Lookup() : Lookup(none()) {}

Lookup Lookup::none() { return Lookup(std::nullopt, {}); }

Lookup::Lookup(const std::optional<std::string>& home, std::vector<std::string> profileDirectories)
    : sets(home ? deviceSets(*home) : std::vector<std::string>()), profileDirectories(std::move(profileDirectories)) {}

// The file is stat'ed on every call and a cached record reused only while its modification time is
// unchanged; a file that cannot be stat'ed or parsed as a dictionary gives none.
std::optional<DeviceRecord> Lookup::record(const std::string& path) {
  const auto modified = platform::modificationTimeNs(path);
  if (!modified) {
    return std::nullopt;
  }
  if (const auto cached = records.find(path); cached != records.end() && cached->second.modified == *modified) {
    return cached->second.record;
  }
  const auto plist = platform::readPropertyListFile(path);
  if (!plist || !plist->isDictionary()) {
    return std::nullopt;
  }
  std::unordered_map<std::string, std::string> resolved;
  // Only this plist's device type is resolved, as a one-entry map; a record whose plist lacks a
  // valid UDID is cached too, holding no device.
  if (const auto deviceType = plist->textValue("deviceType")) {
    if (auto model = modelName(*deviceType)) {
      resolved.emplace(*deviceType, std::move(*model));
    }
  }
  DeviceRecord result{SimulatorDevices::device(*plist, resolved), isBooted(*plist)};
  records[path] = CachedRecord{*modified, result};
  return result;
}

// A UDID that is not UUID text or has no device in any set comes back as a device carrying only
// the UDID.
SimulatorDevice Lookup::device(std::string_view udid) {
  // Only a UUID text names a device folder: anything else ("..", a path)
  // would lead the search out of the device sets.
  if (isUUIDText(udid)) {
    for (const auto& set : sets) {
      if (auto found = record(devicePlistPath(set, udid)); found && found->device) {
        return *found->device;
      }
    }
  }
  return SimulatorDevice(std::string(udid), std::nullopt, std::nullopt, std::nullopt);
}

std::vector<SimulatorDevice> Lookup::bootedDevices() {
  std::vector<SimulatorDevice> booted;
  if (sets.empty()) {
    return booted;
  }
  // Only the first set is listed; an unreadable folder yields no devices.
  const auto entries = platform::directoryEntries(sets.front());
  if (!entries) {
    return booted;
  }
  for (const auto& entry : *entries) {
    if (!isUUIDText(entry)) {
      continue;
    }
    if (auto found = record(devicePlistPath(sets.front(), entry)); found && found->device && found->booted) {
      booted.push_back(std::move(*found->device));
    }
  }
  return booted;
}

std::optional<std::string> Lookup::modelName(const std::string& deviceType) {
  if (const auto known = modelNames.find(deviceType); known != modelNames.end()) {
    return known->second;
  }
  // Profiles are listed once, on the first unknown device type, and kept even when empty; a device
  // type that matches none is not remembered, so each later ask rescans them and rereads their
  // Info.plists.
  if (!profiles) {
    std::vector<Profile> found;
    for (const auto& directory : profileDirectories) {
      auto more = SimulatorDevices::profiles(directory);
      found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    profiles = std::move(found);
  }
  // Example: "...SimDeviceType.iPhone-15-Pro" gives key "iphone15pro", which profiles "iPhone 15"
  // and "iPhone 15 Pro" both prefix. An empty profile key would prefix any key, so it is skipped.
  const std::string key = profileKey(lastDottedPiece(deviceType));
  for (const auto& profile : *profiles) {
    // A prefix test: a larger model whose name extends a smaller one's is
    // only told apart by the identifier in the profile's Info.plist.
    if (profile.key.empty() || !key.starts_with(profile.key)) {
      continue;
    }
    const auto info = platform::readPropertyListFile(profile.directory + "/Contents/Info.plist");
    if (!info || info->textValue("CFBundleIdentifier") != deviceType) {
      continue;
    }
    modelNames[deviceType] = profile.name;
    return profile.name;
  }
  return std::nullopt;
}

// A missing or unreadable directory gives no profiles. Example: entry "iPhone 15
// Pro.simdevicetype" gives name "iPhone 15 Pro" and key "iphone15pro".
std::vector<Profile> profiles(const std::string& directory) {
  std::vector<Profile> result;
  const auto entries = platform::directoryEntries(directory);
  if (!entries) {
    return result;
  }
  for (const auto& entry : *entries) {
    if (!UnicodeText::hasSuffixByCharacters(profileSuffix, entry)) {
      continue;
    }
    std::string name(UnicodeText::droppingLastCharacters(entry, UnicodeText::characterCount(profileSuffix)));
    std::string key = profileKey(name);
    result.push_back(Profile{directory + "/" + entry, std::move(name), std::move(key)});
  }
  return result;
}

// Lower-cases and keeps only alphanumeric scalars, so "iPhone-15 Pro" and "iPhone 15 Pro" share
// the key "iphone15pro".
std::string profileKey(std::string_view text) {
  std::u32string kept;
  for (const char32_t scalar : UnicodeText::scalars(UnicodeText::lowerCased(text))) {
    if (UnicodeText::isAlphanumeric(scalar)) {
      kept.push_back(scalar);
    }
  }
  return UnicodeText::fromScalars(kept);
}

// Needs a UDID in UUID form, else none; an empty name counts as absent, and the constructor
// upper-cases the UDID.
std::optional<SimulatorDevice> device(const platform::PropertyList& plist,
                                      const std::unordered_map<std::string, std::string>& modelNames) {
  const auto udid = plist.textValue("UDID");
  if (!udid || !isUUIDText(*udid)) {
    return std::nullopt;
  }
  std::optional<std::string> name = plist.textValue("name");
  if (name && name->empty()) {
    name.reset();
  }
  std::optional<std::string> model;
  if (const auto deviceType = plist.textValue("deviceType")) {
    if (const auto known = modelNames.find(*deviceType); known != modelNames.end()) {
      model = known->second;
    } else {
      // Without a resolved name the model comes from the identifier:
      // "...SimDeviceType.iPhone-15-Pro" becomes "iPhone 15 Pro".
      model = std::string(lastDottedPiece(*deviceType));
      std::replace(model->begin(), model->end(), '-', ' ');
    }
  }
  std::optional<std::string> runtime;
  if (const auto identifier = plist.textValue("runtime")) {
    runtime = runtimeName(*identifier);
  }
  return SimulatorDevice(*udid, std::move(name), std::move(model), std::move(runtime));
}

// Only a "state" of 3, stored as an integer or as a real whose clamped value is 3, gives true; a
// missing key or any other kind gives false.
bool isBooted(const platform::PropertyList& plist) {
  const platform::PropertyList* state = plist.find("state");
  if (state == nullptr) {
    return false;
  }
  switch (state->kind) {
    case platform::PropertyList::Kind::integer:
      return state->integer == 3;
    case platform::PropertyList::Kind::real:
      return Numeric::clampToInt64(state->real) == 3;
    default:
      return false;
  }
}

// Example: "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives "iOS 17.2", "xrOS-1-0" gives
// "visionOS 1.0", a piece without dashes such as "iOS" stands alone, and a piece of only dashes
// comes back unchanged.
std::string runtimeName(std::string_view identifier) {
  const std::string_view piece = lastDottedPiece(identifier);
  const auto parts = nonEmptyPieces(piece, "-");
  if (parts.empty()) {
    return std::string(piece);
  }
  std::string result = parts.front() == "xrOS" ? std::string("visionOS") : std::string(parts.front());
  std::string version;
  for (size_t index = 1; index < parts.size(); ++index) {
    if (index > 1) {
      version += '.';
    }
    version += parts[index];
  }
  if (!version.empty()) {
    result += ' ';
    result += version;
  }
  return result;
}

// Every occurrence of each marker is tried, "Devices/" first, so text after an earlier match that
// is not a UUID does not end the search; the UDID found is upper-cased.
std::optional<std::string> udid(std::string_view path) {
  constexpr size_t length = 36;
  for (const std::string_view marker : {std::string_view("Devices/"), std::string_view("com.apple.CoreSimulator.SimDevice.")}) {
    for (size_t found = path.find(marker); found != std::string_view::npos;
         found = path.find(marker, found + marker.size())) {
      const std::string_view rest = path.substr(found + marker.size());
      if (rest.size() < length || !isUUIDText(rest.substr(0, length))) {
        continue;
      }
      // Followed by the end or by a "/" that is a character of its own.
      if (rest.size() == length || UnicodeText::prefixCharacters(rest.substr(length), 1) == "/") {
        return UnicodeText::upperCased(rest.substr(0, length));
      }
    }
  }
  return std::nullopt;
}

// Exactly 36 bytes: dashes at offsets 8, 13, 18 and 23, and hex digits of either case elsewhere.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) {
    return false;
  }
  for (size_t index = 0; index < text.size(); ++index) {
    const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
    if (dash ? text[index] != '-' : !isHexDigit(text[index])) {
      return false;
    }
  }
  return true;
}

// The map is searched by the upper-cased UDID, so it must be keyed upper-case; a named device
// gives, for example, "simulator Phone (iPhone 15, iOS 17.2)", otherwise the UDID as given.
std::string label(std::string_view udid, const std::unordered_map<std::string, SimulatorDevice>& devices) {
  std::string result = "simulator ";
  const auto found = devices.find(UnicodeText::upperCased(udid));
  if (found != devices.end() && found->second.name) {
    result += *found->second.name;
    if (const auto details = found->second.details()) {
      result += " (" + *details + ")";
    }
    return result;
  }
  result += udid;
  return result;
}

// Agrees with label(): true exactly when label() would show a name.
bool hasName(std::string_view udid, const std::unordered_map<std::string, SimulatorDevice>& devices) {
  const auto found = devices.find(UnicodeText::upperCased(udid));
  return found != devices.end() && found->second.name.has_value();
}

}  // namespace SimulatorDevices
