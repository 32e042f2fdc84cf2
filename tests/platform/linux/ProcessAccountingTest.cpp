// What the machine's process table and coalitions record of real processes:
// threads, short-lived and reaped children, cgroups, exec, shared memory and
// other users' processes. Figures are compared with the kernel's own
// accounts of the same processes, never with the wall clock.
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/ProcessSampler.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace process_accounting_test {

namespace fs = std::filesystem;
using platform::CgroupCoalitions;
using platform::LinuxProcessTable;
using platform::ProcessCensus;

constexpr uint64_t mebibyte = 1 << 20;

uint64_t threadCPUNs(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Runs on the CPU until this process has used `ns` more CPU time.
void burn(uint64_t ns) {
  const uint64_t until = threadCPUNs(CLOCK_PROCESS_CPUTIME_ID) + ns;
  volatile uint64_t n = 0;
  while (threadCPUNs(CLOCK_PROCESS_CPUTIME_ID) < until) {
    for (int i = 0; i < 10000; ++i) n = n + 1;
  }
}

// This process's CPU time and that of the children it waited for.
uint64_t selfAndChildrenNs() {
  const auto ns = [](const rusage& usage) {
    return static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000'000ull +
           static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000ull;
  };
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return ns(self) + ns(children);
}

// A pipe for one-byte messages (and 64-bit figures) between processes.
struct Channel {
  int fds[2] = {-1, -1};
  Channel() { EXPECT_EQ(pipe(fds), 0); }
  ~Channel() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  void send(uint64_t value = 0) const { EXPECT_EQ(write(fds[1], &value, sizeof value), ssize_t(sizeof value)); }
  uint64_t receive() const {
    uint64_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
      const ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return ~0ull;
      }
      got += static_cast<size_t>(n);
    }
    return value;
  }
  // Whether a message waits within `limit` (a hung peer fails the test
  // instead of hanging it).
  bool waiting(std::chrono::milliseconds limit) const {
    pollfd ready{.fd = fds[0], .events = POLLIN, .revents = 0};
    return poll(&ready, 1, static_cast<int>(limit.count())) == 1;
  }
};

// A process of the test, killed and waited for when the test ends. An
// orphan is started through an intermediate process that exits at once, so
// that it is adopted by pid 1 and roots a process tree of its own.
class Spawned {
 public:
  // A pid to start the process on (as a checkpoint restore does); pid() is
  // -1 when the kernel refuses it.
  struct AtPid {
    pid_t pid;
  };
  Spawned(const std::function<void()>& body, AtPid at) {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(&at.pid);
    args.set_tid_size = 1;
    const long pid = syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0) {
      body();
      _exit(0);
    }
    pid_ = static_cast<pid_t>(pid);
    own_ = true;
  }
  Spawned(const std::function<void()>& body, bool orphan) {
    if (!orphan) {
      pid_ = fork();
      if (pid_ == 0) {
        body();
        _exit(0);
      }
      own_ = true;
      return;
    }
    Channel report;
    const pid_t middle = fork();
    if (middle == 0) {
      const pid_t grandchild = fork();
      if (grandchild == 0) {
        body();
        _exit(0);
      }
      report.send(static_cast<uint64_t>(grandchild));
      _exit(0);
    }
    pid_ = static_cast<pid_t>(report.receive());
    int status = 0;
    waitpid(middle, &status, 0);
  }
  ~Spawned() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      if (own_) {
        int status = 0;
        waitpid(pid_, &status, 0);
      }
    }
  }
  pid_t pid() const { return pid_; }
  // The parent pid the kernel shows for it.
  int32_t parentPid() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos ? -1 : std::atoi(text.c_str() + close + 4);
  }

 private:
  pid_t pid_ = -1;
  bool own_ = false;
};

// The machine's /proc read by a fresh census, with its coalitions.
struct Machine {
  LinuxProcessTable table{"/proc", "/"};
  CgroupCoalitions coalitions{"/proc", "/", &table.census()};

  // Lists the machine and reads one coalition's CPU time and bytes written.
  std::pair<uint64_t, uint64_t> coalitionCounters(uint64_t id) {
    table.allProcessIDs();
    std::array<uint64_t, 64> words{};
    EXPECT_EQ(coalitions.resourceUsage(id, words.data(), sizeof words), 0);
    return {words[3], words[7]};
  }
};

