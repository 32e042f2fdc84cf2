/*
 * Tests SystemSampler and SystemMath against fake host and registry objects. Some tests are pure
 * cases for the CPU percentage and battery parsing. Others are full reads that pull load ticks,
 * processor count, VM statistics, swap, pressure, thermal state and battery dictionaries through
 * the fakes. The fakes record page-size queries and whether host calls fall inside an open
 * reading, so the tests check call order as well as values.
 */
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/sampling/SystemSampler.h"
#include "tests/core/sampling/FakePlatform.h"

using platform::PropertyValue;

namespace system_sampler_test {

// Builds a snapshot in which only the ticks and core count are set; battery, memory and thermal
// state keep their defaults.
SystemSnapshot withTicks(CPUTicks ticks, int64_t cpuCount) {
  SystemSnapshot snapshot;
  snapshot.cpuTicks = ticks;
  snapshot.cpuCount = cpuCount;
  return snapshot;
}


// Expected values are busy ticks over all ticks, times 100, times the later snapshot's core count.
// The first, second and fourth counters count as busy and the third does not. In the wrap case
// that gives (10 + 10 + 0) / 100 × 100 × 8 = 160. The fully busy case passes 8 cores in the
// earlier snapshot and 1 in the later, yet expects 100.
TEST(SystemSamplerCPUPercent, TakesThirtyTwoBitDifferencesAndRefusesUnreadEnds) {
  const CPUTicks nearWrap{4294967290u, 10, 100, 0};
  const struct {
    const char* name;
    CPUTicks earlier;
    CPUTicks later;
    int64_t cores;
    double percent;
  } cases[] = {
      {"user counter wrapped", nearWrap, {4, 20, 180, 0}, 8, 160.0},
      {"identical readings", nearWrap, nearWrap, 8, 0.0},
      {"nice counts as busy", {0, 0, 0, 0}, {0, 0, 50, 50}, 2, 100.0},
      {"fully busy core", {1, 1, 1, 1}, {101, 1, 1, 1}, 1, 100.0},
      // A failed read must not turn into hundreds of percent against the
      // counters' whole history.
      {"unread later ticks", {1000, 1000, 1000, 0}, CPUTicks::unreadTicks(), 8, 0.0},
      {"unread earlier ticks", CPUTicks::unreadTicks(), {1000, 1000, 90000, 0}, 8, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SystemSampler::cpuPercent(withTicks(c.earlier, 8), withTicks(c.later, c.cores)), c.percent)
        << c.name;
  }
}

// Percent is current over maximum, clamped to 0 to 100. It is the raw current when the maximum is
// missing and 0 when the maximum is 0. Watts are amperage times voltage over a million with the
// sign flipped, so -1500 × 12000 gives 18 W drawn and charging at 2000 gives -24. A missing
// ExternalConnected leaves the on-battery flag false, while false or 0 sets it.
TEST(SystemSamplerBattery, ComputesPercentFlagsAndWattsFromTheServiceProperties) {
  const struct {
    const char* name;
    PropertyValue::Dictionary properties;
    std::optional<BatteryState> expected;
  } cases[] = {
      {"80 of 100", {{"CurrentCapacity", 80}, {"MaxCapacity", 100}}, BatteryState{80, false, false, 0}},
      {"4500 of 5000", {{"CurrentCapacity", 4500}, {"MaxCapacity", 5000}}, BatteryState{90, false, false, 0}},
      {"maximum 0", {{"CurrentCapacity", 4500}, {"MaxCapacity", 0}}, BatteryState{0, false, false, 0}},
      {"maximum missing", {{"CurrentCapacity", 57}}, BatteryState{57, false, false, 0}},
      {"above the maximum", {{"CurrentCapacity", 120}, {"MaxCapacity", 100}}, BatteryState{100, false, false, 0}},
      {"negative current", {{"CurrentCapacity", -5}, {"MaxCapacity", 100}}, BatteryState{0, false, false, 0}},
      {"no current capacity", {{"MaxCapacity", 100}, {"Voltage", 12000}}, std::nullopt},
      {"current capacity of another kind", {{"CurrentCapacity", "80"}}, std::nullopt},
      {"draining", {{"CurrentCapacity", 50}, {"Amperage", -1500}, {"Voltage", 12000}, {"ExternalConnected", false}},
       BatteryState{50, true, false, 18.0}},
      {"charging", {{"CurrentCapacity", 50}, {"Amperage", 2000}, {"Voltage", 12000}, {"IsCharging", 1},
                    {"ExternalConnected", true}},
       BatteryState{50, false, true, -24.0}},
      {"voltage missing", {{"CurrentCapacity", 50}, {"Amperage", -1500}}, BatteryState{50, false, false, 0}},
      {"amperage missing", {{"CurrentCapacity", 50}, {"Voltage", 12000}}, BatteryState{50, false, false, 0}},
      {"product overflows",
       {{"CurrentCapacity", 50}, {"Amperage", std::numeric_limits<int64_t>::max()}, {"Voltage", 12000}},
       BatteryState{50, false, false, 0}},
      {"flags as numbers", {{"CurrentCapacity", 50}, {"ExternalConnected", 0}, {"IsCharging", 0}},
       BatteryState{50, true, false, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemSampler::battery(c.properties), c.expected) << c.name;
  }
}

TEST(SystemSampler, ReadsEveryPartThroughThePlatform) {
  fakes::Host host;
  host.load = std::array<uint32_t, 4>{100, 200, 300, 4};
  host.processors = 10;
  host.vm = platform::VMStatistics{300'000, 20'000, 150'000, 50'000};
  host.page = 16'384;
  host.swap = 1'048'576;
  host.swapTotal = 4'194'304;
  host.pressure = 2;
  host.thermal = 3;
  fakes::Registry registry;
  registry.classes["AppleSmartBattery"] = std::vector<PropertyValue::Dictionary>{
      {{"CurrentCapacity", 80}, {"MaxCapacity", 100}, {"ExternalConnected", false}},
      {{"CurrentCapacity", 10}, {"MaxCapacity", 100}}};

  SystemSampler sampler(host, registry);
  const SystemSnapshot snapshot = sampler.read();
  EXPECT_EQ(snapshot.cpuTicks, (CPUTicks{100, 200, 300, 4}));
  EXPECT_EQ(snapshot.cpuCount, 10);
  // Only the first battery dictionary is used, and its ExternalConnected false puts it on battery.
  EXPECT_EQ(snapshot.battery, (BatteryState{80, true, false, 0}));
  // Used memory is 300,000 − 20,000 + 150,000 + 50,000 = 480,000 pages of 16,384 bytes; the
  // compressed figure is the last count, 50,000 pages.
  EXPECT_EQ(snapshot.memory, (MemoryState{7'864'320'000, 819'200'000, 1'048'576, 2, 4'194'304}));
  EXPECT_EQ(snapshot.thermalState, 3);

  // Purgeable pages beyond the internal ones leave no app memory.
  host.vm = platform::VMStatistics{10, 20, 1, 2};
  // The first count, 10, less the second, 20, stays at 0 instead of going negative, leaving 1 + 2
  // = 3 pages.
  EXPECT_EQ(sampler.read().memory.usedBytes, 3u * 16'384);
  // The page size is asked for once per sampler.
  EXPECT_EQ(host.pageSizeCalls, 1);
}

// The fake counts host calls made while no reading is open, and readings left open; two reads must
// leave both at 0.
TEST(SystemSampler, TakesItsFiguresInOneReadingOfTheHost) {
  fakes::Host host;
  host.vm = platform::VMStatistics{1, 0, 0, 0};
  host.page = 4096;
  host.swap = 1;
  fakes::Registry registry;
  SystemSampler sampler(host, registry);
  sampler.read();
  sampler.read();
  EXPECT_EQ(host.callsOutsideReadings, 0);
  EXPECT_EQ(host.openReadings, 0);
}

// With nothing set on the fake, the ticks come back flagged unread, and memory is all zero except
// a pressure of 1. A registry class with no entries gives no battery, while the processor count
// still comes through.
TEST(SystemSampler, GivesNeutralValuesForEverythingItCannotRead) {
  fakes::Host host;
  host.processors = 4;
  fakes::Registry registry;
  registry.classes["AppleSmartBattery"] = std::nullopt;

  SystemSampler sampler(host, registry);
  const SystemSnapshot snapshot = sampler.read();
  EXPECT_TRUE(snapshot.cpuTicks.unread);
  EXPECT_EQ(snapshot.cpuTicks, CPUTicks::unreadTicks());
  EXPECT_EQ(snapshot.battery, std::nullopt);
  EXPECT_EQ(snapshot.memory, (MemoryState{0, 0, 0, 1}));
  EXPECT_EQ(snapshot.cpuCount, 4);
}

// A zero page size from the host falls back to sysconf, so one page in use reports exactly the
// process page size.
TEST(SystemSampler, FallsBackToTheProcessPageSize) {
  fakes::Host host;
  host.vm = platform::VMStatistics{1, 0, 0, 0};
  host.page = 0;
  fakes::Registry registry;
  SystemSampler sampler(host, registry);
  EXPECT_EQ(sampler.read().memory.usedBytes, static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
}

// 50 busy of 100 ticks on 4 cores is 200%. The battery, memory and thermal state are copied from
// the later snapshot, a NaN percent included.
TEST(SystemMath, UsageTakesTheLaterReadingsStateAsItIs) {
  SystemSnapshot earlier = withTicks({0, 0, 0, 0}, 4);
  earlier.battery = BatteryState{90, true, false, 5};
  earlier.thermalState = 0;
  SystemSnapshot later = withTicks({50, 0, 50, 0}, 4);
  later.battery = BatteryState{std::numeric_limits<double>::quiet_NaN(), true, false, 6};
  later.memory = MemoryState{1, 2, 3, 4};
  later.thermalState = 2;

  const SystemUsage usage = SystemMath::usage(earlier, later);
  EXPECT_DOUBLE_EQ(usage.cpuPercent, 200.0);
  ASSERT_TRUE(usage.battery.has_value());
  EXPECT_TRUE(std::isnan(usage.battery->percent));
  EXPECT_EQ(usage.battery->dischargeWatts, 6);
  EXPECT_EQ(usage.memory, later.memory);
  EXPECT_EQ(usage.thermalState, 2);
}

}  // namespace system_sampler_test
