/*
 * Tests for SimulatorDevices, which finds simulator devices on disk. deviceSets derives the
 * device-set folders of a home folder. A Lookup holds those sets and the profile directories,
 * scans the device-type profiles once, and caches each parsed device.plist by path together with
 * its modification time. bootedDevices and device build SimulatorDevice values from those cached
 * records. Static helpers name runtimes, turn profile names into keys, read the UDID, model and
 * booted state from a parsed property list, find a UDID inside a process path and word labels.
 * Fixture folders under simulator/ supply a home with two sets and three profiles, and temporary
 * folders exercise the cache.
 */
#include "core/sampling/SimulatorDevices.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace simulator_devices_test {

using testing_support::fixturePath;
using testing_support::TempDir;
using testing_support::writeFile;

// Thirty-five characters: each test appends one hex digit to form a full upper-case UUID, so U +
// "1" and its lower-case spelling name the same device.
const std::string U = "A1B2C3D4-0000-4000-8000-00000000000";
// Device type identifiers handed to modelName carry this prefix, as do the CFBundleIdentifier
// values in the profile bundles.
const std::string typePrefix = "com.apple.CoreSimulator.SimDeviceType.";

// A fresh Lookup each time, so no cached records, model names or profiles carry over between
// tests.
SimulatorDevices::Lookup fixtureLookup() {
  return SimulatorDevices::Lookup(fixturePath("simulator/home").string(),
                                  {fixturePath("simulator/profiles").string()});
}

// Minimal XML device.plist with only UDID, name and state; it has no deviceType or runtime, so
// devices read from it have neither model nor runtime.
std::string devicePlist(const std::string& udid, const std::string& name, int state) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>UDID</key><string>" + udid + "</string><key>name</key><string>" + name +
         "</string><key>state</key><integer>" + std::to_string(state) + "</integer></dict></plist>\n";
}

void setModificationTime(const std::filesystem::path& path, time_t seconds, long nanoseconds) {
  // UTIME_OMIT leaves the access time alone, so only the modification time changes, to the
  // nanosecond, which is what the record cache compares.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SimulatorDevices, DeviceSetsOfAHomeFolder) {
  EXPECT_EQ(SimulatorDevices::deviceSets("/Users/me"),
            (std::vector<std::string>{"/Users/me/Library/Developer/CoreSimulator/Devices",
                                      "/Users/me/Library/Developer/XCTestDevices",
                                      "/Users/me/Library/Developer/XCPGDevices",
                                      "/Users/me/Library/Developer/Xcode/UserData/Previews/Simulator Devices"}));
  // The home path is not normalised, so a trailing slash yields a doubled slash.
  EXPECT_EQ(SimulatorDevices::deviceSets("/Users/me/")[0], "/Users/me//Library/Developer/CoreSimulator/Devices");
  // Without a home there are no device sets, but the system-wide profile directory is still
  // searched.
  EXPECT_TRUE(SimulatorDevices::Lookup(std::nullopt).sets.empty());
  EXPECT_EQ(SimulatorDevices::Lookup(std::nullopt).profileDirectories,
            (std::vector<std::string>{"/Library/Developer/CoreSimulator/Profiles/DeviceTypes"}));
}

TEST(SimulatorDevices, RuntimeNames) {
  // The CoreSimulator runtime prefix is dropped and xrOS becomes visionOS. The first
  // dash-separated part is the platform, and the remaining parts join as a dotted version. Empty
  // parts from doubled or trailing separators are skipped, so "tvOS-" gives "tvOS". Text with
  // nothing usable, such as "--", "..." or "", comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
      {"com.apple.CoreSimulator.SimRuntime.xrOS-1-0", "visionOS 1.0"},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-10-1-1", "watchOS 10.1.1"},
      {"com.apple.CoreSimulator.SimRuntime.xrOS", "visionOS"},
      {"com.apple.CoreSimulator.SimRuntime.tvOS-", "tvOS"},
      {"com.apple.CoreSimulator.SimRuntime.--", "--"},
      {"iOS--17--2.", "iOS 17.2"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& [identifier, name] : cases) {
    EXPECT_EQ(SimulatorDevices::runtimeName(identifier), name) << identifier;
  }
}