void expectWithin(double actual, double expected, double share, const std::string& what) {
  EXPECT_NEAR(actual, expected, expected * share) << what;
}

TEST(ProcessAccountingTest, ThreeSpinningThreadsCountAsThreeCores) {
  Channel ready;
  Spawned spinner(
      [&] {
        static std::atomic<bool> stop{false};
        for (int i = 0; i < 3; ++i) {
          std::thread([] {
            volatile uint64_t n = 0;
            while (!stop) n = n + 1;
          }).detach();
        }
        ready.send();
        pause();  // the main thread sleeps
      },
      false);
  ready.receive();
  LinuxProcessTable table;
  // The kernel's own account: every thread's run time.
  const auto threadsNs = [&] {
    uint64_t total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(spinner.pid()) + "/task")) {
      std::ifstream schedstat(task.path() / "schedstat");
      uint64_t ns = 0;
      schedstat >> ns;
      total += ns;
    }
    return total;
  };
  const auto recordedNs = [&] {
    const auto record = table.usage(spinner.pid());
    EXPECT_TRUE(record.has_value());
    return record ? record->userTime + record->systemTime : 0;
  };
  // Both accounts are read while the spinner is stopped, so that they are of
  // the same moment however long this test waits for a processor.
  const auto whileStopped = [&](const std::function<void()>& read) {
    ASSERT_EQ(kill(spinner.pid(), SIGSTOP), 0);
    const bool stopped = testing_support::waitUntil(
        [&] {
          for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(spinner.pid()) + "/task")) {
            std::ifstream stat(task.path() / "stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T') return false;
          }
          return true;
        },
        std::chrono::seconds(60));
    if (stopped) read();
    ASSERT_EQ(kill(spinner.pid(), SIGCONT), 0);
    ASSERT_TRUE(stopped) << "the spinner did not stop";
  };
  uint64_t kernelBefore = 0;
  uint64_t recordedBefore = 0;
  ASSERT_NO_FATAL_FAILURE(whileStopped([&] {
    kernelBefore = threadsNs();
    recordedBefore = recordedNs();
  }));
  ASSERT_TRUE(testing_support::waitUntil([&] { return threadsNs() - kernelBefore >= 1'000'000'000u; },
                                         std::chrono::seconds(120)))
      << "the spinning threads did not get to run";
  uint64_t kernel = 0;
  uint64_t recorded = 0;
  ASSERT_NO_FATAL_FAILURE(whileStopped([&] {
    kernel = threadsNs() - kernelBefore;
    recorded = recordedNs() - recordedBefore;
  }));
  expectWithin(static_cast<double>(recorded), static_cast<double>(kernel), 0.10, "three threads' CPU time");
}

TEST(ProcessAccountingTest, StormOfShortChildrenIsChargedToTheirTree) {
  Channel go;
  Channel done;
  Spawned parent(
      [&] {
        go.receive();
        const uint64_t before = selfAndChildrenNs();
        for (int i = 0; i < 200; ++i) {
          const pid_t child = fork();
          if (child == 0) {
            burn(10'000'000);
            _exit(0);
          }
          int status = 0;
          waitpid(child, &status, 0);
        }
        done.send(selfAndChildrenNs() - before);
        pause();
      },
      true);
  if (parent.parentPid() != 1) {
    GTEST_SKIP() << "orphans are adopted by a subreaper here, not pid 1";
  }
  Machine machine;
  machine.table.allProcessIDs();
  const auto id = machine.coalitions.coalitionID(parent.pid());
  ASSERT_TRUE(id.has_value());
  if (!(*id & ProcessCensus::treeBit)) {
    GTEST_SKIP() << "the test runs in a leaf cgroup; its processes form no tree";
  }
  const auto before = machine.coalitionCounters(*id);
  go.send();
  const uint64_t used = done.receive();
  const auto after = machine.coalitionCounters(*id);
  ASSERT_GT(used, 1'000'000'000u);
  expectWithin(static_cast<double>(after.first - before.first), static_cast<double>(used), 0.10,
               "CPU of 200 children that exited between two readings");
}

// The machine's busy CPU ticks (user, nice, system, irq, softirq), as the
// energy source counts them.
uint64_t machineBusyTicks() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
  stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
  return user + nice + system + irq + softirq;
}

