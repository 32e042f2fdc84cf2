/*
 * Tests LinuxProcessTable, which answers questions about processes from a /proc-style tree chosen
 * at construction: a fixture, an empty temp folder, or this machine's /proc. Tick counts from stat
 * become nanoseconds through the kernel's tick rate, kB figures from status become bytes, and disk
 * writes come from io. The table keeps each process's files open between calls. The later tests
 * check that kept files still show current content, follow a pid taken over by another process,
 * and are given back when the process disappears.
 */
#include "platform/linux/LinuxProcessTable.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace linux_process_table_test {

using platform::LinuxProcessTable;

// The kernel's clock-tick rate. Tick counts are scaled by 1e9 / hz into nanoseconds; for example,
// 7 ticks at 100 Hz give 70'000'000 ns.
const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));

std::string procFixture() { return testing_support::fixturePath("linux/proc").string(); }

// comm is a fixed array that need not end in NUL, so strnlen keeps the copy within its size.
std::string commText(const platform::BsdInfo& info) {
  return std::string(info.comm.data(), strnlen(info.comm.data(), info.comm.size()));
}

TEST(LinuxProcessTableTest, ListsPidsAndFiltersByEffectiveUid) {
  LinuxProcessTable table(procFixture());
  auto all = table.allProcessIDs();
  // The test does not rely on the order of the listing, so it sorts before comparing.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int32_t>{100, 200, 300}));
  // pid 100's real uid is 1000 but its effective uid 1001.
  EXPECT_EQ(table.processIDs(1001), std::vector<int32_t>{100});
  EXPECT_EQ(table.processIDs(1000), std::vector<int32_t>{300});
  // A uid that owns nothing gives an empty list, not an error.
  EXPECT_TRUE(table.processIDs(4242).empty());
}

