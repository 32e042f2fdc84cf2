#include "platform/linux/ProcessCensus.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/TempDir.h"

namespace process_census_test {

namespace fs = std::filesystem;
using platform::LinuxProcessTable;
using platform::ProcessCensus;

const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
uint64_t ticksNs(uint64_t ticks) { return ticks * 1'000'000'000ull / hz; }

// One process of a fixture /proc tree.
struct FixtureProcess {
  int32_t pid = 0;
  int32_t parent = 1;
  uint64_t start = 100;
  uint64_t user = 0;
  uint64_t system = 0;
  uint64_t reapedUser = 0;
  uint64_t minorFaults = 0;
  uint64_t residentPages = 10;
  uint64_t anonKb = 0;
  uint64_t sharedKb = 0;
  uint64_t swapKb = 0;
  int64_t written = -1;        // none: io cannot be read
  int64_t sharedShareKb = -1;  // Pss_Shmem of smaps_rollup; none: no such file
  // Code and stack addresses (0: hidden, as from a reader that may not trace it).
  uint64_t codeStart = 0;
  uint64_t stackStart = 0;
};

class Fixture {
 public:
  Fixture() { testing_support::writeFile(proc() / "stat", "cpu 1 2 3 4\nbtime 1700000000\n"); }
  fs::path proc() const { return dir_ / "proc"; }

  void write(const FixtureProcess& p) {
    const fs::path folder = proc() / std::to_string(p.pid);
    testing_support::writeFile(
        folder / "stat", std::to_string(p.pid) + " (worker " + std::to_string(p.pid) + ") S " +
                             std::to_string(p.parent) + " 1 1 0 -1 4194304 " + std::to_string(p.minorFaults) +
                             " 0 0 0 " + std::to_string(p.user) + " " + std::to_string(p.system) + " " +
                             std::to_string(p.reapedUser) + " 0 20 0 1 0 " + std::to_string(p.start) +
                             " 1000 " + std::to_string(p.residentPages) + " 0 " + std::to_string(p.codeStart) + " " +
                             std::to_string(p.codeStart + 4096) + " " + std::to_string(p.stackStart) +
                             " 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    testing_support::writeFile(folder / "status", "Name:\tworker\nUid:\t0\t0\t0\t0\nRssAnon:\t" +
                                                      std::to_string(p.anonKb) + " kB\nRssShmem:\t" +
                                                      std::to_string(p.sharedKb) + " kB\nVmSwap:\t" +
                                                      std::to_string(p.swapKb) + " kB\n");
    if (p.written >= 0) {
      testing_support::writeFile(folder / "io", "rchar: 1\nwrite_bytes: " + std::to_string(p.written) + "\n");
    } else {
      fs::remove(folder / "io");
    }
    if (p.sharedShareKb >= 0) {
      testing_support::writeFile(folder / "smaps_rollup",
                                 "Rss: 1 kB\nPss_Shmem:\t" + std::to_string(p.sharedShareKb) + " kB\n");
    }
  }
  void remove(int32_t pid) { fs::remove_all(proc() / std::to_string(pid)); }

 private:
  testing_support::TempDir dir_;
};

ProcessCensus::Totals totalsOf(ProcessCensus& census, int32_t pid) {
  const auto id = census.coalitionOf(pid);
  EXPECT_TRUE(id.has_value()) << pid;
  const auto totals = id ? census.totals(*id) : std::nullopt;
  EXPECT_TRUE(totals.has_value()) << pid;
  return totals.value_or(ProcessCensus::Totals{});
}

TEST(ProcessCensusTest, ChildReapedBetweenListingsIsCountedOnceForCpuAndBytes) {
  Fixture fixture;
  FixtureProcess shell{.pid = 10, .start = 100, .user = 5, .written = 0};
  FixtureProcess child{.pid = 11, .parent = 10, .start = 200, .user = 30, .written = 1000};
  fixture.write(shell);
  fixture.write(child);
  LinuxProcessTable table(fixture.proc().string());
  ProcessCensus& census = table.census();
  table.allProcessIDs();
  EXPECT_EQ(census.coalitionOf(10), census.coalitionOf(11));  // one tree, rooted at the shell
  EXPECT_TRUE(*census.coalitionOf(10) & ProcessCensus::treeBit);
  const ProcessCensus::Totals before = totalsOf(census, 10);
  EXPECT_EQ(before.cpuNs, ticksNs(35));
  EXPECT_EQ(before.writtenBytes, 1000u);
  EXPECT_EQ(table.usage(11)->diskBytesWritten, 1000u);

  // The child runs 10 ticks and writes 500 bytes more, exits and is reaped:
  // its whole life lands in the shell's cutime and write_bytes.
  fixture.remove(11);
  shell.user = 6;
  shell.reapedUser = 40;
  shell.written = 1500;
  fixture.write(shell);
  table.allProcessIDs();
  const ProcessCensus::Totals after = totalsOf(census, 10);
  EXPECT_EQ(after.cpuNs - before.cpuNs, ticksNs(11));  // the child's last 10 and the shell's 1
  EXPECT_EQ(after.writtenBytes - before.writtenBytes, 500u);
  // The shell's own bytes are what the child wrote after its last reading.
  EXPECT_EQ(table.usage(10)->diskBytesWritten, 500u);
}

TEST(ProcessCensusTest, AMemberWhoseParentEndedLeavesItsTreeAsARestartWouldFindIt) {
  Fixture fixture;
  FixtureProcess root{.pid = 10, .start = 100, .user = 5, .written = 0};
  FixtureProcess middle{.pid = 11, .parent = 10, .start = 200, .user = 20, .written = 100};
  FixtureProcess leaf{.pid = 12, .parent = 11, .start = 300, .user = 1000, .written = 7000};
  FixtureProcess below{.pid = 14, .parent = 12, .start = 350, .user = 4, .written = 0};
  for (const auto& p : {root, middle, leaf, below}) fixture.write(p);
  LinuxProcessTable table(fixture.proc().string());
  ProcessCensus& census = table.census();
  table.allProcessIDs();
  const uint64_t tree = *census.coalitionOf(10);
  EXPECT_EQ(census.coalitionOf(12), tree);
  EXPECT_EQ(census.coalitionOf(14), tree);
  const ProcessCensus::Totals before = *census.totals(tree);

  // The middle process exits and the root waits for it; its child is
  // re-parented to pid 1 and goes on: it roots a tree of its own, with its
  // own child, and the tree it left keeps what it counted.
  fixture.remove(11);
  root.reapedUser = 20;
  root.written = 100;
  fixture.write(root);
  leaf.parent = 1;
  leaf.user = 1010;
  leaf.written = 7100;
  fixture.write(leaf);
  table.allProcessIDs();
  const std::optional<uint64_t> own = census.coalitionOf(12);
  ASSERT_TRUE(own.has_value());
  EXPECT_NE(*own, tree);
  EXPECT_TRUE(*own & ProcessCensus::treeBit);
  EXPECT_EQ(census.coalitionOf(14), own);
  EXPECT_EQ(census.coalitionOf(10), tree);
  const ProcessCensus::Totals middleGone = *census.totals(tree);
  EXPECT_EQ(middleGone.cpuNs, before.cpuNs);
  EXPECT_EQ(middleGone.writtenBytes, before.writtenBytes);
  const ProcessCensus::Totals left = *census.totals(*own);
  EXPECT_EQ(left.cpuNs, ticksNs(10));
  EXPECT_EQ(left.writtenBytes, 100u);
  {
    // A census started now finds the same trees.
    LinuxProcessTable restarted(fixture.proc().string());
    restarted.allProcessIDs();
    for (const int32_t pid : {10, 12, 14}) {
      EXPECT_EQ(restarted.census().coalitionOf(pid), census.coalitionOf(pid)) << pid;
    }
  }

  // The root exits too: its tree is gone; the one that left lives on, and a
  // new child of its root joins it.
  fixture.remove(10);
  leaf.user = 1012;
  fixture.write(leaf);
  fixture.write({.pid = 13, .parent = 12, .start = 400, .user = 3, .written = 0});
  table.allProcessIDs();
  EXPECT_FALSE(census.totals(tree).has_value());
  EXPECT_EQ(census.coalitionOf(13), own);
  EXPECT_EQ(census.totals(*own)->cpuNs - left.cpuNs, ticksNs(5));

  // pid 1 belongs to no tree, and a child of pid 1 roots its own.
  fixture.write(FixtureProcess{.pid = 1, .parent = 0, .start = 1, .user = 50});
  fixture.write({.pid = 20, .parent = 1, .start = 500, .user = 1});
  table.allProcessIDs();
  EXPECT_FALSE(census.coalitionOf(1).has_value());
  EXPECT_NE(census.coalitionOf(20), own);
}

TEST(ProcessCensusTest, FootprintCountsNotableSharedMemoryInProportion) {
  Fixture fixture;
  // 200 MiB of shared memory mapped by four: a quarter each.
  fixture.write({.pid = 10, .anonKb = 1000, .sharedKb = 204800, .swapKb = 24, .sharedShareKb = 51200});
  // A little shared memory is taken as it stands.
  fixture.write({.pid = 11, .anonKb = 1000, .sharedKb = 100, .swapKb = 0, .sharedShareKb = 25});
  // Notable shared memory without a readable share: taken as it stands.
  fixture.write({.pid = 12, .anonKb = 0, .sharedKb = 8192});
  LinuxProcessTable table(fixture.proc().string());
  table.allProcessIDs();
  EXPECT_EQ(table.usage(10)->physFootprint, (1000u + 24u + 51200u) * 1024);
  EXPECT_EQ(table.usage(11)->physFootprint, (1000u + 100u) * 1024);
  EXPECT_EQ(table.usage(12)->physFootprint, 8192u * 1024);
}

TEST(ProcessCensusTest, ExecutableIdentityIsTheUuidAndFollowsAnExec) {
  Fixture fixture;
  testing_support::TempDir bin;
  testing_support::writeFile(bin / "shell", "#!");
  testing_support::writeFile(bin / "server", "#!");
  fixture.write({.pid = 10, .user = 1});
  fs::create_symlink(bin / "shell", fixture.proc() / "10/exe");
  LinuxProcessTable table(fixture.proc().string());
  table.allProcessIDs();
  const auto uuidOf = [](const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    std::array<uint8_t, 16> uuid{};
    for (int i = 0; i < 8; ++i) {
      uuid[i] = static_cast<uint8_t>(static_cast<uint64_t>(info.st_dev) >> (8 * i));
      uuid[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(info.st_ino) >> (8 * i));
    }
    return uuid;
  };
  EXPECT_EQ(table.usage(10)->uuid, uuidOf(bin / "shell"));

  fs::remove(fixture.proc() / "10/exe");
  fs::create_symlink(bin / "server", fixture.proc() / "10/exe");
  fixture.write({.pid = 10, .user = 2, .minorFaults = 40});
  table.allProcessIDs();
  EXPECT_EQ(table.usage(10)->uuid, uuidOf(bin / "server"));

  // An executable that can no longer be read (a process on its way out)
  // keeps the identity it had.
  fs::remove(fixture.proc() / "10/exe");
  fixture.write({.pid = 10, .user = 3, .minorFaults = 41});
  table.allProcessIDs();
  EXPECT_EQ(table.usage(10)->uuid, uuidOf(bin / "server"));
}

// Where stat shows the code and stack addresses, only a run that moved them
// (an exec) or changed the name has the executable looked at again.
TEST(ProcessCensusTest, ExecutableIsLookedAtAgainWhenTheCodeAddressesOrTheNameMove) {
  Fixture fixture;
  testing_support::TempDir bin;
  for (const char* name : {"shell", "server", "tool"}) testing_support::writeFile(bin / name, "#!");
  const auto uuidOf = [](const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return std::pair<uint64_t, uint64_t>(info.st_dev, info.st_ino);
  };
  const auto identity = [](const std::array<uint8_t, 16>& uuid) {
    uint64_t device = 0;
    uint64_t inode = 0;
    for (int i = 7; i >= 0; --i) {
      device = device << 8 | uuid[i];
      inode = inode << 8 | uuid[8 + i];
    }
    return std::pair<uint64_t, uint64_t>(device, inode);
  };
  // Each step the process runs, with its executable link and addresses as
  // given; the identity the listing then shows.
  struct Step {
    const char* exe;
    uint64_t codeStart;
    uint64_t stackStart;
    const char* identified;
  };
  const Step steps[] = {
      {"shell", 0x400000, 0x7ffd0000, "shell"},
      // Same addresses and name: no exec, the link is not read.
      {"server", 0x400000, 0x7ffd0000, "shell"},
      // An exec moves the code and stack.
      {"server", 0x500000, 0x7ffe0000, "server"},
      // Hidden addresses (no right to trace it): any run may have been an exec.
      {"tool", 0, 0, "tool"},
  };
  LinuxProcessTable table(fixture.proc().string());
  FixtureProcess process{.pid = 10};
  for (const Step& step : steps) {
    ++process.user;
    process.codeStart = step.codeStart;
    process.stackStart = step.stackStart;
    fixture.write(process);
    fs::remove(fixture.proc() / "10/exe");
    fs::create_symlink(bin / step.exe, fixture.proc() / "10/exe");
    table.allProcessIDs();
    EXPECT_EQ(identity(table.census().listed(10)->uuid), uuidOf(bin / step.identified)) << step.exe;
  }
}

// Status and io are read again only where the process may have changed them.
TEST(ProcessCensusTest, ProcessThatDidNotRunKeepsItsStatusAndIoFiguresUntilItRuns) {
  Fixture fixture;
  // pid 11 is due for its periodic full read at listings 5, 13, …
  FixtureProcess sleeper{.pid = 11, .user = 7, .minorFaults = 100, .anonKb = 1000, .written = 100};
  fixture.write(sleeper);
  LinuxProcessTable table(fixture.proc().string());
  const auto listed = [&] {
    table.allProcessIDs();
    return *table.census().listed(11);
  };
  EXPECT_EQ(listed().footprint, 1000u * 1024);  // listing 1

  // Status and io change behind an unchanged stat: not read.
  sleeper.anonKb = 2000;
  sleeper.written = 300;
  fixture.write(sleeper);
  EXPECT_EQ(listed().footprint, 1000u * 1024);  // listing 2
  EXPECT_EQ(table.usage(11)->diskBytesWritten, 100u);

  // It runs (a page fault is enough): read.
  sleeper.minorFaults = 101;
  fixture.write(sleeper);
  EXPECT_EQ(listed().footprint, 2000u * 1024);  // listing 3
  EXPECT_EQ(table.usage(11)->diskBytesWritten, 300u);

  // Swapped out while asleep: resident pages in stat move, the sum does not.
  fixture.write({.pid = 11, .user = 7, .minorFaults = 101, .residentPages = 4, .anonKb = 500, .swapKb = 1500,
                 .written = 300});
  EXPECT_EQ(listed().footprint, 2000u * 1024);  // listing 4, re-read

  // Anything else shows at the periodic full read.
  fixture.write({.pid = 11, .user = 7, .minorFaults = 101, .residentPages = 4, .anonKb = 700, .swapKb = 1500,
                 .written = 300});
  EXPECT_EQ(listed().footprint, 2200u * 1024);  // listing 5, due

  // A new process on the same pid with the same counters is read in full.
  fixture.write({.pid = 11, .start = 900, .user = 7, .minorFaults = 101, .anonKb = 50, .written = 0});
  const auto reused = listed();
  EXPECT_EQ(reused.startTicks, 900u);
  EXPECT_EQ(reused.footprint, 50u * 1024);
  EXPECT_EQ(table.usage(11)->diskBytesWritten, 0u);
}

// Two sleepers that map the same 200 MiB of shared memory, half of it each
// theirs, and a census over them.
struct TwoMappers {
  Fixture fixture;
  FixtureProcess mapper{.pid = 10, .anonKb = 100, .sharedKb = 204800, .sharedShareKb = 102400};
  std::unique_ptr<LinuxProcessTable> table;

  TwoMappers() {
    fixture.write(mapper);
    fixture.write({.pid = 11, .anonKb = 100, .sharedKb = 204800, .sharedShareKb = 102400});
    table = std::make_unique<LinuxProcessTable>(fixture.proc().string());
  }
  // Lists, and gives pid 10's footprint.
  uint64_t footprintKb() {
    table->allProcessIDs();
    return table->census().listed(10)->footprint / 1024;
  }
  // Pid 10's resident shared memory and its share, as the kernel gives them now.
  void map(uint64_t sharedKb, uint64_t shareKb) {
    mapper.sharedKb = sharedKb;
    mapper.sharedShareKb = static_cast<int64_t>(shareKb);
    fixture.write(mapper);
  }
};

// smaps_rollup, costly for the kernel, is read again when the processes'
// shared memory moved (here: another mapper ended), and otherwise only at
// its periodic read.
TEST(ProcessCensusTest, SleeperWithNotableSharedMemoryFollowsItsShare) {
  TwoMappers mappers;
  EXPECT_EQ(mappers.footprintKb(), 100u + 102400u);
  // The other mapper ended: this one's share grows while it sleeps.
  mappers.fixture.remove(11);
  mappers.map(204800, 204800);
  EXPECT_EQ(mappers.footprintKb(), 100u + 204800u);
  EXPECT_EQ(mappers.footprintKb(), 100u + 204800u);  // read once more after a mapper ended

  // A move no listing sees (a process it cannot read) shows at the periodic
  // read, within 64 listings, and not before it.
  mappers.map(204800, 150000);
  EXPECT_EQ(mappers.footprintKb(), 100u + 204800u);
  int listings = 1;
  while (mappers.footprintKb() != 100u + 150000u && listings < 64) {
    ++listings;
  }
  EXPECT_EQ(mappers.table->census().listed(10)->footprint / 1024, 100u + 150000u);

  // Its own shared memory moving by more than a 32nd of its footprint reads it again.
  mappers.map(190000, 140000);
  EXPECT_EQ(mappers.footprintKb(), 100u + 140000u);
  // A smaller move keeps the share read last.
  mappers.map(189000, 139000);
  EXPECT_EQ(mappers.footprintKb(), 100u + 140000u);
}

// The kernel frees an ending process's mappings when the last holder of its
// memory lets go; a program reading its /proc files holds it meanwhile, so
// the listing that sees the process exiting or gone may still find the
// other mapper's share as it was. The next listing reads it again.
TEST(ProcessCensusTest, ShareIsReadAgainAfterAnEndedMappersMemoryIsFreed) {
  for (const bool exitingFirst : {false, true}) {
    SCOPED_TRACE(exitingFirst ? "seen exiting, then gone" : "seen gone");
    TwoMappers mappers;
    EXPECT_EQ(mappers.footprintKb(), 100u + 102400u);
    if (exitingFirst) {
      // Exiting, or ended and not yet waited for: no memory of its own.
      testing_support::writeFile(mappers.fixture.proc() / "11" / "status", "Name:\tworker\nUid:\t0\t0\t0\t0\n");
    } else {
      mappers.fixture.remove(11);
    }
    EXPECT_EQ(mappers.footprintKb(), 100u + 102400u);  // its memory not freed yet
    mappers.map(204800, 204800);
    EXPECT_EQ(mappers.footprintKb(), 100u + 204800u);
    mappers.fixture.remove(11);
    EXPECT_EQ(mappers.footprintKb(), 100u + 204800u);
  }
}

TEST(ProcessCensusTest, KeptFilesStayWithinAnEighthOfTheOpenFileLimit) {
  Fixture fixture;
  for (int32_t pid = 100; pid < 140; ++pid) {
    fixture.write({.pid = pid, .user = 1, .anonKb = 4, .written = 0});
  }
  const std::string proc = fixture.proc().string();
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In a child, so that the lowered limit stays there; without the
    // descriptors it inherited (other tests' kept files among them).
    close_range(3, ~0U, 0);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // An eighth of it is 40 descriptors: ten processes' four files.
    limit.rlim_cur = 320;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    const auto before = openDescriptors();
    LinuxProcessTable table(proc);
    table.allProcessIDs();
    table.allProcessIDs();
    int readable = 0;
    for (int32_t pid = 100; pid < 140; ++pid) readable += table.usage(pid).has_value();
    if (readable != 40) _exit(11);
    if (table.keptProcessCount() != 10) _exit(12);
    // At most four files per kept process, and the /proc folders.
    if (openDescriptors() - before > 10 * 4 + 3) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11: not all read; 12: kept count; 13: descriptors";
}

// On this machine's /proc, listings between whole ones try only the pids
// handed out since the last listing: they find a new process, leave out a
// new thread (its id opens a /proc folder too) and an ended process, and
// list every process the whole folder lists before and after them.
TEST(ProcessCensusTest, ListingsFindNewProcessesFromThePidsHandedOutSince) {
  LinuxProcessTable table("/proc", "/");
  const auto contains = [](const std::vector<int32_t>& pids, int32_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
  };
  table.allProcessIDs();
  const std::vector<int32_t> before = platform::procfs::numericEntries("/proc");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  std::atomic<pid_t> threadID{0};
  std::atomic<bool> stop{false};
  std::thread thread([&] {
    threadID = gettid();
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (threadID == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::vector<int32_t> listed = table.allProcessIDs();
  const std::vector<int32_t> after = platform::procfs::numericEntries("/proc");
  EXPECT_TRUE(contains(listed, child));
  EXPECT_TRUE(contains(listed, getpid()));
  EXPECT_FALSE(contains(listed, threadID));
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  for (const int32_t pid : before) {
    if (contains(after, pid)) {
      EXPECT_TRUE(contains(listed, pid)) << pid;
    }
  }
  EXPECT_TRUE(table.usage(child).has_value());

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::vector<int32_t> afterExit = table.allProcessIDs();
  EXPECT_FALSE(contains(afterExit, child));
  EXPECT_FALSE(table.census().listed(child).has_value());
  // Unless pids wrapped around in between, only the first listing read the whole folder.
  EXPECT_LT(table.census().wholeListingCount(), 3u);
  stop = true;
  thread.join();
}

TEST(ProcessCensusTest, BootTimeIsFoundFarIntoProcStat) {
  Fixture fixture;
  std::string stat = "cpu  1 2 3 4 5 6 7 8 9 10\n";
  for (int cpu = 0; cpu < 512; ++cpu) {
    stat += "cpu" + std::to_string(cpu) + " 123456789 0 123456789 123456789 0 0 0 0 0 0\n";
  }
  ASSERT_GT(stat.size(), 16384u);
  stat += "btime 1700000123\n";
  testing_support::writeFile(fixture.proc() / "stat", stat);
  LinuxProcessTable table(fixture.proc().string());
  EXPECT_EQ(table.bootTimeMicroseconds(), 1'700'000'123'000'000);
}

TEST(ProcessCensusTest, OnlyFailedReadsOfOtherUsersProcessesAreUnreadable) {
  Fixture fixture;
  fixture.write({.pid = 10});
  fixture.write({.pid = 11});  // io unreadable is still readable
  testing_support::writeFile(fixture.proc() / "12/stat", "garbage");
  LinuxProcessTable table(fixture.proc().string());
  table.allProcessIDs();
  EXPECT_EQ(table.unreadableCount({10, 11, 12, 13}), 2);
}

}  // namespace process_census_test