// Children that live and exit between two listings, each a fraction of a
// second: the CPU time charged to their tree gets its share of the
// interval's energy like any other, from powercap counters (a fixture zone
// counting the watts per busy core over the machine's busy time) and from a
// battery fit alike.
TEST(ProcessAccountingTest, ChildrenThatExitedBetweenListingsGetTheirShareOfEnergy) {
  constexpr double watts = 6.47;
  const auto hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const bool powercap : {false, true}) {
    SCOPED_TRACE(powercap ? "powercap" : "battery fit");
    testing_support::TempDir root;
    const fs::path zone = root / "sys" / "class" / "powercap" / "intel-rapl:0";
    double energyUj = 1e6;
    if (powercap) {
      testing_support::writeFile(zone / "name", "package-0\n");
      testing_support::writeFile(zone / "max_energy_range_uj", "1000000000000\n");
      testing_support::writeFile(zone / "energy_uj", "1000000\n");
    }
    // No cgroup mount under the fixture root: every process belongs to its tree.
    LinuxProcessTable table("/proc", root.path().string());
    ProcessCensus& census = table.census();
    if (!powercap) {
      census.energy().setWattsPerBusyCore(watts);
    }
    Channel go;
    Channel done;
    Spawned parent(
        [&] {
          go.receive();
          for (int i = 0; i < 40; ++i) {
            const pid_t child = fork();
            if (child == 0) {
              burn(25'000'000);
              _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
          }
          done.send();
          pause();
        },
        true);
    if (parent.parentPid() != 1) {
      GTEST_SKIP() << "orphans are adopted by a subreaper here, not pid 1";
    }
    const uint64_t busyBefore = machineBusyTicks();
    table.allProcessIDs();
    const auto id = census.coalitionOf(parent.pid());
    ASSERT_TRUE(id.has_value());
    const auto before = census.totals(*id);
    ASSERT_TRUE(before.has_value());
    go.send();
    done.receive();
    // A longer interval keeps the moments at which the machine's busy time
    // and the processes are read from weighing in the shares.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (powercap) {
      energyUj += watts * static_cast<double>(machineBusyTicks() - busyBefore) / hz * 1e6;
      testing_support::writeFile(zone / "energy_uj", std::to_string(static_cast<uint64_t>(energyUj)) + "\n");
    }
    table.allProcessIDs();
    ASSERT_EQ(census.energy().last().source,
              powercap ? platform::ProcessEnergySource::powercap : platform::ProcessEnergySource::batteryFit);
    const auto after = census.totals(*id);
    ASSERT_TRUE(after.has_value());
    const double cpuSeconds = static_cast<double>(after->cpuNs - before->cpuNs) / 1e9;
    const double joules = static_cast<double>(after->energyNj - before->energyNj) / 1e9;
    ASSERT_GT(cpuSeconds, 0.8) << "the children did not get to run";
    expectWithin(joules, cpuSeconds * watts, 0.10, "energy of 40 children that exited between two listings");
  }
}

