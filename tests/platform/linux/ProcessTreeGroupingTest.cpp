// Which group the processes of a machine without per-session cgroups land
// in: a fixture /proc tree where every process sits in the root cgroup,
// read through this system's process table, coalitions and process sampler.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/ProcessSampler.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/TempDir.h"

namespace process_tree_grouping_test {

namespace fs = std::filesystem;
using testing_support::writeFile;

const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));

// The sampler's user is the one running the test; the other owner is root,
// or nobody where the test runs as root.
const uint32_t user = ::geteuid();
const uint32_t other = user == 0 ? 65534 : 0;

struct FixtureProcess {
  int32_t pid = 0;
  int32_t parent = 1;
  uint64_t start = 0;
  uint32_t uid = 0;
  std::string name;
  uint64_t cpuTicks = 0;
};

// A /proc tree whose processes all sit in the root cgroup of a cgroup v2
// mount.
class RootCgroupMachine {
 public:
  RootCgroupMachine() {
    writeFile(proc() / "stat", "cpu 1 2 3 4\nbtime 1700000000\n");
    writeFile(proc() / "self/mountinfo", "41 31 0:38 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n");
    fs::create_directories(dir_ / "sys/fs/cgroup");
  }
  fs::path proc() const { return dir_ / "proc"; }
  std::string fsRoot() const { return dir_.path().string(); }

  // `program`: its executable below the machine's folder; empty: bin/<name>.
  void add(const FixtureProcess& p, const std::string& program = {}) {
    const fs::path folder = proc() / std::to_string(p.pid);
    writeFile(folder / "stat", std::to_string(p.pid) + " (" + p.name + ") S " + std::to_string(p.parent) + " " +
                                   std::to_string(p.pid) + " " + std::to_string(p.pid) + " 0 -1 4194304 0 0 0 0 " +
                                   std::to_string(p.cpuTicks) + " 0 0 0 20 0 1 0 " + std::to_string(p.start) +
                                   " 1000 10 0 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    const std::string uid = std::to_string(p.uid);
    writeFile(folder / "status", "Name:\t" + p.name + "\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid +
                                     "\nRssAnon:\t0 kB\nRssShmem:\t0 kB\nVmSwap:\t0 kB\n");
    writeFile(folder / "cgroup", "0::/\n");
    // The executable: a file of its name, so that an exec shows as one.
    const fs::path executable = dir_ / (program.empty() ? "bin/" + p.name : program);
    writeFile(executable, p.name);
    fs::remove(folder / "exe");
    fs::create_symlink(executable, folder / "exe");
  }
  void remove(int32_t pid) { fs::remove_all(proc() / std::to_string(pid)); }

 private:
  testing_support::TempDir dir_;
};

// One reading of a collector with pid `collector` (a new sampler, as after
// a start): the group name of every pid the sampler lists as the user's,
// and the CPU time of the coalitions it names after the collector.
struct Reading {
  std::map<int32_t, std::string> groups;
  std::vector<uint64_t> collectorCoalitionCpuNs;
};

// A collector with pid `collector` reading the machine, sample after sample.
class Collector {
 public:
  Collector(const RootCgroupMachine& machine, int32_t collector)
      : table_(machine.proc().string(), machine.fsRoot(), collector),
        coalitions_(machine.proc().string(), machine.fsRoot(), &table_.census()),
        sampler_(true, false, 10,
                 ProcessSamplerPlatform{table_, coalitions_, platform::machineAccounts(), platform::noAppIdentities()},
                 std::nullopt) {
    sampler_.groupAsCollector();
  }

  Reading read() {
    const Snapshot snapshot = sampler_.sample();
    Reading reading;
    for (const auto& [pid, process] : snapshot.processes) {
      reading.groups.emplace(pid, process.group.name);
    }
    for (const auto& [id, coalition] : snapshot.coalitions.value_or(decltype(snapshot.coalitions)::value_type{})) {
      if (coalition.group.name == "quillmered") {
        reading.collectorCoalitionCpuNs.push_back(coalition.counters.cpuTimeNs);
      }
    }
    return reading;
  }