TEST(SimulatorDevices, ProfileKeys) {
  // Spaces, dashes and parentheses are dropped and the rest is lower-cased, so a bundle name and a
  // hyphenated type identifier reach the same key. Non-ASCII letters are kept and lower-cased too,
  // and input made only of such punctuation gives an empty key.
  EXPECT_EQ(SimulatorDevices::profileKey("iPhone 15 Pro"), "iphone15pro");
  EXPECT_EQ(SimulatorDevices::profileKey("iPhone-15-Pro"), "iphone15pro");
  EXPECT_EQ(SimulatorDevices::profileKey("Apple Watch Series 9 (45mm)"), "applewatchseries945mm");
  EXPECT_EQ(SimulatorDevices::profileKey("Caf\xC3\xA9 \xC3\x89"), "caf\xC3\xA9\xC3\xA9");
  EXPECT_EQ(SimulatorDevices::profileKey("- ()"), "");
}

TEST(SimulatorDevices, ProfilesOfADirectory) {
  const std::string directory = fixturePath("simulator/profiles").string();
  // Each .simdevicetype bundle yields its path, its name without the extension, and that name's
  // key.
  EXPECT_EQ(SimulatorDevices::profiles(directory),
            (std::vector<SimulatorDevices::Profile>{
                {directory + "/iPad.simdevicetype", "iPad", "ipad"},
                {directory + "/iPadPro.simdevicetype", "iPadPro", "ipadpro"},
                {directory + "/iPhone 15 Pro.simdevicetype", "iPhone 15 Pro", "iphone15pro"}}));
  // A missing directory yields an empty list rather than an error.
  EXPECT_TRUE(SimulatorDevices::profiles(directory + "/missing").empty());
}

TEST(SimulatorDevices, ModelNamesFromProfiles) {
  auto lookup = fixtureLookup();
  // "iPad" is a prefix of "ipadpro" too, but its Info.plist names another type.
  EXPECT_EQ(lookup.modelName(typePrefix + "iPad-Pro"), "iPadPro");
  EXPECT_EQ(lookup.modelName(typePrefix + "iPad"), "iPad");
  EXPECT_EQ(lookup.modelName(typePrefix + "iPhone-15-Pro"), "iPhone 15 Pro");
  // No profile matches the Max type, so no model name is found.
  EXPECT_EQ(lookup.modelName(typePrefix + "iPhone-15-Pro-Max"), std::nullopt);
  EXPECT_EQ(lookup.modelName("other.vendor.iPad"), std::nullopt);  // prefix fits, identifier does not
  // Five lookups leave three entries in modelNames, and the profile list was filled with the three
  // fixture bundles.
  EXPECT_EQ(lookup.modelNames.size(), 3u);
  EXPECT_EQ(lookup.profiles->size(), 3u);
}

TEST(SimulatorDevices, ProfilesAreScannedOncePerLookup) {
  TempDir dir;
  // No home folder, only the temporary profile directory.
  SimulatorDevices::Lookup lookup(std::nullopt, {dir.path().string()});
  EXPECT_EQ(lookup.modelName(typePrefix + "Vision-Pro"), std::nullopt);
  // The first resolution fills profiles even when the directory holds nothing.
  ASSERT_TRUE(lookup.profiles.has_value());
  EXPECT_TRUE(lookup.profiles->empty());
  // A profile installed after the first resolution is not seen by this lookup.
  writeFile(dir / "Vision Pro.simdevicetype/Contents/Info.plist",
            "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + typePrefix +
                "Vision-Pro</string></dict></plist>");
  EXPECT_EQ(lookup.modelName(typePrefix + "Vision-Pro"), std::nullopt);
  SimulatorDevices::Lookup fresh(std::nullopt, {dir.path().string()});
  // Only a new Lookup rescans and finds the added bundle, named after its folder.
  EXPECT_EQ(fresh.modelName(typePrefix + "Vision-Pro"), "Vision Pro");
}