TEST(ProcessAccountingTest, ChildSampledAliveThenReapedIsCountedOnce) {
  testing_support::TempDir dir;
  const std::string file = (dir / "written").string();
  Channel start;
  Channel half;
  Channel go;
  Channel reaped;
  Spawned shell(
      [&] {
        start.receive();
        const uint64_t before = selfAndChildrenNs();
        const pid_t writer = fork();
        if (writer == 0) {
          const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          std::vector<char> block(mebibyte, 'x');
          const auto writeHalf = [&] {
            burn(150'000'000);
            for (int i = 0; i < 25; ++i) {
              if (write(fd, block.data(), block.size()) != ssize_t(block.size())) _exit(1);
            }
          };
          writeHalf();
          half.send(static_cast<uint64_t>(getpid()));
          go.receive();
          writeHalf();
          close(fd);
          _exit(0);
        }
        int status = 0;
        waitpid(writer, &status, 0);
        reaped.send(selfAndChildrenNs() - before);
        pause();
      },
      true);
  if (shell.parentPid() != 1) {
    GTEST_SKIP() << "orphans are adopted by a subreaper here, not pid 1";
  }
  Machine machine;
  machine.table.allProcessIDs();
  const auto id = machine.coalitions.coalitionID(shell.pid());
  ASSERT_TRUE(id.has_value());
  if (!(*id & ProcessCensus::treeBit)) {
    GTEST_SKIP() << "the test runs in a leaf cgroup; its processes form no tree";
  }
  const auto before = machine.coalitionCounters(*id);
  const uint64_t shellBefore = machine.table.usage(shell.pid())->diskBytesWritten;

  start.send();
  const auto writer = static_cast<int32_t>(half.receive());
  const auto middle = machine.coalitionCounters(*id);  // the writer alive, half written
  const auto writerRecord = machine.table.usage(writer);
  ASSERT_TRUE(writerRecord.has_value());
  go.send();
  const uint64_t used = reaped.receive();
  const auto after = machine.coalitionCounters(*id);
  const uint64_t shellAfter = machine.table.usage(shell.pid())->diskBytesWritten;

  // The tree: every byte and every CPU second once. (The kernel may count a
  // page or two more than the data: the slack is far below a double count.)
  constexpr double slack = 64 * 1024;
  EXPECT_NEAR(after.second - before.second, 50 * mebibyte, slack);
  EXPECT_GE(middle.second - before.second, 25 * mebibyte);
  expectWithin(static_cast<double>(after.first - before.first), static_cast<double>(used), 0.10,
               "CPU of a child read alive, then reaped");
  // The rows: the writer's half as its own; the shell only what the writer
  // wrote after its last reading, not the writer's whole 50 MiB again.
  EXPECT_NEAR(writerRecord->diskBytesWritten, 25 * mebibyte, slack);
  EXPECT_NEAR(shellAfter - shellBefore, 25 * mebibyte, slack);
}

// A cgroup of the unified hierarchy made for a test, and removed after it.
class TestCgroup {
 public:
  explicit TestCgroup(const std::optional<std::string>& mount) {
    if (!mount) {
      reason_ = "no cgroup v2 hierarchy is mounted";
      return;
    }
    folder_ = *mount + "/quillmere-test-" + std::to_string(getpid());
    if (mkdir(folder_.c_str(), 0755) != 0) {
      reason_ = "cannot make a cgroup under " + *mount + ": " + std::strerror(errno);
      folder_.clear();
    }
  }
  ~TestCgroup() {
    if (!folder_.empty()) {
      // Emptied once its last process is reaped; the kernel may take a moment.
      for (int attempt = 0; attempt < 200 && rmdir(folder_.c_str()) != 0 && errno == EBUSY; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  const std::string& skipReason() const { return reason_; }
  const std::string& folder() const { return folder_; }
  bool add(pid_t pid) const {
    std::ofstream procs(folder_ + "/cgroup.procs");
    procs << pid << std::flush;
    return procs.good();
  }

 private:
  std::string folder_;
  std::string reason_;
};

TEST(ProcessAccountingTest, LeafCgroupGivesItsCpuStatWithExitedChildren) {
  Machine machine;
  TestCgroup cgroup(machine.table.census().cgroupMount());
  if (!cgroup.skipReason().empty()) {
    GTEST_SKIP() << cgroup.skipReason();
  }
  Channel go;
  Channel done;
  std::optional<Spawned> member;
  member.emplace(
      [&] {
        go.receive();
        const uint64_t before = selfAndChildrenNs();
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
          const pid_t child = fork();
          if (child == 0) {
            burn(100'000'000);
            _exit(0);
          }
          children.push_back(child);
        }
        for (const pid_t child : children) {
          int status = 0;
          waitpid(child, &status, 0);
        }
        done.send(selfAndChildrenNs() - before);
        pause();
      },
      false);
  if (!cgroup.add(member->pid())) {
    member.reset();
    GTEST_SKIP() << "cannot move a process into " << cgroup.folder();
  }
  machine.table.allProcessIDs();
  struct stat folder{};
  ASSERT_EQ(stat(cgroup.folder().c_str(), &folder), 0);
  const auto id = machine.coalitions.coalitionID(member->pid());
  ASSERT_EQ(id, static_cast<uint64_t>(folder.st_ino));
  const auto before = machine.coalitionCounters(*id);
  go.send();
  const uint64_t used = done.receive();
  const auto after = machine.coalitionCounters(*id);
  expectWithin(static_cast<double>(after.first - before.first), static_cast<double>(used), 0.10,
               "cpu.stat of a cgroup whose children exited");
  member.reset();  // killed and reaped, so that the cgroup can go
}

TEST(ProcessAccountingTest, ExecShowsAsANewProcessWithTheNewName) {
  Channel go;
  Spawned process(
      [&] {
        go.receive();
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
      },
      false);
  ProcessSampler sampler(false, false, 10);
  const Snapshot first = sampler.sample();
  ASSERT_TRUE(first.processes.contains(process.pid()));
  EXPECT_NE(first.processes.at(process.pid()).name, "sleep");

  go.send();
  const std::string exe = "/proc/" + std::to_string(process.pid()) + "/exe";
  ASSERT_TRUE(testing_support::waitUntil(
      [&] {
        std::error_code error;
        return fs::read_symlink(exe, error).filename() == "sleep";
      },
      std::chrono::seconds(60)));
  const Snapshot second = sampler.sample();
  ASSERT_TRUE(second.processes.contains(process.pid()));
  EXPECT_EQ(second.processes.at(process.pid()).name, "sleep");
  EXPECT_EQ(second.processes.at(process.pid()).startTime, first.processes.at(process.pid()).startTime);
}

uint64_t statusKilobytes(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      return std::stoull(line.substr(key.size() + 1));
    }
  }
  return 0;
}