 private:
  platform::LinuxProcessTable table_;
  platform::CgroupCoalitions coalitions_;
  ProcessSampler sampler_;
};

Reading readAs(const RootCgroupMachine& machine, int32_t collector) { return Collector(machine, collector).read(); }

std::set<int32_t> pidsIn(const Reading& reading, const std::string& group) {
  std::set<int32_t> pids;
  for (const auto& [pid, name] : reading.groups) {
    if (name == group) pids.insert(pid);
  }
  return pids;
}

// The collector was started from another owner's shell (as with setpriv),
// older than every other process of its user there; a spinner and a storm
// of short processes were started from that shell too, and a spinner apart
// (setsid, its parent gone) runs under pid 1. The collector starts again,
// this time from the user's own shell below the same daemon.
TEST(ProcessTreeGroupingTest, TheCollectorsGroupHoldsItAloneAndTreesAreNamedByTheirRootsAcrossARestart) {
  RootCgroupMachine machine;
  const std::vector<FixtureProcess> processes{
      {1, 0, 1, 0, "init", 0},
      {10, 1, 10, other, "sshd", 0},
      {11, 10, 20, other, "bash", 0},
      {20, 11, 30, user, "quillmered", 7},
      {21, 20, 31, user, "helper", 2},
      {60, 10, 33, user, "bash", 1},
      {61, 60, 34, user, "loop", 50},
      {30, 11, 40, user, "spinner", 900},
      {40, 11, 50, user, "storm", 300},
      {41, 40, 60, user, "true", 1},
      {42, 40, 61, user, "true", 1},
      {43, 42, 62, user, "true", 1},
      {50, 1, 45, user, "python3.11", 800},
  };
  for (const FixtureProcess& p : processes) machine.add(p);

  // Every process of the user but the collector's own, by the group it
  // belongs to whoever reads.
  const std::map<int32_t, std::string> apart{
      {60, "bash"},  {61, "bash"},  {30, "spinner"}, {40, "storm"},
      {41, "storm"}, {42, "storm"}, {43, "storm"},   {50, "python3.11"},
  };
  const auto expectGroups = [&](const Reading& reading, const std::set<int32_t>& collector) {
    for (const auto& [pid, group] : apart) {
      ASSERT_TRUE(reading.groups.contains(pid)) << pid;
      EXPECT_EQ(reading.groups.at(pid), group) << pid;
    }
    EXPECT_EQ(pidsIn(reading, "quillmered"), collector);
  };

  const Reading first = readAs(machine, 20);
  {
    SCOPED_TRACE("first start");
    expectGroups(first, {20, 21});
    // The kernel totals kept for the collector are its own and its child's.
    EXPECT_EQ(first.collectorCoalitionCpuNs, std::vector<uint64_t>{9 * 1'000'000'000ull / hz});
    if (user == 0) {
      // Read as root, the other owner's processes keep their own tree.
      EXPECT_EQ(first.groups.at(10), "sshd");
      EXPECT_EQ(first.groups.at(11), "sshd");
    }
  }

  machine.remove(21);
  machine.remove(20);
  machine.add({70, 60, 80, user, "quillmered", 3});
  const Reading again = readAs(machine, 70);
  {
    SCOPED_TRACE("after a restart from the user's own shell");
    expectGroups(again, {70});
    EXPECT_EQ(again.collectorCoalitionCpuNs, std::vector<uint64_t>{3 * 1'000'000'000ull / hz});
  }
}

// Trees in the root cgroup as they change under a running collector: roots
// that run `sh -c '…; exec <program>'`, a shell that started two programs
// and ended, and processes named like the collector that are not its own.
TEST(ProcessTreeGroupingTest, TreesAreNamedByWhatTheyRunNowAndOthersNamedLikeTheCollectorStayApart) {
  RootCgroupMachine machine;
  std::vector<FixtureProcess> processes{
      {1, 0, 1, 0, "init", 0},
      {20, 1, 10, user, "quillmered", 7},
      {21, 20, 11, user, "sh", 1},            // the collector's child
      {30, 1, 20, user, "sh", 1},             // sh -c 'sleep 3; exec spin-a'
      {31, 30, 21, user, "sleep", 0},
      {40, 1, 22, user, "sh", 1},             // sh -c 'sleep 3; exec spin-b'
      {41, 40, 23, user, "sleep", 0},
      {50, 1, 30, user, "sh", 1},             // sh -c 'spin-c & spin-d &'
      {51, 50, 31, user, "spin-c", 40},
      {52, 50, 32, user, "spin-d", 40},
      {60, 1, 5, user, "quillmered", 9},      // a process that calls itself so, older
      {70, 1, 40, user, "quillmered", 30},    // another collector, --maintain-once
      {71, 70, 41, user, "quillmered", 2},
  };
  for (const FixtureProcess& p : processes) machine.add(p);

  Collector collector(machine, 20);
  const Reading first = collector.read();
  const std::map<int32_t, std::string> before{
      {20, "quillmered"}, {21, "quillmered"}, {30, "sh"}, {31, "sh"}, {40, "sh"}, {41, "sh"}, {50, "sh"},
      {51, "sh"}, {52, "sh"}, {60, "quillmered (other process)"}, {70, "quillmered (other process)"},
      {71, "quillmered (other process)"},
  };
  for (const auto& [pid, group] : before) {
    EXPECT_EQ(first.groups.at(pid), group) << pid;
  }
  EXPECT_EQ(first.collectorCoalitionCpuNs, std::vector<uint64_t>{8 * 1'000'000'000ull / hz});

  // The sleeps end and their shells run their programs; the shell that
  // started two programs ends, and they are re-parented to pid 1.
  for (const int32_t pid : {31, 41, 50}) machine.remove(pid);
  machine.add({30, 1, 20, user, "spin-a", 60});
  machine.add({40, 1, 22, user, "spin-b", 60});
  machine.add({51, 1, 31, user, "spin-c", 80});
  machine.add({52, 1, 32, user, "spin-d", 80});
  const std::map<int32_t, std::string> after{
      {20, "quillmered"}, {21, "quillmered"}, {30, "spin-a"}, {40, "spin-b"}, {51, "spin-c"}, {52, "spin-d"},
      {60, "quillmered (other process)"}, {70, "quillmered (other process)"}, {71, "quillmered (other process)"},
  };
  const auto expectAfter = [&](const Reading& reading) {
    EXPECT_EQ(reading.groups.size(), after.size() + (user == 0 ? 1 : 0));  // init is root's
    for (const auto& [pid, group] : after) {
      ASSERT_TRUE(reading.groups.contains(pid)) << pid;
      EXPECT_EQ(reading.groups.at(pid), group) << pid;
    }
  };
  {
    SCOPED_TRACE("while running");
    expectAfter(collector.read());
  }
  {
    SCOPED_TRACE("after a restart");
    expectAfter(readAs(machine, 20));
  }
}

// The collector, the app and the tool run from the app's bundle, each
// started apart: only what calls itself by the collector's name without
// being it is set apart; the app and the tool keep the app's name.
TEST(ProcessTreeGroupingTest, TheProgramsOfTheCollectorsBundleKeepTheAppsName) {
  RootCgroupMachine machine;
  const std::string helpers = "Quillmere.app/Contents/Helpers/";
  machine.add({1, 0, 1, 0, "init", 0});
  machine.add({20, 1, 10, user, "quillmered", 7}, helpers + "quillmered");
  machine.add({30, 1, 20, user, "Quillmere", 50}, "Quillmere.app/Contents/MacOS/Quillmere");
  machine.add({31, 30, 21, user, "quillmere", 2}, helpers + "quillmere");   // a request the app made
  machine.add({40, 1, 30, user, "quillmered", 30}, helpers + "quillmered");  // another collector, --maintain-once
  machine.add({50, 1, 40, user, "quillmere", 3}, helpers + "quillmere");
  const std::map<int32_t, std::string> expected{
      {20, "quillmered"}, {30, "Quillmere"}, {31, "Quillmere"}, {40, "quillmered (other process)"}, {50, "Quillmere"},
  };
  Collector collector(machine, 20);
  for (const char* when : {"first reading", "next reading"}) {
    SCOPED_TRACE(when);
    const Reading reading = collector.read();
    for (const auto& [pid, group] : expected) {
      ASSERT_TRUE(reading.groups.contains(pid)) << pid;
      EXPECT_EQ(reading.groups.at(pid), group) << pid;
    }
    EXPECT_EQ(reading.collectorCoalitionCpuNs, std::vector<uint64_t>{7 * 1'000'000'000ull / hz});
  }
}

}  // namespace process_tree_grouping_test