TEST(SimulatorDevices, RecordsFromXMLAndBinaryDevicePlists) {
  auto lookup = fixtureLookup();
  // Device folders sit directly under the first set and are named by UDID.
  const std::string set = lookup.sets[0] + "/";
  struct Case {
    std::string folder;
    std::optional<SimulatorDevices::DeviceRecord> expected;
  };
  const std::vector<Case> cases = {
      {U + "1", SimulatorDevices::DeviceRecord{SimulatorDevice(U + "1", "Work Phone", "iPhone 15 Pro", "iOS 17.2"),
                                               true}},
      // Binary; an empty name is none; a device type without profile names the model itself.
      {U + "2", SimulatorDevices::DeviceRecord{
                    SimulatorDevice(U + "2", std::nullopt, "Apple Watch Series 9 45mm", "watchOS 10.1"), false}},
      // A real state of 3.0 is booted too.
      {"a1b2c3d4-0000-4000-8000-00000000000a",
       SimulatorDevices::DeviceRecord{SimulatorDevice(U + "A", "Headset", std::nullopt, "visionOS 1.0"), true}},
      // Not a UUID inside: cached as no device.
      {U + "4", SimulatorDevices::DeviceRecord{std::nullopt, true}},
      // Not a property list, or no file.
      {U + "5", std::nullopt},
      {U + "9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup.record(set + c.folder + "/device.plist"), c.expected) << c.folder;
  }
  // Four paths are cached: the three good records and the non-UUID one, stored as a record without
  // a device. The unparsable and the missing files leave no entry.
  EXPECT_EQ(lookup.records.size(), 4u);
  EXPECT_EQ(lookup.records.count(set + U + "5/device.plist"), 0u);
  // Reading records fills modelNames as a side effect, through the same profile lookup.
  EXPECT_EQ(lookup.modelNames.at(typePrefix + "iPhone-15-Pro"), "iPhone 15 Pro");
}

TEST(SimulatorDevices, RecordIsReadAgainOnlyWhenItsModificationTimeChanges) {
  TempDir home;
  // An empty profile directory list, so records built here have no model.
  SimulatorDevices::Lookup lookup(home.path().string(), {});
  const auto path = std::filesystem::path(lookup.sets[0]) / (U + "1") / "device.plist";
  writeFile(path, devicePlist(U + "1", "First", 1));
  // 1'700'000'000 s plus 100 ns is stored in nanoseconds: 1'700'000'000 × 10^9 + 100 =
  // 1'700'000'000'000'000'100.
  setModificationTime(path, 1'700'000'000, 100);
  EXPECT_EQ(lookup.record(path.string())->device->name, "First");
  EXPECT_EQ(lookup.records.at(path.string()).modified, 1'700'000'000'000'000'100LL);

  // Rewritten under the same modification time: the cached record stands.
  writeFile(path, devicePlist(U + "1", "Second", 3));
  setModificationTime(path, 1'700'000'000, 100);
  // The name and the unbooted state are still the old ones even though the file grew by one
  // character, so neither size nor content is compared, only the time.
  EXPECT_EQ(lookup.record(path.string()), (SimulatorDevices::DeviceRecord{SimulatorDevice(U + "1", "First", {}, {}),
                                                                          false}));
  // One nanosecond later: parsed again.
  setModificationTime(path, 1'700'000'000, 101);
  EXPECT_EQ(lookup.record(path.string()), (SimulatorDevices::DeviceRecord{SimulatorDevice(U + "1", "Second", {}, {}),
                                                                          true}));
  // Touched without changes: parsed again, same device.
  setModificationTime(path, 1'700'000'001, 0);
  EXPECT_EQ(lookup.record(path.string())->device->name, "Second");
  // A whole-second change is stored as 1'700'000'001 × 10^9 with zero nanoseconds.
  EXPECT_EQ(lookup.records.at(path.string()).modified, 1'700'000'001'000'000'000LL);

  // Gone: no record, but the entry stays.
  std::filesystem::remove(path);
  EXPECT_EQ(lookup.record(path.string()), std::nullopt);
  EXPECT_EQ(lookup.records.size(), 1u);
}

TEST(SimulatorDevices, BootedDevicesOfTheFirstSet) {
  auto lookup = fixtureLookup();
  // Not "not-a-device" (no UUID folder), not the broken record, not the
  // booted device of the second set.
  EXPECT_EQ(lookup.bootedDevices(),
            (std::vector<SimulatorDevice>{SimulatorDevice(U + "1", "Work Phone", "iPhone 15 Pro", "iOS 17.2"),
                                          SimulatorDevice(U + "A", "Headset", std::nullopt, "visionOS 1.0")}));
  // Neither a missing home nor an empty one is an error; both yield no devices.
  EXPECT_TRUE(SimulatorDevices::Lookup(std::nullopt).bootedDevices().empty());
  TempDir empty;
  EXPECT_TRUE(SimulatorDevices::Lookup(empty.path().string()).bootedDevices().empty());
}

TEST(SimulatorDevices, DeviceByUDID) {
  auto lookup = fixtureLookup();
  // The second set is searched too; the profile gives the model.
  EXPECT_EQ(lookup.device(U + "6"), SimulatorDevice(U + "6", "Test Runner", "iPadPro", "iOS 17.2"));
  // The folder is looked for exactly as passed; the UDID comes back upper-case.
  EXPECT_EQ(lookup.device("a1b2c3d4-0000-4000-8000-00000000000a").name, "Headset");
  // This lower-case spelling of U1 yields only the bare device, with its UDID upper-cased.
  EXPECT_EQ(lookup.device("a1b2c3d4-0000-4000-8000-000000000001"),
            SimulatorDevice(U + "1", std::nullopt, std::nullopt, std::nullopt));
  // Unknown, broken, and not UUID texts: the bare device, no path built.
  const std::vector<std::string> bare = {U + "7", U + "4", "not-a-device", "../Devices/" + U + "1", ""};
  for (const auto& udid : bare) {
    EXPECT_EQ(lookup.device(udid), SimulatorDevice(udid, std::nullopt, std::nullopt, std::nullopt)) << udid;
  }
  EXPECT_EQ(lookup.device("not-a-device").udid, "NOT-A-DEVICE");
  // Text that is not a UUID never reaches the record cache.
  EXPECT_EQ(lookup.records.count(lookup.sets[0] + "/not-a-device/device.plist"), 0u);
}

TEST(SimulatorDevices, DeviceFromPlist) {
  // Wraps body in a plist dict; the result is dereferenced without a check, so every body here
  // must parse.
  const auto parse = [](const std::string& body) {
    return *platform::parsePropertyList("<plist version=\"1.0\"><dict>" + body + "</dict></plist>");
  };
  const std::string udid = "<key>UDID</key><string>a1b2c3d4-0000-4000-8000-00000000000b</string>";
  const std::unordered_map<std::string, std::string> models = {{"x.Known", "Known Model"}};
  // A known device type maps through models, an unknown string type becomes the model as written,
  // and a non-string type gives no model.
  EXPECT_EQ(SimulatorDevices::device(parse(udid + "<key>deviceType</key><string>x.Known</string>"), models),
            SimulatorDevice(U + "B", std::nullopt, "Known Model", std::nullopt));
  EXPECT_EQ(SimulatorDevices::device(parse(udid + "<key>deviceType</key><string>...</string>"), models)->model, "...");
  EXPECT_EQ(SimulatorDevices::device(parse(udid + "<key>deviceType</key><integer>1</integer>"), models)->model,
            std::nullopt);
  // The UDID must be a full UUID string; a short string, an integer or a missing key gives no
  // device.
  EXPECT_EQ(SimulatorDevices::device(parse("<key>UDID</key><string>A1B2C3D4</string>"), models), std::nullopt);
  EXPECT_EQ(SimulatorDevices::device(parse("<key>UDID</key><integer>1</integer>"), models), std::nullopt);
  EXPECT_EQ(SimulatorDevices::device(parse(""), models), std::nullopt);

  // Booted means a numeric state equal to 3, whether integer or real; a string "3", a boolean, -3,
  // 1 or a missing state is not booted.
  const std::vector<std::pair<std::string, bool>> states = {
      {"<integer>3</integer>", true}, {"<real>3.0</real>", true},  {"<integer>1</integer>", false},
      {"<string>3</string>", false},  {"<true/>", false},          {"<integer>-3</integer>", false},
  };
  for (const auto& [value, booted] : states) {
    EXPECT_EQ(SimulatorDevices::isBooted(parse("<key>state</key>" + value)), booted) << value;
  }
  EXPECT_FALSE(SimulatorDevices::isBooted(parse("")));
}

TEST(SimulatorDevices, UDIDInPath) {
  const std::string lower = "a1b2c3d4-0000-4000-8000-00000000000c";
  // The UDID is taken after "Devices/" or after the launch-label marker. It must be a full UUID,
  // followed by "/" or by the end of the text, and it comes back upper-cased.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/Users/me/Library/Developer/CoreSimulator/Devices/" + lower + "/data/Containers/Bundle/App.app/App",
       U + "C"},
      {"/Users/me/Library/Developer/CoreSimulator/Devices/" + U + "1", U + "1"},
      {"/Library/LaunchAgents/com.apple.CoreSimulator.SimDevice." + U + "2/x", U + "2"},
      // Followed by something other than "/": that occurrence fails, a later one succeeds.
      {"/Devices/" + U + "1x/Devices/" + U + "2/bin", U + "2"},
      {"/Devices/" + U + "1x", std::nullopt},
      {"/Devices/" + U.substr(0, 30), std::nullopt},
      {"/Devices/not-a-uuid-0000-0000-0000-000000000000/x", std::nullopt},
      // "Devices/" is tried before the launch-label marker.
      {"com.apple.CoreSimulator.SimDevice." + U + "3/Devices/" + U + "4/", U + "4"},
      // A "/" carrying a combining mark is not a "/".
      {"/Devices/" + U + "1/\xCC\x81", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(SimulatorDevices::udid(path), expected) << path;
  }
}

TEST(SimulatorDevices, LabelsAndNameTest) {
  const std::unordered_map<std::string, SimulatorDevice> devices = {
      {U + "1", SimulatorDevice(U + "1", "Work Phone", "iPhone 15 Pro", "iOS 17.2")},
      {U + "2", SimulatorDevice(U + "2", "Bare", std::nullopt, std::nullopt)},
      {U + "3", SimulatorDevice(U + "3", "", std::nullopt, "iOS 17.2")},
      {U + "4", SimulatorDevice(U + "4", std::nullopt, "iPad", std::nullopt)},
  };
  const std::string lower1 = "a1b2c3d4-0000-4000-8000-000000000001";
  // label is "simulator " plus the name and, when there are details, those in parentheses. With no
  // device or no name, the UDID text as passed is used instead. The UDID is upper-cased before the
  // map lookup, which is how lower1 finds U1, and hasName follows the same rule.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {lower1, "simulator Work Phone (iPhone 15 Pro, iOS 17.2)", true},
      {U + "2", "simulator Bare", true},
      {U + "3", "simulator  (iOS 17.2)", true},  // an empty name counts as a name
      {U + "4", "simulator " + U + "4", false},
      {"a1b2c3d4-0000-4000-8000-000000000009", "simulator a1b2c3d4-0000-4000-8000-000000000009", false},
  };
  for (const auto& [udid, label, named] : cases) {
    EXPECT_EQ(SimulatorDevices::label(udid, devices), label);
    EXPECT_EQ(SimulatorDevices::hasName(udid, devices), named) << udid;
  }
}

}  // namespace simulator_devices_test
