/*
 * Tests the Linux readers behind the HostStatistics and ServiceRegistry interfaces that the shared
 * samplers use. It runs them against fixture /proc and /sys trees, hand-written temp trees and
 * this machine. LinuxHostStatistics turns proc files into CPU ticks, page counts, swap, pressure
 * and thermal state. LinuxServiceRegistry turns power_supply and drm folders into property
 * dictionaries under service class names, which SystemSampler, PowerTelemetry, GPUUtilization and
 * PowerSampler decode. A OneReading scope makes each file or folder be read once for all calls
 * within it, and KeptFile keeps kernel files open between reads.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "core/sampling/GPUUtilization.h"
#include "core/sampling/PowerSampler.h"
#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/SystemSampler.h"
#include "platform/linux/LinuxHostStatistics.h"
#include "platform/OneReading.h"
#include "platform/linux/LinuxServiceRegistry.h"
#include "platform/linux/SysFiles.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/TempDir.h"

using platform::PropertyValue;
namespace fs = std::filesystem;

namespace linux_system_readers_test {

// Each named fixture tree lives under linux/ and holds its own proc and sys folders.
fs::path tree(const std::string& name) { return testing_support::fixturePath("linux/" + name); }

// Page counts are compared as bytes, so they are multiplied by the running system's page size.
uint64_t pageSize() { return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)); }

// A clock that always reads zero, handed to each registry under test.
uint64_t noClock() { return 0; }


TEST(LinuxHostStatistics, ReadsTicksMemoryPressureAndThermalStateOfFixtureTrees) {
  // Each row names a fixture tree and what every reader should give for it. nullopt marks a figure
  // that the tree gives no answer for.
  const struct {
    const char* tree;
    std::optional<std::array<uint32_t, 4>> load;
    uint64_t usedBytes;
    uint64_t compressedBytes;
    std::optional<uint64_t> swap;
    std::optional<int32_t> pressure;
    std::optional<int64_t> thermal;
    // 0 on a machine without swap.
    std::optional<uint64_t> swapTotal;
  } cases[] = {
      // system = 300 + irq 5 + softirq 6; idle = 5000 + iowait 40 + steal 7.
      {"laptop-discharging", std::array<uint32_t, 4>{1000, 311, 5047, 20}, 6'144'000'000, 409'600'000,
       1'024'000'000, 2, 1, 4'096'000'000},
      {"laptop-charging", std::array<uint32_t, 4>{4294967290u, 10, 100, 0}, 2'048'000'000, 0, 0, 4, 3, 0},
      {"desktop", std::array<uint32_t, 4>{10, 10, 80, 0}, 0, 0, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path root = tree(c.tree);
    platform::LinuxHostStatistics host(root / "proc", root / "sys");
    EXPECT_EQ(host.cpuLoad(), c.load) << c.tree;
    const auto vm = host.vmStatistics();
    // Used memory is internal pages plus compressor pages, in bytes. A missing vm reading counts
    // as 0 so the comparison still runs.
    EXPECT_EQ(vm ? (vm->internalPageCount + vm->compressorPageCount) * pageSize() : 0, c.usedBytes) << c.tree;
    EXPECT_EQ(vm ? vm->compressorPageCount * pageSize() : 0, c.compressedBytes) << c.tree;
    EXPECT_EQ(host.swapUsedBytes(), c.swap) << c.tree;
    EXPECT_EQ(host.swapTotalBytes(), c.swapTotal) << c.tree;
    EXPECT_EQ(host.memoryPressureLevel(), c.pressure) << c.tree;
    EXPECT_EQ(platform::linuxhost::readThermalState(root / "sys"), c.thermal) << c.tree;
  }
}

// The app reads pressure under the user's locale, where "," may be the decimal point.
TEST(LinuxHostStatistics, PressureFiguresReadTheSameUnderACommaDecimalLocale) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "proc/pressure/memory",
                             "some avg10=12.50 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n");
  // Switches on the comma-decimal locale; the test stops here if the machine lacks it.
  const testing_support::ProcessLocale locale(testing_support::commaDecimalLocale);
  ASSERT_TRUE(locale.active()) << "scripts/setup generates " << testing_support::commaDecimalLocale;
  // The figure must read the same as under the C locale, giving level 2.
  EXPECT_EQ(platform::LinuxHostStatistics(dir / "proc", dir / "sys").memoryPressureLevel(), 2);
}

TEST(LinuxHostStatistics, PressureAndThermalThresholds) {
  testing_support::TempDir dir;
  // A some avg10 below 10 gives level 1, and 10 or more gives 2. A full avg10 of 10, or a some
  // avg10 of 40 even without a full line, gives 4. A file that cannot be parsed gives nullopt.
  const struct {
    const char* psi;
    std::optional<int32_t> level;
  } pressures[] = {
      {"some avg10=9.99 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", 1},
      {"some avg10=10.00 avg60=0 avg300=0 total=0\nfull avg10=9.99 avg60=0 avg300=0 total=0\n", 2},
      {"some avg10=39.99 avg60=0 avg300=0 total=0\nfull avg10=10.00 avg60=0 avg300=0 total=0\n", 4},
      {"some avg10=40.00 avg60=0 avg300=0 total=0\n", 4},
      {"garbage\n", std::nullopt},
  };
  for (const auto& p : pressures) {
    testing_support::writeFile(dir / "proc/pressure/memory", p.psi);
    EXPECT_EQ(platform::LinuxHostStatistics(dir / "proc", dir / "sys").memoryPressureLevel(), p.level) << p.psi;
  }

  // temp is in millidegrees. Below 75'000 the state is 0, from 75'000 it is 1, from the passive
  // trip point at 85'000 it is 2, and from the critical trip point at 105'000 it is 3.
  const struct {
    int temperature;
    int64_t state;
  } temperatures[] = {{74'999, 0}, {75'000, 1}, {85'000, 2}, {104'999, 2}, {105'000, 3}};
  for (const auto& t : temperatures) {
    // Only thermal_zone3 exists, so a reader that looked only at thermal_zone0 would find nothing.
    const fs::path zone = dir / "sys/class/thermal/thermal_zone3";
    testing_support::writeFile(zone / "temp", std::to_string(t.temperature) + "\n");
    testing_support::writeFile(zone / "trip_point_0_type", "passive\n");
    testing_support::writeFile(zone / "trip_point_0_temp", "85000\n");
    testing_support::writeFile(zone / "trip_point_1_type", "critical\n");
    testing_support::writeFile(zone / "trip_point_1_temp", "105000\n");
    EXPECT_EQ(platform::linuxhost::readThermalState(dir / "sys"), t.state) << t.temperature;
  }
  // One non-numeric field in the cpu line makes the whole load unreadable.
  testing_support::writeFile(dir / "proc/stat", "cpu  1 2 x 4\n");
  EXPECT_EQ(platform::LinuxHostStatistics(dir / "proc", dir / "sys").cpuLoad(), std::nullopt);
  // Missing trees give nullopt rather than zero ticks.
  EXPECT_EQ(platform::LinuxHostStatistics(dir / "missing", dir / "missing").cpuLoad(), std::nullopt);
}

TEST(LinuxServiceRegistry, ServesTheDischargingLaptopAsBatteryDisplaysAndGPU) {
  const fs::path root = tree("laptop-discharging");
  platform::LinuxHostStatistics host(root / "proc", root / "sys");
  // The registry reads only the fixture's sys tree, with noClock as its clock.
  platform::LinuxServiceRegistry registry(root / "sys", nullptr, noClock);

  const auto battery = platform::linuxservices::readBattery(root / "sys");
  ASSERT_TRUE(battery.has_value());
  // Amperage is negative while discharging. SystemLoad is 11400 mV × 1500 mA = 17'100 mW, which
  // reads back as 17.1 W below.
  const PropertyValue::Dictionary expectedBattery{
      {"CurrentCapacity", 4500},
      {"MaxCapacity", 5000},
      {"ExternalConnected", false},
      {"IsCharging", false},
      {"Amperage", -1500},
      {"Voltage", 11400},
      {"AvgTimeToEmpty", 180},
      {"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 5000}, {"RemainingCapacity", 4500}}},
      {"PowerTelemetryData", PropertyValue::Dictionary{{"SystemLoad", 17100}}},
  };
  EXPECT_EQ(*battery, expectedBattery);

  SystemSampler sampler(host, registry);
  const SystemSnapshot snapshot = sampler.read();
  ASSERT_TRUE(snapshot.battery.has_value());
  // 4500 of 5000 is 90 percent.
  EXPECT_DOUBLE_EQ(snapshot.battery->percent, 90);
  EXPECT_TRUE(snapshot.battery->onBattery);
  EXPECT_FALSE(snapshot.battery->isCharging);
  EXPECT_DOUBLE_EQ(snapshot.battery->dischargeWatts, 17.1);
  // The memory figures match the host readings of the same fixture in the table above.
  EXPECT_EQ(snapshot.memory, (MemoryState{6'144'000'000, 409'600'000, 1'024'000'000, 2, 4'096'000'000}));
  EXPECT_EQ(snapshot.thermalState, 1);

  const auto telemetry = PowerTelemetry::read(registry);
  ASSERT_TRUE(telemetry.has_value());
  EXPECT_DOUBLE_EQ(*telemetry->systemWatts, 17.1);
  EXPECT_EQ(telemetry->adapterWatts, std::nullopt);
  EXPECT_DOUBLE_EQ(*telemetry->fullChargeWattHours, 3 * 3.85 * 5.0);
  EXPECT_DOUBLE_EQ(*telemetry->remainingWattHours, 3 * 3.85 * 4.5);
  EXPECT_EQ(telemetry->gaugeMinutesToEmpty, 180);

  // The GPU busy percentage comes from the drm folder of the same fixture.
  EXPECT_EQ(GPUUtilization::read(registry), 37.0);

  // eDP is connected but off; the HDMI display is on.
  const auto controllers = registry.services("AppleDCPExpert");
  // Display controllers are served under this class name, one dictionary per connector.
  ASSERT_TRUE(controllers.has_value());
  std::vector<DisplayController> decoded;
  for (const auto& properties : *controllers) {
    decoded.push_back(PowerSampler::displayController(properties));
  }
  // The HDMI controller DCPEXT0 comes first with state 1, then the eDP controller DCP with 0.
  EXPECT_EQ(decoded, (std::vector<DisplayController>{{"DCPEXT0", 1}, {"DCP", 0}}));
  EXPECT_EQ(PowerSampler::displayState(decoded), (DisplayState{false, 1}));
  // No idle time without logind.
  EXPECT_EQ(registry.services("IOHIDSystem"), std::vector<PropertyValue::Dictionary>{});
}

TEST(LinuxServiceRegistry, ServesTheChargingLaptopFromEnergyAndPower) {
  const fs::path root = tree("laptop-charging");
  const auto battery = platform::linuxservices::readBattery(root / "sys");
  ASSERT_TRUE(battery.has_value());
  const PropertyValue::Dictionary expected{
      {"CurrentCapacity", 3000},
      {"MaxCapacity", 5000},
      {"ExternalConnected", true},
      {"IsCharging", true},
      {"Amperage", 2000},
      {"Voltage", 11400},
      {"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 5000}, {"RemainingCapacity", 3000}}},
  };
  EXPECT_EQ(*battery, expected);
  // 3000 of 5000 is 60 percent. Charging makes dischargeWatts negative: 2000 mA × 11400 mV gives
  // −22.8 W.
  const auto state = SystemSampler::battery(*battery);
  ASSERT_TRUE(state.has_value());
  EXPECT_DOUBLE_EQ(state->percent, 60);
  EXPECT_FALSE(state->onBattery);
  EXPECT_TRUE(state->isCharging);
  EXPECT_DOUBLE_EQ(state->dischargeWatts, -22.8);

  const auto telemetry = PowerTelemetry::decode(*battery);
  ASSERT_TRUE(telemetry.has_value());
  // This battery has no PowerTelemetryData, so there is no system wattage.
  EXPECT_EQ(telemetry->systemWatts, std::nullopt);
  EXPECT_DOUBLE_EQ(*telemetry->remainingWattHours, 3 * 3.85 * 3.0);
  // No DRM folder: no display state and no GPU.
  platform::LinuxServiceRegistry registry(root / "sys", nullptr, noClock);
  EXPECT_EQ(registry.services("AppleDCPExpert"), std::nullopt);
  EXPECT_EQ(GPUUtilization::read(registry), std::nullopt);
}

TEST(LinuxServiceRegistry, DesktopHasNoBatteryAndAPercentOnlyBatteryHasNoEnergy) {
  // A tree without a battery and one that does not exist both give nullopt.
  EXPECT_EQ(platform::linuxservices::readBattery(tree("desktop") / "sys"), std::nullopt);
  EXPECT_EQ(platform::linuxservices::readBattery(tree("missing") / "sys"), std::nullopt);

  testing_support::TempDir dir;
  testing_support::writeFile(dir / "class/power_supply/BAT0/type", "Battery\n");
  testing_support::writeFile(dir / "class/power_supply/BAT0/status", "Full\n");
  testing_support::writeFile(dir / "class/power_supply/BAT0/capacity", "97\n");
  testing_support::writeFile(dir / "class/power_supply/BAT0/current_now", "0\n");
  // Only type, status, capacity and current_now exist. capacity gives CurrentCapacity with
  // MaxCapacity 100, and no voltage, energy or ExternalConnected keys appear.
  const auto battery = platform::linuxservices::readBattery(dir.path());
  ASSERT_TRUE(battery.has_value());
  const PropertyValue::Dictionary expected{
      {"CurrentCapacity", 97}, {"MaxCapacity", 100}, {"IsCharging", false}, {"Amperage", 0}};
  EXPECT_EQ(*battery, expected);
  // Without energy figures PowerTelemetry has nothing to decode.
  EXPECT_EQ(PowerTelemetry::decode(*battery), std::nullopt);

  // A removed battery is no battery.
  testing_support::writeFile(dir / "class/power_supply/BAT0/present", "0\n");
  // A present file reading 0 hides the battery even though its other files are still there.
  EXPECT_EQ(platform::linuxservices::readBattery(dir.path()), std::nullopt);
}

TEST(LinuxHostStatistics, MeminfoLinesParseWhereWellFormed) {
  using platform::linuxhost::Meminfo;
  // kB values are multiplied by 1024, so 1000 kB becomes 1'024'000 bytes and Zswap 7 kB becomes
  // 7168. A kB value too large for 64 bits once multiplied, like SwapTotal at the uint64 maximum,
  // is left out.
  const struct {
    const char* text;
    Meminfo figures;
  } cases[] = {
      {"MemTotal:       1000 kB\nMemAvailable:    400 kB\nZswap: 7 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n",
       {1'024'000, 409'600, 7168, 0, 0}},
      // A bare number is bytes; a line that is not a number leaves its figure out.
      {"MemTotal: 5\nMemAvailable: x kB\nSwapFree:\nSwapTotal: 18446744073709551615 kB\n",
       {5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      // Names are whole: "MemTotalX" is not "MemTotal"; no line feed at the end.
      {"MemTotalX: 9 kB\nMemTotal: 2 kB", {2048, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::linuxhost::parseMeminfo(c.text), c.figures) << c.text;
  }
}

// Ranges are inclusive and are counted, so "0,2-3,6" gives 1 + 2 + 1 = 4. An empty list, a
// reversed range, a non-number, an empty item or a leading minus each give nullopt.
TEST(LinuxHostStatistics, OnlineProcessorListsCountLikeSysconf) {
  const struct {
    const char* text;
    std::optional<int64_t> count;
  } cases[] = {
      {"0-7\n", 8}, {"0\n", 1}, {"0,2-3,6\n", 4}, {"0-1,4-5", 4},
      {"", std::nullopt}, {"\n", std::nullopt}, {"3-1\n", std::nullopt}, {"0-x\n", std::nullopt},
      {"0,,1\n", std::nullopt}, {"-1\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::linuxhost::parseCPUList(c.text), c.count) << c.text;
  }
  platform::LinuxHostStatistics machine("/proc", "/sys");
  // On this machine the count must match sysconf's count of online processors.
  EXPECT_EQ(machine.activeProcessorCount(), ::sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(LinuxHostStatistics, OneReadingReadsMeminfoOnce) {
  testing_support::TempDir dir;
  // Rewrites meminfo with a total of 1'000'000 kB and the given available memory and free swap,
  // against 1000 kB of swap.
  const auto writeMeminfo = [&](int availableKB, int swapFreeKB) {
    testing_support::writeFile(dir / "proc/meminfo", "MemTotal: 1000000 kB\nMemAvailable: " +
                                                         std::to_string(availableKB) +
                                                         " kB\nSwapTotal: 1000 kB\nSwapFree: " +
                                                         std::to_string(swapFreeKB) + " kB\n");
  };
  writeMeminfo(400'000, 1000);
  platform::LinuxHostStatistics host(dir / "proc", dir / "sys");
  const auto used = [&] {
    const auto vm = host.vmStatistics();
    return vm ? (vm->internalPageCount + vm->compressorPageCount) * pageSize() : 0;
  };
  {
    const platform::OneReading<platform::HostStatistics> reading(host);
    // 1'000'000 − 400'000 = 600'000 kB used, counted in whole pages, so the bytes round down to a
    // multiple of the page size.
    EXPECT_EQ(used(), 600'000 * 1024 / pageSize() * pageSize());
    // Changed after the page counts were taken: the swap figure of the same
    // reading still comes from the same read.
    writeMeminfo(100'000, 0);
    // Free swap equalled the total in the first read, so 0 bytes are used.
    EXPECT_EQ(host.swapUsedBytes(), 0u);
    EXPECT_EQ(used(), 600'000 * 1024 / pageSize() * pageSize());
  }
  // Outside a reading every call reads afresh.
  EXPECT_EQ(host.swapUsedBytes(), 1000u * 1024);
  // After the reading ends, the rewritten file gives 900'000 kB used and all 1000 kB of swap used.
  EXPECT_EQ(used(), 900'000 * 1024 / pageSize() * pageSize());
  writeMeminfo(400'000, 1000);
  // Each call outside a reading reads again, so the rewrite shows at once and swap use drops back
  // to 0.
  EXPECT_EQ(host.swapUsedBytes(), 0u);
}

TEST(LinuxServiceRegistry, OneReadingLooksEachClassUpOnceAndListsDRMOnce) {
  testing_support::TempDir dir;
  const fs::path drm = dir / "class/drm";
  testing_support::writeFile(dir / "class/power_supply/BAT0/type", "Battery\n");
  testing_support::writeFile(dir / "class/power_supply/BAT0/capacity", "50\n");
  testing_support::writeFile(drm / "card0-eDP-1/status", "connected\n");
  testing_support::writeFile(drm / "card0-eDP-1/dpms", "On\n");
  // A hand-made sys tree with one battery at 50 percent and one connected eDP connector that is
  // on.
  platform::LinuxServiceRegistry registry(dir.path(), nullptr, noClock);
  const auto capacity = [&] {
    const auto batteries = registry.services("AppleSmartBattery");
    // Gives nullopt when no battery is listed, so the comparisons below still run.
    return batteries && !batteries->empty() ? findProperty(batteries->front(), "CurrentCapacity")->integer()
                                            : std::nullopt;
  };
  {
    const platform::OneReading<platform::ServiceRegistry> reading(registry);
    EXPECT_EQ(capacity(), 50);
    const auto displays = registry.services("AppleDCPExpert");
    ASSERT_TRUE(displays.has_value());
    // The single DRM connector gives one display.
    EXPECT_EQ(displays->size(), 1u);
    // What changes during the reading is seen by the next one: the battery
    // answers as before, and the card that appeared after the DRM folder
    // was listed is not looked at.
    testing_support::writeFile(dir / "class/power_supply/BAT0/capacity", "49\n");
    testing_support::writeFile(drm / "card0/device/gpu_busy_percent", "37\n");
    EXPECT_EQ(capacity(), 50);
    EXPECT_EQ(GPUUtilization::read(registry), std::nullopt);
  }
  EXPECT_EQ(capacity(), 49);
  // Once the reading ends, both the new capacity and card0's 37 percent are seen.
  EXPECT_EQ(GPUUtilization::read(registry), 37.0);
  {
    const platform::OneReading<platform::ServiceRegistry> reading(registry);
    // A new reading lists the DRM folder again and now finds card0.
    EXPECT_EQ(GPUUtilization::read(registry), 37.0);
    EXPECT_EQ(registry.services("AppleDCPExpert")->size(), 1u);
  }
}

TEST(SysFiles, EntryNamesAreSortedWithoutDotsAndTellWhetherTheFolderExists) {
  testing_support::TempDir dir;
  for (const char* name : {"b/x", "a", ".hidden", "card10", "card1"}) {
    testing_support::writeFile(dir / name, "");
  }
  bool exists = false;
  // Entries come back sorted in byte order. .hidden is kept, the folder b is included, and card1
  // sorts before card10.
  EXPECT_EQ(platform::sysfiles::entryNames(dir.path(), &exists),
            (std::vector<std::string>{".hidden", "a", "b", "card1", "card10"}));
  EXPECT_TRUE(exists);
  // A missing path and a regular file both give an empty list with exists set to false.
  for (const fs::path& missing : {dir / "absent", dir / "a"}) {
    EXPECT_TRUE(platform::sysfiles::entryNames(missing, &exists).empty()) << missing;
    EXPECT_FALSE(exists) << missing;
  }
}

TEST(SysFiles, AKeptFileShowsTheCurrentContentEachTime) {
  // The newest pid (the last field of loadavg) moves when a process starts.
  EXPECT_TRUE(platform::sysfiles::isKernelFileSystem("/proc"));
  // /proc is a kernel file system, so the file is kept open; each read must still return the
  // current content.
  platform::sysfiles::KeptFile loadavg("/proc/loadavg", true);
  const auto newestPid = [&]() -> int64_t {
    const auto text = loadavg.read();
    const auto slash = text ? text->rfind(' ') : std::string::npos;
    // The text after the last space is the newest pid, or -1 if the file could not be read.
    return slash == std::string::npos ? -1 : std::stoll(text->substr(slash + 1));
  };
  const int64_t before = newestPid();
  ASSERT_GT(before, 0);
  // The child takes a new pid, so the newest pid read afterwards must be at least the child's.
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_GE(newestPid(), static_cast<int64_t>(child));

  // A fixture file is not on /proc or /sys: it is read by path, so a
  // replaced one is seen.
  testing_support::TempDir dir;
  EXPECT_FALSE(platform::sysfiles::isKernelFileSystem(dir.path()));
  testing_support::writeFile(dir / "meminfo", "MemTotal: 1 kB\n");
  platform::sysfiles::KeptFile fixture(dir / "meminfo", platform::sysfiles::isKernelFileSystem(dir.path()));
  EXPECT_EQ(fixture.read(), "MemTotal: 1 kB\n");
  fs::remove(dir / "meminfo");
  testing_support::writeFile(dir / "meminfo", "MemTotal: 2 kB\n");
  EXPECT_EQ(fixture.read(), "MemTotal: 2 kB\n");
  fs::remove(dir / "meminfo");
  // Once the file is removed, the read gives nullopt rather than the last content.
  EXPECT_EQ(fixture.read(), std::nullopt);
}


// True when any power_supply entry's type file reads Battery, the same mark the fixture batteries
// carry.
bool machineHasBattery() {
  const fs::path folder = "/sys/class/power_supply";
  for (const auto& name : platform::sysfiles::entryNames(folder)) {
    if (platform::sysfiles::readLine(folder / name / "type") == "Battery") {
      return true;
    }
  }
  return false;
}


// Checks the live machine: its core readings must be present and in range, and anything the
// machine lacks must be reported as absent.
TEST(MachineReadings, HaveRealTicksCoresAndMemoryAndNothingTheMachineLacks) {
  SystemSampler sampler;
  const SystemSnapshot snapshot = sampler.read();
  EXPECT_FALSE(snapshot.cpuTicks.unread);
  EXPECT_GT(uint64_t{snapshot.cpuTicks.user} + snapshot.cpuTicks.system + snapshot.cpuTicks.idle, 0u);
  EXPECT_EQ(snapshot.cpuCount, ::sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GT(snapshot.memory.usedBytes, 0u);
  // Only the levels 1, 2 and 4 exist; there is no 3.
  EXPECT_TRUE(snapshot.memory.pressureLevel == 1 || snapshot.memory.pressureLevel == 2 ||
              snapshot.memory.pressureLevel == 4);
  EXPECT_GE(snapshot.thermalState, 0);
  EXPECT_LE(snapshot.thermalState, 3);
  // The battery checks run only on a machine that has no battery, where none may be reported.
  if (!machineHasBattery()) {
    EXPECT_EQ(snapshot.battery, std::nullopt);
    EXPECT_EQ(PowerTelemetry::read(), std::nullopt);
  }
  // Without a drm folder there are no display controllers and no GPU figure.
  if (!fs::exists("/sys/class/drm")) {
    EXPECT_EQ(platform::machineServiceRegistry().services("AppleDCPExpert"), std::nullopt);
    EXPECT_EQ(GPUUtilization::read(), std::nullopt);
  }
  // With neither the system bus socket nor an address for it, idle time is empty and power
  // assertions cannot be read.
  if (!fs::exists("/run/dbus/system_bus_socket") && std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr) {
    EXPECT_EQ(platform::machineServiceRegistry().services("IOHIDSystem"), std::vector<PropertyValue::Dictionary>{});
    EXPECT_FALSE(platform::machinePowerManagement().assertionsByProcess().succeeded);
  }
}

}  // namespace linux_system_readers_test
