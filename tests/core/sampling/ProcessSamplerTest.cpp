/*
 * Tests the process sampler against a scripted machine. A Rig bundles a fake process table, fake
 * coalitions, fake accounts and scripted app identities, and hands them to each sampler it builds.
 * Each test changes the fakes between calls to sample(): processes, euid, counters and the table's
 * clock `now`. It then checks the returned Snapshot, the sampler's state(), and call counters on
 * the fakes that show which platform reads were made. Coalition and other-user schedules follow
 * table.now, which is advanced by hand, so they never depend on wall time. The last tests share
 * one sampler between two threads and run a real sampler on this machine.
 */
#include "core/sampling/ProcessSampler.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "core/sampling/SystemGrouping.h"
#include "tests/support/CpuClock.h"
#include "tests/support/FakePlatform.h"

namespace process_sampler_test {

using testing_support::FakeCoalitions;
using testing_support::FakeProcess;
using testing_support::FakeProcessTable;

// The uid the fake table runs as unless a test sets euid to 0; add() gives processes this owner by
// default.
constexpr uint32_t me = 501;
// Nanoseconds per second, the unit of table.now, idle refresh periods and coalition due times.
constexpr uint64_t second = 1'000'000'000;

// Apps named by coalition, and by executable for the user's own processes.
struct ScriptedIdentities final : platform::AppIdentities {
  // Consulted first. byExecutable is consulted only when `own` is true, so other users'
  // executables never resolve, which the identity test relies on.
  std::map<uint64_t, platform::AppIdentity> byCoalition;
  std::map<std::string, platform::AppIdentity> byExecutable;
  // The command line argument is ignored, so only the coalition, the path and ownership decide an
  // identity.
  std::optional<platform::AppIdentity> identity(std::optional<uint64_t> coalition,
                                                const std::optional<std::string>& path,
                                                const std::vector<std::string>&, bool own) override {
    if (coalition && byCoalition.contains(*coalition)) return byCoalition.at(*coalition);
    if (own && path && byExecutable.contains(*path)) return byExecutable.at(*path);
    return std::nullopt;
  }
};

// A scripted machine and a sampler over it (no home folder: no simulator sets).
struct Rig {
  FakeProcessTable table;
  FakeCoalitions coalitions;
  testing_support::FakeAccounts accounts;
  ScriptedIdentities identities;

  // Non-root by default, and with coalitions unavailable the sampler gets no coalition reader
  // until enableCoalitions() is called.
  Rig() {
    table.euid = me;
    coalitions.available = false;
  }

  // Each call builds a new sampler with empty state over the same fakes. idle is in seconds, and
  // the two flags turn off coalition reading and the listing of other users' processes.
  std::unique_ptr<ProcessSampler> sampler(double idle = 10, bool readsCoalitions = true, bool readsOthers = true) {
    return std::make_unique<ProcessSampler>(readsCoalitions, readsOthers, idle,
                                            ProcessSamplerPlatform{table, coalitions, accounts, identities},
                                            std::nullopt);
  }

  // Turns on the coalition call, with coalition 1 readable for the probe.
  void enableCoalitions() {
    coalitions.available = true;
    // Tests that use coalition 1 themselves overwrite this record afterwards.
    coalitions.records[1] = FakeCoalitions::record(0);
  }

