/*
 * Tests for SimulatorDevice, a value made of a UDID plus an optional name, model and runtime. The
 * constructor upper-cases the UDID, and equality and hashing cover all four fields. Wording
 * helpers derive a display name, a platform and a details line from those fields. The JSON
 * conversion writes only the fields that are present and requires a string UDID when reading.
 */
#include "core/sampling/SimulatorDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace simulator_device_test {

TEST(SimulatorDevice, StoresUpperCaseUDIDAndComparesAllFields) {
  // The UDID is given in lower case to show that the constructor upper-cases it; decoding from
  // JSON later in this file does not.
  const SimulatorDevice device("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "Phone", std::nullopt, std::nullopt);
  EXPECT_EQ(device.udid, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  // The third argument is the model, and an empty model is not the same as no model.
  EXPECT_NE(device, SimulatorDevice(device.udid, "Phone", "", std::nullopt));
  // Three devices but two distinct values: the second equals the first because {} builds an empty
  // optional, while the third moves "Phone" from name to model and so compares and hashes apart.
  const std::unordered_set<SimulatorDevice> set{device, SimulatorDevice(device.udid, "Phone", {}, {}),
                                                SimulatorDevice(device.udid, {}, "Phone", {})};
  EXPECT_EQ(set.size(), 2u);
}

TEST(SimulatorDevice, Wording) {
  const std::string udid = "1A2B3C4D-0000-0000-0000-000000000000";
  struct Case {
    SimulatorDevice device;
    std::string displayName;
    std::optional<std::string> platform;
    std::optional<std::string> details;
  };
  // A given name keeps its spaces and gains " (sim)". An empty or missing name falls back to the
  // platform taken from the runtime plus the first eight UDID characters, as in "iOS Simulator
  // 1A2B3C4D". With no UDID only "Simulator" or "watchOS Simulator" is left, and the short UDID
  // "ab" is shown upper-cased in full. Details join model and runtime with ", ". A model alone
  // gives no platform, and neither does a runtime of only spaces.
  const std::vector<Case> cases = {
      {{udid, " My Phone ", "iPhone 15", "iOS 17.2"}, " My Phone  (sim)", "iOS", "iPhone 15, iOS 17.2"},
      {{udid, "", std::nullopt, "iOS 17.2"}, "iOS Simulator 1A2B3C4D", "iOS", "iOS 17.2"},
      {{udid, std::nullopt, "Apple Watch", std::nullopt}, "Simulator 1A2B3C4D", std::nullopt, "Apple Watch"},
      {{"", std::nullopt, std::nullopt, std::nullopt}, "Simulator", std::nullopt, std::nullopt},
      {{"", std::nullopt, std::nullopt, "  watchOS  10.1"}, "watchOS Simulator", "watchOS", "  watchOS  10.1"},
      {{"ab", std::nullopt, std::nullopt, "   "}, "Simulator AB", std::nullopt, "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.device.displayName(), c.displayName);
    EXPECT_EQ(c.device.platformName(), c.platform);
    EXPECT_EQ(c.device.details(), c.details);
  }
}

TEST(SimulatorDevice, JSONForm) {
  nlohmann::ordered_json json = SimulatorDevice("abc", "Phone", std::nullopt, "iOS 17.2");
  // Keys come out in the order udid, name, runtime, and the absent model is left out.
  EXPECT_EQ(json.dump(), R"({"udid":"ABC","name":"Phone","runtime":"iOS 17.2"})");
  // Decoding keeps the UDID as written.
  const auto decoded = nlohmann::json::parse(R"({"udid":"abc","model":"iPad"})").get<SimulatorDevice>();
  EXPECT_EQ(decoded.udid, "abc");
  EXPECT_EQ(decoded.model, "iPad");
  EXPECT_EQ(decoded.name, std::nullopt);
  // A missing udid key or a non-string udid makes decoding throw, while every other field may be
  // absent.
  EXPECT_THROW(nlohmann::json::parse(R"({"name":"x"})").get<SimulatorDevice>(), nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json::parse(R"({"udid":1})").get<SimulatorDevice>(), nlohmann::json::exception);
}

}  // namespace simulator_device_test
