// The machine's battery and power meter as its /sys tree shows them at start.

#include "ui/foundations/live/PowerPresence.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace power_presence_test {

using testing_support::TempDir;
using testing_support::writeFile;

// Files below <sys>/class, by path.
using Tree = std::map<std::string, std::string>;

// Each case lays its files out under a fresh temporary directory standing for /sys and compares
// what PowerPresence::ofMachine reports. Going by the rows, the first flag of PowerSources follows
// a battery and the second a power meter.
TEST(PowerPresenceTest, TheMachineShowsABatteryInItsPowerSupplyClassAndAMeterInItOrItsEnergyCounters) {
  const Tree mains{{"power_supply/AC/type", "Mains\n"}, {"power_supply/AC/online", "1\n"}};
  // A battery whose scope is Device, as a wireless mouse reports, shows neither a battery nor a
  // meter.
  const Tree mouse{{"power_supply/hidpp_battery_0/type", "Battery\n"},
                   {"power_supply/hidpp_battery_0/scope", "Device\n"},
                   {"power_supply/hidpp_battery_0/present", "1\n"},
                   {"power_supply/hidpp_battery_0/capacity", "60\n"}};
  // A present system battery gives both flags.
  const Tree laptop{{"power_supply/AC/type", "Mains\n"},
                    {"power_supply/AC/online", "0\n"},
                    {"power_supply/BAT0/type", "Battery\n"},
                    {"power_supply/BAT0/present", "1\n"},
                    {"power_supply/BAT0/status", "Discharging\n"},
                    {"power_supply/BAT0/capacity", "80\n"}};
  // Without any battery, a powercap zone with a readable energy counter still gives the meter.
  const Tree counters{{"power_supply/AC/type", "Mains\n"},
                      {"powercap/intel-rapl:0/name", "package-0\n"},
                      {"powercap/intel-rapl:0/energy_uj", "123456\n"}};
  struct Case {
    const char* name;
    Tree files;
    PowerSources shown;
  };
  const std::vector<Case> cases{
      {"no power supply class", {}, {false, false}},
      {"a desktop on mains", mains, {false, false}},
      {"a wireless mouse's battery", mouse, {false, false}},
      {"a laptop", laptop, {true, true}},
      {"readable energy counters", counters, {false, true}},
  };
  for (const Case& c : cases) {
    TempDir sys;
    for (const auto& [path, contents] : c.files) {
      // The nested class folders are made first so the file can be written at its full path.
      std::filesystem::create_directories((sys / "class" / path).parent_path());
      writeFile(sys / "class" / path, contents);
    }
    // Streaming the case name makes a failure say which row broke.
    EXPECT_EQ(PowerPresence::ofMachine(sys.path().string()), c.shown) << c.name;
  }
}

}  // namespace power_presence_test