// A process's share of the shared memory it maps (Pss_Shmem of a fresh
// smaps_rollup).
uint64_t sharedShare(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss_Shmem:", 0) == 0) {
      return std::stoull(line.substr(10)) * 1024;
    }
  }
  return 0;
}

// Waits until the kernel has freed the mappings of a mapper that ended: the
// shares of the mappers left add up to the `bytes` they map between them
// again. Reaping a process does not free its memory while something else
// holds it (a census of a test beside this one reading its smaps_rollup,
// say); that holder's last read frees it, a moment later.
bool sharesAddUpTo(const std::vector<pid_t>& mappers, uint64_t bytes) {
  return testing_support::waitUntil(
      [&] {
        uint64_t shares = 0;
        for (const pid_t pid : mappers) shares += sharedShare(pid);
        // Pss is rounded down per mapping, to well within a page each.
        return shares + 4096 * mappers.size() >= bytes;
      },
      std::chrono::seconds(60));
}

TEST(ProcessAccountingTest, SharedMemoryMappedByFourIsCountedOnce) {
  constexpr size_t size = 200 * mebibyte;
  const int memory = memfd_create("quillmere-test", 0);
  ASSERT_GE(memory, 0);
  ASSERT_EQ(ftruncate(memory, size), 0);
  Channel ready;
  std::vector<std::unique_ptr<Spawned>> mappers;
  for (int i = 0; i < 4; ++i) {
    mappers.push_back(std::make_unique<Spawned>(
        [&] {
          auto* bytes = static_cast<volatile char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
          if (bytes == MAP_FAILED) _exit(1);
          for (size_t at = 0; at < size; at += 4096) bytes[at] = 1;
          ready.send();
          pause();
        },
        false));
  }
  close(memory);
  for (int i = 0; i < 4; ++i) ready.receive();

  LinuxProcessTable table;
  table.allProcessIDs();
  uint64_t footprints = 0;
  uint64_t private_ = 0;
  for (const auto& mapper : mappers) {
    const auto record = table.usage(mapper->pid());
    ASSERT_TRUE(record.has_value());
    footprints += record->physFootprint;
    private_ += (statusKilobytes(mapper->pid(), "RssAnon") + statusKilobytes(mapper->pid(), "VmSwap")) * 1024;
  }
  expectWithin(static_cast<double>(footprints - private_), static_cast<double>(size), 0.05,
               "one 200 MiB memfd mapped by four processes");

  // One mapper ends; the three left sleeping now hold it all between them.
  mappers.pop_back();
  std::vector<pid_t> left;
  for (const auto& mapper : mappers) left.push_back(mapper->pid());
  ASSERT_TRUE(sharesAddUpTo(left, size)) << "the ended mapper's memory was not freed";
  table.allProcessIDs();
  footprints = 0;
  private_ = 0;
  for (const auto& mapper : mappers) {
    footprints += table.usage(mapper->pid())->physFootprint;
    private_ += (statusKilobytes(mapper->pid(), "RssAnon") + statusKilobytes(mapper->pid(), "VmSwap")) * 1024;
  }
  expectWithin(static_cast<double>(footprints - private_), static_cast<double>(size), 0.05,
               "the memfd after one of its four mappers ended");
}