TEST(LinuxProcessTableTest, UsageRecordFromStatStatusAndIo) {
  LinuxProcessTable table(procFixture());
  const auto full = table.usage(100);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->userTime, 7 * 1'000'000'000ull / hz);  // every thread's, from stat
  EXPECT_EQ(full->systemTime, 3 * 1'000'000'000ull / hz);
  EXPECT_EQ(full->startTime, 250 * 1'000'000'000ull / hz);
  EXPECT_EQ(full->physFootprint, (1000u + 24u + 8u) * 1024u);  // RssAnon + RssShmem + VmSwap
  EXPECT_EQ(full->diskBytesWritten, 8192u);
  EXPECT_EQ(full->energyNj, 0u);
  EXPECT_EQ(full->uuid, (std::array<uint8_t, 16>{}));

  // No Rss lines; no io file: nothing written.
  const auto sparse = table.usage(200);
  ASSERT_TRUE(sparse.has_value());
  EXPECT_EQ(sparse->userTime, 150 * 1'000'000'000ull / hz);
  EXPECT_EQ(sparse->systemTime, 50 * 1'000'000'000ull / hz);
  EXPECT_EQ(sparse->physFootprint, 0u);
  EXPECT_EQ(sparse->diskBytesWritten, 0u);

  // A pid with no folder gives nullopt.
  EXPECT_FALSE(table.usage(999).has_value());
}

TEST(LinuxProcessTableTest, BsdInfoTakesCommandNameUpToTheLastParenthesis) {
  LinuxProcessTable table(procFixture());
  const auto info = table.bsdInfo(100);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parentPid, 42);
  // The command name itself holds ") " and " (", so only the last ')' ends it.
  EXPECT_EQ(commText(*info), "my) app (x)");
  // The longer name field stays all zeros; only comm is filled.
  EXPECT_EQ(info->name, (std::array<char, 32>{}));
  EXPECT_EQ(commText(*table.bsdInfo(300)), "caf\xE9");  // raw bytes; the sampler decodes
  EXPECT_FALSE(table.bsdInfo(999).has_value());
}

TEST(LinuxProcessTableTest, PathDropsDeletedMarkAndReplacesInvalidBytes) {
  LinuxProcessTable table(procFixture());
  EXPECT_EQ(table.path(100), "/opt/tool/bin/server");
  // The lone byte 0xE9 is not valid UTF-8 and becomes the replacement character, bytes EF BF BD.
  EXPECT_EQ(table.path(300), "/usr/bin/caf\xEF\xBF\xBD");
  EXPECT_FALSE(table.path(200).has_value());  // kernel threads have no executable
  EXPECT_FALSE(table.path(999).has_value());
}

TEST(LinuxProcessTableTest, KernelRowsCarryEffectiveUidNameAndEpochStart) {
  LinuxProcessTable table(procFixture());
  EXPECT_EQ(table.bootTimeMicroseconds(), 1'700'000'000'000'000);
  const auto row = table.kernelProcess(100);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->pid, 100);
  EXPECT_EQ(row->uid, 1001u);
  EXPECT_EQ(row->shortName, "my) app (x)");
  // The start is the boot time plus the process's 250 ticks in microseconds; at 100 Hz that adds
  // 2'500'000.
  EXPECT_EQ(row->startMicroseconds, static_cast<int64_t>(1'700'000'000'000'000ull + 250 * 1'000'000ull / hz));
  EXPECT_EQ(table.kernelProcess(300)->shortName, "caf\xEF\xBF\xBD");
  EXPECT_FALSE(table.kernelProcess(999).has_value());
  EXPECT_FALSE(table.kernelProcess(0).has_value());

  const auto rows = table.kernelProcesses();
  // One row per pid in the fixture.
  EXPECT_EQ(rows.size(), 3u);
}

TEST(LinuxProcessTableTest, MissingRootGivesEmptyResults) {
  testing_support::TempDir dir;
  // A root that does not exist gives empty or nullopt answers and a boot time of 0, rather than
  // failing.
  LinuxProcessTable table((dir / "absent").string());
  EXPECT_TRUE(table.allProcessIDs().empty());
  EXPECT_TRUE(table.kernelProcesses().empty());
  EXPECT_FALSE(table.usage(1).has_value());
  EXPECT_FALSE(table.path(1).has_value());
  EXPECT_EQ(table.bootTimeMicroseconds(), 0);
}

TEST(LinuxProcessTableTest, FindsItselfOnThisMachineAndNotAReapedChild) {
  // The shared table for this machine's live /proc, in which this test process must appear.
  platform::ProcessTable& table = platform::machineProcessTable();
  const int32_t self = getpid();
  const auto all = table.allProcessIDs();
  EXPECT_NE(std::find(all.begin(), all.end(), self), all.end());
  const auto mine = table.processIDs(geteuid());
  EXPECT_NE(std::find(mine.begin(), mine.end(), self), mine.end());

  const auto row = table.kernelProcess(self);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->uid, geteuid());
  std::ifstream commFile("/proc/self/comm");
  std::string comm;
  std::getline(commFile, comm);
  EXPECT_EQ(row->shortName, comm);
  EXPECT_GT(row->startMicroseconds, 0);
  EXPECT_TRUE(table.usage(self).has_value());
  EXPECT_EQ(table.path(self), std::filesystem::read_symlink("/proc/self/exe").string());
  // Times are given in nanoseconds already, so the timebase is 1/1.
  EXPECT_EQ(table.responsibilityFunction(), nullptr);
  EXPECT_EQ(table.timebase().numer, 1u);
  EXPECT_EQ(table.timebase().denom, 1u);

  // The child exits at once and waitpid reaps it, so no zombie entry keeps its pid in /proc.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto after = table.allProcessIDs();
  // Once reaped, the pid is gone from the listing and from every per-pid query.
  EXPECT_EQ(std::find(after.begin(), after.end(), child), after.end());
  EXPECT_FALSE(table.usage(child).has_value());
  EXPECT_FALSE(table.kernelProcess(child).has_value());
}


namespace fs = std::filesystem;

namespace kept {

// Builds a stat line with user ticks in field 14 and start ticks in field 22; the other fields are
// fixed.
std::string statLine(int32_t pid, uint64_t startTicks, uint64_t userTicks) {
  return std::to_string(pid) + " (worker) S 1 1 1 0 -1 4194304 10 0 0 0 " + std::to_string(userTicks) +
         " 0 0 0 20 0 1 0 " + std::to_string(startTicks) + " 1000 10 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
}

// One process's files: a start time, user CPU ticks, RssAnon kilobytes and bytes written.
void writeProcess(const fs::path& root, int32_t pid, uint64_t startTicks, uint64_t cpuTicks, uint64_t anonKb,
                  uint64_t written) {
  const fs::path folder = root / std::to_string(pid);
  testing_support::writeFile(folder / "stat", statLine(pid, startTicks, cpuTicks));
  testing_support::writeFile(folder / "status", "Name:\tworker\nUid:\t0\t0\t0\t0\nRssAnon:\t" +
                                                    std::to_string(anonKb) + " kB\n");
  // io has an unrelated rchar line before write_bytes, so the value must be found by its name.
  testing_support::writeFile(folder / "io", "rchar: 1\nwrite_bytes: " + std::to_string(written) + "\n");
}

void expectRecord(const std::optional<platform::UsageRecord>& record, uint64_t startTicks, uint64_t cpuTicks,
                  uint64_t anonKb, uint64_t written) {
  ASSERT_TRUE(record.has_value());
  // Each figure is checked against the same conversions: ticks scaled by 1e9 / hz, and kB times
  // 1024.
  EXPECT_EQ(record->startTime, startTicks * 1'000'000'000ull / hz);
  EXPECT_EQ(record->userTime, cpuTicks * 1'000'000'000ull / hz);
  EXPECT_EQ(record->physFootprint, anonKb * 1024);
  EXPECT_EQ(record->diskBytesWritten, written);
}

}  // namespace kept

TEST(LinuxProcessTableTest, KeptFilesShowCurrentContentAndFollowAReusedPid) {
  testing_support::TempDir dir;
  const fs::path root = dir / "proc";
  testing_support::writeFile(root / "stat", "cpu 1 2 3 4\nbtime 1700000000\n");
  kept::writeProcess(root, 42, 250, 1000, 10, 4096);
  LinuxProcessTable table(root.string());
  // The first query opens the process's files and keeps them, giving one kept process.
  kept::expectRecord(table.usage(42), 250, 1000, 10, 4096);
  EXPECT_EQ(table.keptProcessCount(), 1u);

  // The same process moves on: the kept files show the new figures.
  kept::writeProcess(root, 42, 250, 5000, 12, 8192);
  kept::expectRecord(table.usage(42), 250, 5000, 12, 8192);

  // Another process gets the pid, its files rewritten in place with a new
  // start time; then the folder is replaced outright.
  kept::writeProcess(root, 42, 900, 7, 3, 0);
  kept::expectRecord(table.usage(42), 900, 7, 3, 0);
  // Replacing the folder leaves any files still open pointing at the removed copy. The table must
  // notice this and read the new folder, while still keeping a single entry for pid 42.
  fs::remove_all(root / "42");
  kept::writeProcess(root, 42, 1200, 9, 4, 512);
  kept::expectRecord(table.usage(42), 1200, 9, 4, 512);
  EXPECT_EQ(table.keptProcessCount(), 1u);
}

TEST(LinuxProcessTableTest, VanishedProcessIsDroppedWithItsKeptFiles) {
  testing_support::TempDir dir;
  const fs::path root = dir / "proc";
  testing_support::writeFile(root / "stat", "cpu 1 2 3 4\nbtime 1700000000\n");
  kept::writeProcess(root, 42, 250, 1000, 10, 4096);
  kept::writeProcess(root, 43, 260, 2000, 20, 0);
  LinuxProcessTable table(root.string());
  ASSERT_TRUE(table.usage(42).has_value());
  ASSERT_TRUE(table.usage(43).has_value());
  EXPECT_EQ(table.keptProcessCount(), 2u);

  // Gone before the next listing: not read through the files still open.
  fs::remove_all(root / "42");
  EXPECT_FALSE(table.usage(42).has_value());
  // The failed query already drops the kept entry, so the count falls to 1 before any listing
  // runs.
  EXPECT_EQ(table.keptProcessCount(), 1u);

  // Gone and no longer listed: its files are given back at the listing.
  fs::remove_all(root / "43");
  // The listing finds no pids and gives back the kept files of pid 43, which is no longer listed,
  // so the count drops to zero.
  EXPECT_TRUE(table.allProcessIDs().empty());
  EXPECT_EQ(table.keptProcessCount(), 0u);
  EXPECT_FALSE(table.usage(43).has_value());
}

}  // namespace linux_process_table_test