  // Adding a pid that is already in the table replaces its entry, which is how tests script a
  // reused pid or a changed process.
  FakeProcess& add(int32_t pid, const std::string& name, uint32_t uid = me, uint64_t start = 100) {
    return table.add(pid, uid, start, name);
  }
};

TEST(ProcessSamplerTest, IdleRefreshIsClampedToAnHour) {
  Rig rig;
  // Values above an hour become 3600 s, and negative or NaN values become 0. Fractions are kept:
  // 0.25 s gives 250'000'000 ns.
  const std::pair<double, uint64_t> cases[] = {
      {7200, 3'600'000'000'000}, {3600, 3'600'000'000'000}, {-5, 0}, {std::nan(""), 0}, {0.25, 250'000'000}, {10, 10 * second},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(rig.sampler(seconds)->idleRefreshNs(), expected) << seconds;
  }
}

// Facts such as BSD info and path are read once per process identity. A later sample that finds
// the same process only reads its usage counters, and keeps its name and group.
TEST(ProcessSamplerTest, SecondSampleWithoutChangeReadsNoFactsAndKeepsGroups) {
  Rig rig;
  // As root, every pid is read and no listing of other users is involved.
  rig.table.euid = 0;
  rig.add(10, "zsh");
  rig.add(11, "vim").path = "/usr/bin/vim";
  auto sampler = rig.sampler();
  const Snapshot first = sampler->sample();
  ASSERT_EQ(first.processes.size(), 2u);
  EXPECT_EQ(rig.table.bsdCalls, 2);
  // Cleared so the counts below cover only the second sample: 2 usage reads, one per pid, and
  // nothing else.
  rig.table.resetCounts();

  const Snapshot again = sampler->sample();
  EXPECT_EQ(sampler->state().generation, 2u);
  EXPECT_EQ(rig.table.usageCalls, 2);
  EXPECT_EQ(rig.table.bsdCalls + rig.table.pathCalls, 0);
  EXPECT_EQ(again.processes, first.processes);
  EXPECT_EQ(again.processes.at(11).group.key(), "user|n:vim");
}

// A pid seen with another start time, or with the same start time and another executable UUID,
// counts as a new process. Its facts and group are read again instead of being reused.
TEST(ProcessSamplerTest, ReusedPidGetsFreshFactsAndGroup) {
  Rig rig;
  rig.table.euid = 0;
  rig.add(10, "old", me, 100);
  auto sampler = rig.sampler();
  EXPECT_EQ(sampler->sample().processes.at(10).group.name, "old");

  rig.add(10, "new", me, 200);  // another start time
  Snapshot snapshot = sampler->sample();
  EXPECT_EQ(snapshot.processes.at(10).name, "new");
  EXPECT_EQ(snapshot.processes.at(10).group.name, "new");
  EXPECT_EQ(snapshot.processes.at(10).startTime, 200u);

  FakeProcess& sameStart = rig.add(10, "newer", me, 200);  // same start time, another executable UUID
  // Changing one UUID byte is enough for the identity to differ while the start time stays 200.
  sameStart.usage->uuid[15] = 1;
  snapshot = sampler->sample();
  EXPECT_EQ(snapshot.processes.at(10).name, "newer");
}

// state().touched collects the coalitions whose member processes appeared, changed their counters,
// or exited during the last sample.
TEST(ProcessSamplerTest, ActivityAndExitsTouchCoalitions) {
  Rig rig;
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.add(11, "b");
  rig.coalitions.byPID = {{10, 50}, {11, 60}};
  auto sampler = rig.sampler();
  sampler->sample();
  EXPECT_EQ(sampler->state().touched, (std::unordered_set<uint64_t>{50, 60}));  // new processes

  sampler->sample();
  EXPECT_TRUE(sampler->state().touched.empty());  // unchanged counters touch nothing

  // Written bytes count as activity just as CPU time does.
  rig.table.processes.at(10).usage->diskBytesWritten = 4096;
  sampler->sample();
  EXPECT_EQ(sampler->state().touched, std::unordered_set<uint64_t>{50});

  // Pid 11 is gone: it drops from the snapshot and the stored state, and its coalition 60 is
  // touched once.
  rig.table.processes.erase(11);
  const Snapshot snapshot = sampler->sample();
  EXPECT_FALSE(snapshot.processes.contains(11));
  EXPECT_FALSE(sampler->state().processes.contains(11));
  EXPECT_EQ(sampler->state().touched, std::unordered_set<uint64_t>{60});
}

// Root reads every listed pid above zero. Pid 30's usage record is removed so its read fails, and
// it is the only one counted as unreadable.
TEST(ProcessSamplerTest, RootSamplesEveryPidAboveZeroAndListsNoOthers) {
  Rig rig;
  rig.table.euid = 0;
  rig.add(10, "mine");
  rig.add(20, "daemon", 0);
  rig.add(30, "broken", 77).usage.reset();
  // Pids -1 and 0 are listed first to show they are skipped before any usage read.
  rig.table.order = std::vector<int32_t>{-1, 0, 10, 20, 30};
  const Snapshot snapshot = rig.sampler()->sample();
  EXPECT_EQ(snapshot.processes.size(), 2u);
  EXPECT_EQ(snapshot.unreadableCount, 1);  // only the failed read
  EXPECT_EQ(rig.table.usageCalls, 3);      // never for -1 or 0
  EXPECT_TRUE(snapshot.otherProcesses.empty());
  EXPECT_TRUE(snapshot.listsEveryProcess);
  // No kernel table listing and no uid lookups, because as root nothing belongs to others.
  EXPECT_EQ(rig.table.tableCalls + rig.table.uidCalls, 0);
}

// Non-root, with the listing of others turned off. Pids of other uids (20, 21, 22) count as
// unreadable without a read, and own pid 11 adds its failed read, giving 3 + 1. Only pids 10 and
// 11 are read.
TEST(ProcessSamplerTest, NonRootCountsOtherUsersPidsAsUnreadable) {
  Rig rig;
  rig.add(10, "mine");
  rig.add(11, "gone").usage.reset();
  rig.add(20, "root's", 0);
  rig.add(21, "service", 88);
  rig.add(22, "bob's", 502);
  const Snapshot snapshot = rig.sampler(10, true, false)->sample();
  EXPECT_EQ(snapshot.unreadableCount, 3 + 1);
  EXPECT_EQ(snapshot.processes.size(), 1u);
  EXPECT_TRUE(snapshot.otherProcesses.empty());  // not read by this sampler
  EXPECT_FALSE(snapshot.listsEveryProcess);
  EXPECT_EQ(rig.table.usageCalls, 2);
}

// Each case builds a new rig with pid 42, so call counts and state never carry over between cases.
TEST(ProcessSamplerTest, NameRules) {
  struct Case {
    const char* what;
    std::optional<platform::BsdInfo> bsd;
    std::optional<std::string> path;
    std::string expected;
    // Empty unless a case sets it. The four memory-file cases give one.
    std::vector<std::string> commandLine = {};
  };
  using testing_support::bsdInfo;
  const Case cases[] = {
      {"long name first", bsdInfo(1, "Long Name", "short"), std::nullopt, "Long Name"},
      {"short name when no long one", bsdInfo(1, "", "short"), std::nullopt, "short"},
      {"cut name completed from the path", bsdInfo(1, "", "gnome-shell-cal"),
       "/usr/libexec/gnome-shell-calendar-server", "gnome-shell-calendar-server"},
      {"unrelated path keeps the name", bsdInfo(1, "", "python3"), "/usr/bin/perl5.36", "python3"},
      {"not longer keeps the name", bsdInfo(1, "", "bash"), "/bin/bash", "bash"},
      {"prefix by whole characters", bsdInfo(1, "", "cafe"), "/opt/cafe\xCC\x81x", "cafe"},
      {"no names, no path", bsdInfo(1, "", ""), std::nullopt, "pid 42"},
      {"unreadable BSD info, no path", std::nullopt, std::nullopt, "pid 42"},
      {"unreadable BSD info, a path", std::nullopt, "/usr/bin/pid 42 helper", "pid 42 helper"},
      // Run from a memory file: named by what it runs, never by the file.
      {"memory file: its command line's program", bsdInfo(1, "", "memfd:sealed-9a"), "/memfd:sealed-9a1b2c3d",
       "sleep", {"/usr/bin/sleep", "600"}},
      // (Run without arguments, the kernel gives it an empty argv[0].)
      {"memory file: a short name that is no memory file's", bsdInfo(1, "", "runner"), "/memfd:sealed-9a1b2c3d",
       "runner", {""}},
      {"memory file: the descriptor's number is no name", bsdInfo(1, "", "3"), "/memfd:sealed-9a1b2c3d", "pid 42",
       {""}},
      {"memory file: nothing names it", bsdInfo(1, "", "memfd:sealed-9a"), "/memfd:sealed-9a1b2c3d", "pid 42",
       {"memfd:sealed-9a1b2c3d"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.table.euid = 0;
    FakeProcess& process = rig.add(42, "x");
    process.bsd = c.bsd;
    process.path = c.path;
    process.commandLine = c.commandLine;
    const Snapshot snapshot = rig.sampler()->sample();
    EXPECT_EQ(snapshot.processes.at(42).name, c.expected) << c.what;
    EXPECT_EQ(snapshot.processes.at(42).group.name, c.expected) << c.what;
    // The parent pid comes from BSD info, where bsdInfo's first argument is 1. It is 0 when that
    // info could not be read.
    EXPECT_EQ(snapshot.processes.at(42).parentPid, c.bsd ? 1 : 0) << c.what;
    // The command line is read only where the executable does not tell the
    // program: a memory file, or an interpreter (perl, bash here).
    const bool told = c.path && (c.path->starts_with("/memfd:") || platform::runsNamedProgram(*c.path));
    EXPECT_EQ(rig.table.commandLineCalls, told ? 1 : 0) << c.what;
  }
}

// The two ticks of user time and one of system time pass through the timebase {125, 3}: 3 × 125 /
// 3 = 125 ns of CPU time.
TEST(ProcessSamplerTest, CpuTimeThroughTheTimebase) {
  Rig rig;
  rig.table.euid = 0;
  rig.table.base = {125, 3};
  FakeProcess& process = rig.add(10, "a");
  process.usage->userTime = 2;
  process.usage->systemTime = 1;
  process.usage->energyNj = 7;
  process.usage->physFootprint = 8;
  EXPECT_EQ(rig.sampler()->sample().processes.at(10),
            ProcessSample(10, "a", 100, 125, 7, 8, 0, 1, std::nullopt, std::nullopt));
}

// Coalitions are read on their first sample, again while their counters move, when activity
// touches them, and otherwise once their idle period of 10 s has passed since their due time.
TEST(ProcessSamplerTest, CoalitionRefreshSchedule) {
  Rig rig;
  rig.enableCoalitions();
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.add(11, "b");
  rig.coalitions.byPID = {{10, 1}, {11, 2}};
  rig.coalitions.records[1] = FakeCoalitions::record(100);
  rig.coalitions.records[2] = FakeCoalitions::record(200);
  auto sampler = rig.sampler(10);
  ASSERT_TRUE(sampler->hasCoalitionReader());

  const uint64_t t = 1000 * second;
  rig.table.now = t;
  Snapshot snapshot = sampler->sample();
  EXPECT_EQ(sampler->state().coalitionsRead, 2);
  ASSERT_TRUE(snapshot.coalitions.has_value());
  EXPECT_EQ(snapshot.coalitions->at(1).counters.cpuTimeNs, 100u);
  EXPECT_EQ(snapshot.coalitions->at(2).group.name, "b");
  // Staggered dues: coalition 1 by 9.32 s, coalition 2 by 4.94 s.
  EXPECT_EQ(sampler->state().readings.at(1).due, t - 9'323'198'485);
  EXPECT_EQ(sampler->state().readings.at(2).due, t - 4'936'845'354);

  rig.table.now = t + second / 10;
  sampler->sample();
  EXPECT_EQ(sampler->state().coalitionsRead, 2);  // moved after the first read
  EXPECT_FALSE(sampler->state().readings.at(1).moved);

  rig.table.now = t + second / 5;
  snapshot = sampler->sample();
  // Neither coalition moved at the last read and neither is due, so nothing is read.
  EXPECT_EQ(sampler->state().coalitionsRead, 0);
  EXPECT_EQ(snapshot.coalitions->at(2).counters.cpuTimeNs, 200u);  // last counters reused

  rig.table.processes.at(11).usage->userTime = 5;  // activity touches coalition 2
  rig.table.now = t + second / 2;
  sampler->sample();
  EXPECT_EQ(sampler->state().coalitionsRead, 1);
  // Coalition 2 has now been read at t, t + 0.1 s and t + 0.5 s.
  EXPECT_EQ(rig.coalitions.usageCalls[2], 3);

  rig.coalitions.resetCounts();
  rig.table.now = t + 7 * second / 10;  // coalition 1's idle period ran out
  sampler->sample();
  EXPECT_EQ(sampler->state().coalitionsRead, 1);
  EXPECT_EQ(rig.coalitions.usageCalls[1], 1);
  // At t + 0.7 s coalition 1 is past its due time of about t + 0.68 s. It is read, and its due
  // time restarts at the read.
  EXPECT_EQ(sampler->state().readings.at(1).due, t + 7 * second / 10);
}

// An idle period of 0 makes every coalition due at every sample.
TEST(ProcessSamplerTest, IdleRefreshOfZeroReadsEveryCoalitionEveryTime) {
  Rig rig;
  rig.enableCoalitions();
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.coalitions.byPID = {{10, 5}};
  rig.coalitions.records[5] = FakeCoalitions::record(1);
  auto sampler = rig.sampler(0);
  for (int i = 0; i < 4; ++i) {
    sampler->sample();
    EXPECT_EQ(sampler->state().coalitionsRead, 1);
  }
}

// A coalition stays watched after its last sampled member exits, for as long as its record shows
// live tasks. Once a read shows none are left, it is reported one last time and then dropped.
TEST(ProcessSamplerTest, CoalitionWatchedAfterItsLastMemberWhileTasksLive) {
  Rig rig;
  rig.enableCoalitions();
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.add(11, "b");
  rig.coalitions.byPID = {{10, 5}, {11, 6}};
  rig.coalitions.records[5] = FakeCoalitions::record(1, 0, 2, 1);
  rig.coalitions.records[6] = FakeCoalitions::record(1, 0, 1, 0);
  auto sampler = rig.sampler();
  sampler->sample();

  rig.table.processes.erase(10);
  Snapshot snapshot = sampler->sample();
  ASSERT_TRUE(snapshot.coalitions->contains(5));  // a task still lives in it
  EXPECT_EQ(snapshot.coalitions->at(5).group.name, "a");
  EXPECT_TRUE(sampler->state().watchedCoalitions.contains(5));

  // Not touched and not moving: the next read comes with its idle period.
  rig.coalitions.records[5] = FakeCoalitions::record(1, 0, 2, 2);
  // After 1 s the coalition is neither touched nor moving, so it is not yet read again and it
  // stays watched.
  rig.table.now += second;
  snapshot = sampler->sample();
  EXPECT_EQ(snapshot.coalitions->at(5).counters.tasksExited, 1u);
  EXPECT_TRUE(sampler->state().watchedCoalitions.contains(5));
  // The 10 s idle period has now passed, so it is read. That read ends the watch.
  rig.table.now += 10 * second;
  snapshot = sampler->sample();
  EXPECT_TRUE(snapshot.coalitions->contains(5));  // sampled one last time
  EXPECT_FALSE(sampler->state().watchedCoalitions.contains(5));

  rig.table.now += second;
  snapshot = sampler->sample();
  EXPECT_FALSE(snapshot.coalitions->contains(5));
  // The next sample reports nothing for it and keeps no reading.
  EXPECT_FALSE(sampler->state().readings.contains(5));
}

// A member's coalition whose read fails loses its reading but stays watched. When the record can
// be read again, it is treated as new and so counts as moved.
TEST(ProcessSamplerTest, FailedMemberReadIsRetriedAsNew) {
  Rig rig;
  rig.enableCoalitions();
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.coalitions.byPID = {{10, 5}};
  rig.coalitions.records[5] = FakeCoalitions::record(1);
  auto sampler = rig.sampler();
  sampler->sample();
  // After a second read with unchanged counters, the coalition no longer counts as moved.
  sampler->sample();

  rig.coalitions.records.erase(5);
  rig.table.now += second;
  sampler->sample();  // moved is false now, so touch it to force a read
  // Activity by pid 10 touches coalition 5 and forces the failing read.
  rig.table.processes.at(10).usage->userTime = 9;
  rig.table.now += second;
  Snapshot snapshot = sampler->sample();
  EXPECT_FALSE(snapshot.coalitions->contains(5));
  EXPECT_TRUE(sampler->state().watchedCoalitions.contains(5));
  EXPECT_FALSE(sampler->state().readings.contains(5));

  rig.coalitions.records[5] = FakeCoalitions::record(3);
  rig.table.now += second;
  snapshot = sampler->sample();
  EXPECT_EQ(snapshot.coalitions->at(5).counters.cpuTimeNs, 3u);
  EXPECT_TRUE(sampler->state().readings.at(5).moved);
}

// With coalitions unavailable, or with coalition reading turned off, the sampler has no reader.
// Snapshots then carry no coalitions and no coalition state builds up, but each process still
// records its coalition ID.
TEST(ProcessSamplerTest, WithoutCoalitionReaderNoCoalitionsAndNoState) {
  Rig rig;
  rig.table.euid = 0;
  rig.add(10, "a");
  rig.coalitions.byPID = {{10, 5}};
  auto sampler = rig.sampler();
  EXPECT_FALSE(sampler->hasCoalitionReader());
  const Snapshot snapshot = sampler->sample();
  EXPECT_FALSE(snapshot.coalitions.has_value());
  EXPECT_TRUE(sampler->state().watchedCoalitions.empty());
  EXPECT_TRUE(sampler->state().readings.empty());
  EXPECT_EQ(sampler->state().coalitionsRead, 0);
  EXPECT_EQ(snapshot.processes.at(10).coalitionID, 5u);

  rig.enableCoalitions();
  EXPECT_FALSE(rig.sampler(10, false)->hasCoalitionReader());
}

// Other users' processes on a machine where the sampler runs as uid 501.
struct OthersRig : Rig {
  OthersRig() {
    add(10, "mine");
    FakeProcess& kernel = add(0, "", 0, 1);
    kernel.shortName = "";
    add(20, "launchd", 0, 2).path = "/sbin/launchd";
    add(21, "_service", 88, 3);
    add(22, "bobsh", 502, 4);
    accounts.names = {{502, "bob"}};
    table.now = 100 * second;
  }
};

// Another user's process run from a memory file takes the file name of its command line's first
// argument. An empty first argument leaves the "pid N" fallback.
TEST(ProcessSamplerTest, AnotherUsersProcessRunFromAMemoryFileIsNamedByWhatItRuns) {
  OthersRig rig;
  FakeProcess& sealed = rig.add(23, "memfd:sealed-7f", 88, 5);
  sealed.path = "/memfd:sealed-7f3e2d1c";
  sealed.commandLine = {"/usr/sbin/agentd", "--serve"};
  FakeProcess& unnamed = rig.add(24, "memfd:sealed-80", 88, 6);
  unnamed.path = "/memfd:sealed-80aa";
  unnamed.commandLine = {""};
  const Snapshot snapshot = rig.sampler(10)->sample();
  EXPECT_EQ(snapshot.otherProcesses.at(23).name, "agentd");
  EXPECT_EQ(snapshot.otherProcesses.at(24).name, "pid 24");
  EXPECT_EQ(snapshot.otherProcesses.at(20).name, "launchd");
}

// The kernel shows a memory file as the executable before the new program's
// command line is in place. A process caught in between is left out of that
// sample and named at the next; one whose command line still reads empty
// then is taken as it reads.
TEST(ProcessSamplerTest, ProcessCaughtInItsExecFromAMemoryFileIsNamedOnceItIsDone) {
  // The same rule holds for the user's own processes and for other users' processes.
  for (const uint32_t uid : {me, 88u}) {
    SCOPED_TRACE(uid == me ? "the user's own" : "another user's");
    OthersRig rig;
    for (const int32_t pid : {30, 31}) {
      FakeProcess& process = rig.add(pid, "memfd:sealed-ab", uid, 7);
      process.path = "/memfd:sealed-ab12";
    }
    auto sampler = rig.sampler(10);
    const auto names = [&](const Snapshot& snapshot) {
      std::map<int32_t, std::string> found;
      for (const int32_t pid : {30, 31}) {
        if (snapshot.processes.contains(pid)) found[pid] = snapshot.processes.at(pid).name;
        if (snapshot.otherProcesses.contains(pid)) found[pid] = snapshot.otherProcesses.at(pid).name;
      }
      return found;
    };
    // In the first sample both processes show a memory file with no command line yet, so both are
    // held back.
    EXPECT_EQ(names(sampler->sample()), (std::map<int32_t, std::string>{}));
    // Only pid 30 gets its command line. Pid 31 still reads empty at the next sample and is then
    // taken as it reads, so nothing stays caught in exec.
    rig.table.processes.at(30).commandLine = {"/usr/bin/sleep", "600"};
    rig.table.now += second;
    EXPECT_EQ(names(sampler->sample()), (std::map<int32_t, std::string>{{30, "sleep"}, {31, "pid 31"}}));
    EXPECT_TRUE(sampler->state().caughtInExec.empty());
  }
}

// Other users' processes are listed in full from the kernel table on the first pass and after each
// idle period. Between those passes, only new pids are looked up row by row, and gone pids are
// dropped.
TEST(ProcessSamplerTest, OtherUsersFullThenIncrementalPasses) {
  OthersRig rig;
  auto sampler = rig.sampler(10);
  Snapshot snapshot = sampler->sample();
  EXPECT_TRUE(sampler->state().othersListedInFull);
  EXPECT_EQ(rig.table.tableCalls, 1);
  ASSERT_EQ(snapshot.otherProcesses.size(), 4u);
  EXPECT_FALSE(snapshot.otherProcesses.contains(10));  // the user's own
  EXPECT_EQ(snapshot.otherProcesses.at(0).name, "kernel_task");
  EXPECT_EQ(snapshot.otherProcesses.at(20).name, "launchd");
  EXPECT_EQ(snapshot.otherProcesses.at(20).group.key(), "system|n:launchd");
  EXPECT_EQ(snapshot.otherProcesses.at(21).group.owner, GroupOwner::system);
  EXPECT_EQ(snapshot.otherProcesses.at(22).group, SystemGrouping::otherUsers());
  // Uids 0 and 88 are grouped as system without a name lookup. Uid 502 has an account name, and
  // its process goes to the shared other-users group.
  EXPECT_EQ(rig.accounts.nameCalls, 1);  // only uid 502 needs its name
  EXPECT_EQ(snapshot.group(22), SystemGrouping::otherUsers());

  // Nothing changed: the last result, without a platform call.
  rig.table.resetCounts();
  rig.table.now += second;
  const Snapshot again = sampler->sample();
  EXPECT_FALSE(sampler->state().othersListedInFull);
  EXPECT_EQ(again.otherProcesses, snapshot.otherProcesses);
  EXPECT_EQ(rig.table.tableCalls + rig.table.rowCalls + rig.table.pathCalls, 0);

  // A new process is looked up alone; a gone one drops out.
  rig.add(23, "cron", 0, 5);
  rig.table.processes.erase(22);
  rig.table.resetCounts();
  rig.table.now += second;
  snapshot = sampler->sample();
  EXPECT_EQ(rig.table.tableCalls, 0);
  EXPECT_EQ(rig.table.rowCalls, 1);
  EXPECT_EQ(snapshot.otherProcesses.at(23).name, "cron");
  EXPECT_FALSE(snapshot.otherProcesses.contains(22));
  // No new name lookup, because cron runs as root.
  EXPECT_EQ(rig.accounts.nameCalls, 1);

  // After the idle period a full listing again; a pid that shows another
  // start time gets fresh facts.
  rig.add(20, "launchd2", 0, 99).path.reset();
  rig.table.now += 10 * second;
  snapshot = sampler->sample();
  EXPECT_TRUE(sampler->state().othersListedInFull);
  EXPECT_EQ(snapshot.otherProcesses.at(20).name, "launchd2");
  EXPECT_EQ(snapshot.otherProcesses.at(20).startMicroseconds, 99);
}

// A new own process makes the sampler regroup. Other users' processes are rebuilt from stored
// facts, with no row lookup or listing.
TEST(ProcessSamplerTest, RegroupingRebuildsOtherProcesses) {
  OthersRig rig;
  auto sampler = rig.sampler(10);
  sampler->sample();
  rig.add(11, "newapp");  // one of the user's: a regroup
  rig.table.resetCounts();
  rig.table.now += second;
  const Snapshot snapshot = sampler->sample();
  EXPECT_FALSE(sampler->state().othersListedInFull);
  EXPECT_EQ(rig.table.rowCalls + rig.table.tableCalls, 0);
  EXPECT_EQ(snapshot.otherProcesses.size(), 4u);
}

// Root's pid 20 shares coalition 7 with the user's pid 10 and takes the user's group. Coalition 8
// holds only a system process and is grouped as system.
TEST(ProcessSamplerTest, OtherProcessInUsersCoalitionCountsWithTheUsersApp) {
  OthersRig rig;
  rig.enableCoalitions();
  rig.coalitions.byPID = {{10, 7}, {20, 7}, {21, 8}};
  rig.coalitions.records[7] = FakeCoalitions::record(1);
  rig.coalitions.records[8] = FakeCoalitions::record(2);
  auto sampler = rig.sampler(10);
  const Snapshot snapshot = sampler->sample();
  EXPECT_EQ(snapshot.otherProcesses.at(20).group.key(), snapshot.processes.at(10).group.key());
  // The system coalition is watched and read with its system group.
  ASSERT_TRUE(snapshot.coalitions->contains(8));
  EXPECT_EQ(snapshot.coalitions->at(8).group.owner, GroupOwner::system);
}

// Identity lookups name groups before bundle paths: the coalition's entry first, then, for the
// user's own processes, the executable's entry.
TEST(ProcessSamplerTest, TheSystemsAppIdentityNamesGroupsBeforeBundles) {
  OthersRig rig;
  rig.enableCoalitions();
  rig.add(11, "gnome-text-edit", me, 50).path = "/usr/bin/gnome-text-editor";
  rig.table.processes.at(11).bsd = testing_support::bsdInfo(1, "gnome-text-edit");
  rig.add(12, "helper", me, 60).path = "/Applications/Helper.app/Contents/MacOS/helper";
  rig.table.processes.at(12).bsd = testing_support::bsdInfo(11, "helper");
  rig.add(13, "gimp", me, 70).path = "/usr/bin/gimp";
  rig.add(14, "memfd:sealed-91173221a7ea", me, 10).path = "/memfd:sealed-91173221a7ea";
  rig.table.processes.at(14).bsd = testing_support::bsdInfo(13, "memfd:sealed-91173221a7ea");
  rig.table.processes.at(14).commandLine = {""};
  rig.table.processes.at(20).path = "/usr/sbin/NetworkManager";
  rig.coalitions.byPID = {{11, 7}, {12, 7}, {13, 9}, {14, 10}, {20, 8}, {21, 8}};
  // Each record carries its coalition number as its first counter value.
  for (uint64_t c : {7, 8, 9, 10}) rig.coalitions.records[c] = FakeCoalitions::record(c);
  rig.identities.byCoalition[7] = {"Text Editor", "org.gnome.TextEditor"};
  rig.identities.byCoalition[8] = {"Network Manager", std::nullopt};
  rig.identities.byExecutable["/usr/bin/gimp"] = {"GIMP", "gimp"};
  // Pid 20 belongs to root, so this executable entry is never used. Its name comes from coalition
  // 8's entry, which has no id and so keys by name.
  rig.identities.byExecutable["/usr/sbin/NetworkManager"] = {"Not for others", "nm"};
  auto sampler = rig.sampler(10);
  const Snapshot snapshot = sampler->sample();

  // The app's cgroup names every process in it, bundle or not, by the entry's name and id.
  EXPECT_EQ(snapshot.processes.at(11).group.key(), "user|b:org.gnome.TextEditor");
  EXPECT_EQ(snapshot.processes.at(11).group.name, "Text Editor");
  EXPECT_EQ(snapshot.processes.at(12).group.key(), "user|b:org.gnome.TextEditor");
  // The executable's entry; an anonymous memory file's coalition takes its parent's app.
  EXPECT_EQ(snapshot.processes.at(13).group.key(), "user|b:gimp");
  EXPECT_EQ(snapshot.processes.at(14).group.key(), "user|b:gimp");
  EXPECT_EQ(snapshot.processes.at(14).group.name, "GIMP");
  // A system unit names its processes; other users' executables are not looked up.
  EXPECT_EQ(snapshot.otherProcesses.at(20).group.key(), "system|n:Network Manager");
  EXPECT_EQ(snapshot.otherProcesses.at(21).group.name, "Network Manager");
}

// A failed kernel table listing leaves othersListedAt unset, so the listing is tried again at the
// very next sample instead of waiting for the idle period.
TEST(ProcessSamplerTest, FailedFullListingIsRetriedAtTheNextPass) {
  OthersRig rig;
  rig.table.kernelTableFails = true;
  auto sampler = rig.sampler(10);
  EXPECT_TRUE(sampler->sample().otherProcesses.empty());
  EXPECT_FALSE(sampler->state().othersListedAt.has_value());

  rig.table.kernelTableFails = false;
  rig.table.now += second;
  const Snapshot snapshot = sampler->sample();
  // Counts were not reset, so 2 means one failed call and one that worked.
  EXPECT_EQ(rig.table.tableCalls, 2);
  EXPECT_EQ(snapshot.otherProcesses.size(), 4u);
  EXPECT_EQ(sampler->state().othersListedAt, rig.table.now);
}

// Pids divisible by 3 (12 through 39, ten of them) run as root and are not the user's, so each
// sample lists the other 20. Coalitions 2 to 6 are read every time because idle is 0.
TEST(ProcessSamplerTest, TwoThreadsShareOneSampler) {
  Rig rig;
  for (int32_t pid = 10; pid < 40; ++pid) {
    std::string name = "p";
    name += std::to_string(pid);
    rig.add(pid, name, pid % 3 == 0 ? 0 : me);
  }
  rig.enableCoalitions();
  for (int32_t pid = 10; pid < 40; ++pid) {
    rig.coalitions.byPID[pid] = static_cast<uint64_t>(pid % 5 + 2);
    rig.coalitions.records[static_cast<uint64_t>(pid % 5 + 2)] = FakeCoalitions::record(pid);
  }
  auto sampler = rig.sampler(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const Snapshot snapshot = sampler->sample();
        EXPECT_EQ(snapshot.processes.size(), 20u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 2 threads × 50 samples: the count shows that every sample advanced the generation once.
  EXPECT_EQ(sampler->state().generation, 100u);
}

// Uses the real platform. The test binary must find itself, named by its executable's full file
// name, and must show more CPU time after burning some.
TEST(ProcessSamplerTest, OnThisMachineSeesItselfWithGrowingCpuTime) {
  ProcessSampler sampler;
  const int32_t self = getpid();
  const Snapshot first = sampler.sample();
  ASSERT_TRUE(first.processes.contains(self));
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(first.processes.at(self).name, program);  // the 15-byte kernel name completed

  testing_support::burnCpu(std::chrono::milliseconds(50));
  const Snapshot second = sampler.sample();
  // Burning 50 ms must add at least 10 ms of CPU time.
  EXPECT_GT(second.processes.at(self).cpuTimeNs, first.processes.at(self).cpuTimeNs + 10'000'000);
  EXPECT_EQ(second.processes.at(self).startTime, first.processes.at(self).startTime);
  // The sampler has a coalition reader exactly when this machine reports a coalition for the
  // test's own pid.
  EXPECT_EQ(sampler.hasCoalitionReader(), platform::machineCoalitions().coalitionID(self).has_value());
}



// Energy counts as measured for the default source and for powercap, but not when the table
// reports no energy source.
TEST(ProcessSamplerTest, SnapshotSaysWhetherTheTablesEnergyIsMeasured) {
  Rig rig;
  rig.add(10, "zsh");
  auto sampler = rig.sampler();
  EXPECT_TRUE(sampler->sample().energyMeasured);  // the kernel's own counters
  rig.table.energy.source = platform::ProcessEnergySource::powercap;
  EXPECT_TRUE(sampler->sample().energyMeasured);
  rig.table.energy.source = platform::ProcessEnergySource::none;
  EXPECT_FALSE(sampler->sample().energyMeasured);
}

}  // namespace process_sampler_test