// The kernel's own account of a process's footprint: private anonymous
// memory and swap from status, and its share of shared memory from a fresh
// smaps_rollup.
uint64_t kernelFootprint(pid_t pid) {
  return (statusKilobytes(pid, "RssAnon") + statusKilobytes(pid, "VmSwap")) * 1024 + sharedShare(pid);
}

// A process that maps a shared memory file whole, touches as much of it as
// it is told (a page in every 4096 bytes from the start), or unmaps it, and
// answers each request once done; it sleeps in between.
class Mapper {
 public:
  static constexpr uint64_t unmapAll = 0;
  static constexpr std::chrono::seconds patience{60};

  // `at`: the pid to start on; none: any.
  Mapper(int memory, size_t size, size_t touched, std::optional<pid_t> at = std::nullopt)
      : process_(at ? Spawned([&] { serve(memory, size, touched); }, Spawned::AtPid{*at})
                    : Spawned([&] { serve(memory, size, touched); }, false)) {}
  pid_t pid() const { return process_.pid(); }
  // Whether it mapped and touched what it was first told.
  bool ready() const { return answer(); }
  bool touch(size_t bytes) const {
    requests_.send(bytes);
    return answer();
  }
  bool unmap() const {
    requests_.send(unmapAll);
    return answer();
  }

 private:
  bool answer() const { return pid() > 0 && done_.waiting(patience) && done_.receive() == 1; }
  void serve(int memory, size_t size, size_t touched) const {
    auto* bytes = static_cast<volatile char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
    if (bytes == MAP_FAILED) _exit(1);
    for (size_t at = 0; at < touched; at += 4096) bytes[at] = 1;
    done_.send(1);
    for (;;) {
      const uint64_t request = requests_.receive();
      if (request == unmapAll) {
        munmap(const_cast<char*>(bytes), size);
      } else {
        for (size_t at = 0; at < std::min<size_t>(request, size); at += 4096) bytes[at] = 1;
      }
      done_.send(1);
    }
  }

  Channel requests_;
  Channel done_;
  Spawned process_;
};

// A shared memory file of `size` bytes; -1 when none could be made.
int sharedMemoryFile(size_t size) {
  const int memory = memfd_create("quillmere-test", MFD_CLOEXEC);
  if (memory >= 0 && ftruncate(memory, static_cast<off_t>(size)) != 0) {
    close(memory);
    return -1;
  }
  return memory;
}

// Every listing gives each mapper about the footprint the kernel gives it,
// also to mappers that sleep while the others map, unmap, start and end.
TEST(ProcessAccountingTest, ShareOfSharedMemoryFollowsTheKernelsAcrossListings) {
  constexpr size_t size = 256 * mebibyte;
  const int memory = sharedMemoryFile(size);
  ASSERT_GE(memory, 0);
  std::vector<std::unique_ptr<Mapper>> mappers;
  for (const size_t touched : {size, size, size / 2}) {
    mappers.push_back(std::make_unique<Mapper>(memory, size, touched));
    ASSERT_TRUE(mappers.back()->ready());
  }
  LinuxProcessTable table;
  const auto expectTheKernels = [&](const std::string& step) {
    table.allProcessIDs();
    for (const auto& mapper : mappers) {
      if (!mapper) continue;
      const auto listed = table.census().listed(mapper->pid());
      ASSERT_TRUE(listed.has_value()) << step;
      expectWithin(static_cast<double>(listed->footprint), static_cast<double>(kernelFootprint(mapper->pid())),
                   0.03, step + ": mapper " + std::to_string(mapper->pid()));
    }
  };
  for (int listing = 0; listing < 3; ++listing) {
    expectTheKernels("nothing moved");
  }
  ASSERT_TRUE(mappers[2]->touch(size));
  expectTheKernels("the third touched the second half too");
  ASSERT_TRUE(mappers[0]->unmap());
  expectTheKernels("the first unmapped it");
  mappers[1].reset();
  ASSERT_TRUE(sharesAddUpTo({mappers[0]->pid(), mappers[2]->pid()}, size)) << "the second's memory was not freed";
  expectTheKernels("the second ended");
  mappers.push_back(std::make_unique<Mapper>(memory, size, size));
  ASSERT_TRUE(mappers.back()->ready());
  expectTheKernels("a fourth started and touched it whole");
  close(memory);
}

