#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/CpuEnergy.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/PowercapEnergy.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace cpu_energy_test {

namespace fs = std::filesystem;
using platform::LinuxProcessTable;
using platform::PowercapEnergy;
using platform::ProcessCensus;
using platform::ProcessEnergySource;
using testing_support::writeFile;

const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));

// A powercap zone of a fixture /sys tree.
void writeZone(const fs::path& sys, const std::string& zone, const std::string& name, uint64_t energyUj,
               uint64_t rangeUj = 262143328850) {
  const fs::path folder = sys / "class" / "powercap" / zone;
  writeFile(folder / "name", name + "\n");
  writeFile(folder / "energy_uj", std::to_string(energyUj) + "\n");
  writeFile(folder / "max_energy_range_uj", std::to_string(rangeUj) + "\n");
}

void setEnergy(const fs::path& sys, const std::string& zone, uint64_t energyUj) {
  writeFile(sys / "class" / "powercap" / zone / "energy_uj", std::to_string(energyUj) + "\n");
}

TEST(PowercapEnergyTest, ChoosesOneDomainPerPackageAndSumsThemAcrossWrapAround) {
  testing_support::TempDir dir;
  const fs::path sys = dir.path();
  // Package 0 has a core subzone (its cores alone), package 1 none; psys and
  // the mmio copy of the package are no packages' CPU domains.
  writeZone(sys, "intel-rapl:0", "package-0", 5'000'000);
  writeZone(sys, "intel-rapl:0:0", "core", 1'000'000);
  writeZone(sys, "intel-rapl:0:1", "uncore", 7'000);
  writeZone(sys, "intel-rapl:1", "package-1", 900, 1000);
  writeZone(sys, "intel-rapl:2", "psys", 8'000'000);
  writeZone(sys, "intel-rapl-mmio:0", "package-0", 5'000'000);
  PowercapEnergy energy(sys.string());
  EXPECT_EQ(energy.domainNames(), (std::vector<std::string>{"core", "package-1"}));

  // The first reading only sets where each counter stands.
  EXPECT_TRUE(energy.read().readable);
  EXPECT_EQ(energy.read().energyNj, 0u);
  setEnergy(sys, "intel-rapl:0:0", 1'250'000);  // 0.25 J
  setEnergy(sys, "intel-rapl:0", 9'000'000);    // the package's own counter is not read
  setEnergy(sys, "intel-rapl:1", 100);          // wrapped at 1000: 200 µJ
  const auto reading = energy.read();
  EXPECT_TRUE(reading.readable);
  EXPECT_EQ(reading.energyNj, 250'000'000u + 200'000u);
}

TEST(PowercapEnergyTest, DomainThatVanishesOrCannotBeReadIsLeftOutUntilItIsBack) {
  testing_support::TempDir dir;
  const fs::path sys = dir.path();
  writeZone(sys, "intel-rapl:0", "package-0", 1'000);
  writeZone(sys, "intel-rapl:1", "package-1", 1'000);
  PowercapEnergy energy(sys.string());
  energy.read();

  // Package 1 goes away: package 0 alone is counted.
  fs::remove_all(sys / "class" / "powercap" / "intel-rapl:1");
  setEnergy(sys, "intel-rapl:0", 3'000);
  auto reading = energy.read();
  EXPECT_TRUE(reading.readable);
  EXPECT_EQ(reading.energyNj, 2'000'000u);

  // Back, with a counter that moved meanwhile: it starts again from there
  // rather than charging what it used while it was gone.
  writeZone(sys, "intel-rapl:1", "package-1", 90'000);
  setEnergy(sys, "intel-rapl:0", 3'500);
  EXPECT_EQ(energy.read().energyNj, 500'000u);
  setEnergy(sys, "intel-rapl:1", 91'000);
  EXPECT_EQ(energy.read().energyNj, 1'000'000u);

  // Text that is no number, and then no counter at all: nothing is readable.
  setEnergy(sys, "intel-rapl:0", 0);
  writeFile(sys / "class" / "powercap" / "intel-rapl:0" / "energy_uj", "busy\n");
  fs::remove_all(sys / "class" / "powercap" / "intel-rapl:1");
  reading = energy.read();
  EXPECT_FALSE(reading.readable);
  EXPECT_EQ(reading.energyNj, 0u);

  // A tree without powercap has no domains and reads nothing.
  PowercapEnergy none((dir.path() / "elsewhere").string());
  EXPECT_FALSE(none.hasDomains());
  EXPECT_FALSE(none.read().readable);
}

TEST(PowercapEnergyTest, CounterOnlyRootMayReadIsNotReadable) {
  testing_support::TempDir dir;
  const fs::path sys = dir.path();
  writeZone(sys, "intel-rapl:0", "package-0", 1'000);
  // As on kernels since 5.10: energy_uj is 0400 root.
  fs::permissions(sys / "class" / "powercap" / "intel-rapl:0" / "energy_uj", fs::perms::owner_read);
  ::chmod(dir.path().c_str(), 0755);
  const int status = testing_support::runUnprivileged([&] {
    PowercapEnergy energy(sys.string());
    return energy.hasDomains() && !energy.read().readable ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// A fixture /proc and /sys: processes with their CPU ticks, the machine's
// busy ticks, and optionally a package's energy counter.
class EnergyFixture {
 public:
  fs::path proc() const { return dir_ / "proc"; }
  fs::path sys() const { return dir_ / "sys"; }
  std::string root() const { return dir_.path().string(); }

  void busy(uint64_t ticks) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    writeFile(proc() / "stat", "cpu  " + std::to_string(ticks) + " 0 0 5000 7 0 0 3 0 0\nbtime 1700000000\n");
  }
  void process(int32_t pid, uint64_t userTicks, int32_t parent = 1) {
    const fs::path folder = proc() / std::to_string(pid);
    writeFile(folder / "stat", std::to_string(pid) + " (worker) S " + std::to_string(parent) + " 1 1 0 -1 4194304 " +
                                   std::to_string(userTicks) + " 0 0 0 " + std::to_string(userTicks) +
                                   " 0 0 0 20 0 1 0 100 1000 10 0 0 4096 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    writeFile(folder / "status", "Name:\tworker\nUid:\t0\t0\t0\t0\nRssAnon:\t0 kB\n");
  }

 private:
  testing_support::TempDir dir_;
};

TEST(CpuEnergyTest, PowercapEnergyIsSharedByCpuTimeAndTheRestStaysWithTheSystem) {
  EnergyFixture fixture;
  writeZone(fixture.sys(), "intel-rapl:0", "package-0", 10'000'000);
  fixture.busy(1000);
  fixture.process(10, 100);
  fixture.process(11, 100, 10);
  fixture.process(12, 100);
  LinuxProcessTable table(fixture.proc().string(), fixture.root());
  table.allProcessIDs();
  EXPECT_EQ(table.processEnergy().source, ProcessEnergySource::powercap);
  EXPECT_EQ(table.processEnergy().domains, std::vector<std::string>{"package-0"});
  EXPECT_EQ(table.usage(10)->energyNj, 0u);  // the first listing only sets the counter's start

  // 4 busy CPU-seconds and 8 J: pid 10 ran 3 of them, 11 half of one; pid 12
  // did not run. What no process ran (0.5 s) is the system's.
  setEnergy(fixture.sys(), "intel-rapl:0", 18'000'000);
  fixture.busy(1000 + 4 * hz);
  fixture.process(10, 100 + 3 * hz);
  fixture.process(11, 100 + hz / 2, 10);
  table.allProcessIDs();
  const uint64_t first = table.usage(10)->energyNj;
  const uint64_t second = table.usage(11)->energyNj;
  EXPECT_EQ(first, 6'000'000'000u);
  EXPECT_EQ(second, 1'000'000'000u);
  EXPECT_EQ(table.usage(12)->energyNj, 0u);
  // The tree of 10 and 11 holds both shares.
  ProcessCensus& census = table.census();
  EXPECT_EQ(census.totals(*census.coalitionOf(10))->energyNj, 7'000'000'000u);

  // Processes read as having run more than the machine was busy (each is
  // read at its own moment) share the whole energy, never more.
  setEnergy(fixture.sys(), "intel-rapl:0", 20'000'000);
  fixture.busy(1000 + 5 * hz);
  fixture.process(10, 100 + 5 * hz);
  fixture.process(11, 100 + hz / 2 + hz / 2, 10);
  table.allProcessIDs();
  const uint64_t shared = (table.usage(10)->energyNj - first) + (table.usage(11)->energyNj - second);
  EXPECT_LE(shared, 2'000'000'000u);
  EXPECT_GE(shared, 1'999'999'998u);
}

TEST(CpuEnergyTest, WithoutCountersTheFittedRateIsUsedAndWithoutEitherNothingIsMeasured) {
  EnergyFixture fixture;
  fixture.busy(1000);
  fixture.process(10, 100);
  LinuxProcessTable table(fixture.proc().string(), fixture.root());
  table.allProcessIDs();
  EXPECT_EQ(table.processEnergy().source, ProcessEnergySource::none);

  fixture.process(10, 100 + 2 * hz);
  table.allProcessIDs();
  EXPECT_EQ(table.usage(10)->energyNj, 0u);

  // 6 W per busy core: two CPU-seconds are 12 J.
  table.setWattsPerBusyCore(6.0);
  fixture.process(10, 100 + 4 * hz);
  table.allProcessIDs();
  EXPECT_EQ(table.processEnergy().source, ProcessEnergySource::batteryFit);
  EXPECT_EQ(table.processEnergy().wattsPerBusyCore, 6.0);
  EXPECT_EQ(table.usage(10)->energyNj, 12'000'000'000u);

  // A rate that is no positive number withdraws it.
  table.setWattsPerBusyCore(-1.0);
  table.allProcessIDs();
  EXPECT_EQ(table.processEnergy().source, ProcessEnergySource::none);

  // Readable counters win over the fitted rate.
  writeZone(fixture.sys(), "intel-rapl:0", "package-0", 0);
  LinuxProcessTable counted(fixture.proc().string(), fixture.root());
  counted.setWattsPerBusyCore(6.0);
  counted.allProcessIDs();
  EXPECT_EQ(counted.processEnergy().source, ProcessEnergySource::powercap);
}

}  // namespace cpu_energy_test