// A process on a pid that another one had carries nothing of that one's
// share, whether a listing saw the other end first or not; and the process
// that shared with the one that ended holds the memory alone.
TEST(ProcessAccountingTest, ProcessOnAReusedPidHasItsOwnShareOfSharedMemory) {
  constexpr size_t size = 128 * mebibyte;
  for (const bool listedBetween : {true, false}) {
    SCOPED_TRACE(listedBetween ? "a listing between" : "no listing between");
    const int shared = sharedMemoryFile(size);
    const int alone = sharedMemoryFile(size);
    ASSERT_GE(shared, 0);
    ASSERT_GE(alone, 0);
    const Mapper partner(shared, size, size);
    auto first = std::make_unique<Mapper>(shared, size, size);
    ASSERT_TRUE(partner.ready());
    ASSERT_TRUE(first->ready());
    LinuxProcessTable table;
    table.allProcessIDs();
    const pid_t pid = first->pid();
    const uint64_t firstStart = table.census().listed(pid)->startTicks;
    // As much shared memory resident as the next process on the pid, but
    // half of it its share.
    expectWithin(static_cast<double>(table.census().listed(pid)->footprint),
                 static_cast<double>(kernelFootprint(pid)), 0.03, "the first process");
    first.reset();
    ASSERT_TRUE(sharesAddUpTo({partner.pid()}, size)) << "the first's memory was not freed";
    if (listedBetween) {
      table.allProcessIDs();
    }
    // A start time of its own (stat's, in clock ticks since boot): past the first's.
    const uint64_t nsPerTick = 1'000'000'000ull / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    timespec now{};
    while (clock_gettime(CLOCK_BOOTTIME, &now) == 0 &&
           (static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(now.tv_nsec)) / nsPerTick <=
               firstStart + 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Mapper second(alone, size, size, pid);
    if (second.pid() != pid) {
      GTEST_SKIP() << "the kernel starts no process on a chosen pid here: " << std::strerror(errno);
    }
    ASSERT_TRUE(second.ready());
    // A pid handed out out of turn is found by the next listing of the whole
    // folder (within 16 listings) where the last listing did not list it.
    table.allProcessIDs();
    for (int listing = 1; listing < 16 && !table.census().listed(pid); ++listing) {
      table.allProcessIDs();
    }
    ASSERT_TRUE(table.census().listed(pid).has_value());
    EXPECT_NE(table.census().listed(pid)->startTicks, firstStart);
    expectWithin(static_cast<double>(table.census().listed(pid)->footprint),
                 static_cast<double>(kernelFootprint(pid)), 0.03, "the process on the reused pid");
    expectWithin(static_cast<double>(table.census().listed(partner.pid())->footprint),
                 static_cast<double>(kernelFootprint(partner.pid())), 0.03, "the partner");
    close(shared);
    close(alone);
  }
}

TEST(ProcessAccountingTest, OtherUsersReadableProcessesAreNotUnreadable) {
  const int result = testing_support::runUnprivileged([] {
    LinuxProcessTable table;
    const std::vector<int32_t> all = table.allProcessIDs();
    std::vector<int32_t> mine = table.processIDs(testing_support::unprivilegedUserID);
    std::sort(mine.begin(), mine.end());
    std::vector<int32_t> others;
    for (const int32_t pid : all) {
      if (!std::binary_search(mine.begin(), mine.end(), pid)) others.push_back(pid);
    }
    if (others.size() < 10) return 2;
    // Only processes that ended while the listing ran may fail.
    if (table.unreadableCount(others) * 10 > static_cast<int64_t>(others.size())) return 3;
    ProcessSampler sampler(true, true, 10, ProcessSamplerPlatform{table}, std::nullopt);
    const Snapshot snapshot = sampler.sample();
    if (snapshot.unreadableCount * 10 > static_cast<int64_t>(others.size())) return 4;
    return snapshot.otherProcesses.empty() ? 5 : 0;
  });
  ASSERT_NE(result, 125) << "could not drop privileges";
  EXPECT_EQ(result, 0) << "2: too few other processes; 3: the table, 4: the sampler counted them unreadable; "
                          "5: no other processes listed";
}

}  // namespace process_accounting_test
