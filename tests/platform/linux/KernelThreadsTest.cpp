// The kernel's threads, all children of kthreadd, form one group named after
// kthreadd, whichever account reads them: on a fixture /proc and on this
// machine's.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/ProcessSampler.h"
#include "platform/AppIdentities.h"
#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/TempDir.h"

namespace kernel_threads_test {

namespace fs = std::filesystem;

// The group a snapshot gives a pid, among the sampled processes or the others.
std::optional<ProcessGroup> groupOf(const Snapshot& snapshot, int32_t pid) {
  // Sampled processes are looked up first and otherProcesses second. A pid in neither gives
  // nullopt, which the machine test below treats as a thread that has ended.
  if (const auto found = snapshot.processes.find(pid); found != snapshot.processes.end()) {
    return found->second.group;
  }
  if (const auto found = snapshot.otherProcesses.find(pid); found != snapshot.otherProcesses.end()) {
    return found->second.group;
  }
  return std::nullopt;
}

// One process of a fixture /proc: a kernel thread has no executable and no
// memory of its own.
void writeProcess(const fs::path& proc, int32_t pid, int32_t parent, const std::string& name, uint64_t start,
                  uint32_t uid) {
  // Each fixture process is a folder named by its pid, holding only the stat and status files
  // written here.
  const fs::path folder = proc / std::to_string(pid);
  // The name sits in parentheses, followed by state S and the parent pid. The start time is field
  // 22, and the fields in between hold the same fixed values for every fixture process.
  testing_support::writeFile(folder / "stat", std::to_string(pid) + " (" + name + ") S " + std::to_string(parent) +
                                                  " 0 0 0 -1 2129984 0 0 0 0 3 5 0 0 20 0 1 0 " +
                                                  std::to_string(start) +
                                                  " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
  // All four uid columns are equal, so the real and effective uid agree.
  testing_support::writeFile(folder / "status", "Name:\t" + name + "\nUid:\t" + std::to_string(uid) + "\t" +
                                                    std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                                                    std::to_string(uid) + "\n");
}

TEST(KernelThreadsTest, KthreaddsChildrenFormOneGroupOnAFixtureProc) {
  testing_support::TempDir dir;
  const fs::path proc = dir / "proc";
  // The top-level stat gives the table a cpu line and a boot time.
  testing_support::writeFile(proc / "stat", "cpu 1 2 3 4\nbtime 1700000000\n");
  writeProcess(proc, 1, 0, "systemd", 1, 0);
  // init and kthreadd both have parent 0, so each heads a tree of its own.
  writeProcess(proc, 2, 0, "kthreadd", 1, 0);
  const std::vector<std::pair<int32_t, std::string>> threads{
      {3, "rcu_gp"}, {15, "ksoftirqd/0"}, {64, "kworker/0:1-events"}, {90, "kswapd0"}, {91, "jbd2/sda1-8"}};
  for (const auto& [pid, name] : threads) {
    // Every thread's parent is 2, and its start time is 2 + pid, so no two threads share a start
    // and all come after kthreadd's start of 1.
    writeProcess(proc, pid, 2, name, 2 + static_cast<uint64_t>(pid), 0);
  }
  // A service started by init is a tree of its own.
  writeProcess(proc, 400, 1, "cron", 500, 0);

  platform::LinuxProcessTable table(proc.string());
  // Coalitions read the same fixture /proc and a cgroup root that was never created under the temp
  // folder, and share the table's census.
  platform::CgroupCoalitions coalitions(proc.string(), (dir / "root").string(), &table.census());
  // The sampler gets the fixture table and coalitions, this machine's accounts and no app
  // identities, so the grouping depends only on the fixture processes.
  ProcessSampler sampler(true, true, 10,
                         ProcessSamplerPlatform{table, coalitions, platform::machineAccounts(),
                                                platform::noAppIdentities()},
                         std::nullopt);
  const Snapshot snapshot = sampler.sample();

  const std::optional<ProcessGroup> kernel = groupOf(snapshot, 2);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->name, "kthreadd");
  // With no app identities supplied, the kernel group has no bundle ID.
  EXPECT_EQ(kernel->bundleID, std::nullopt);
  for (const auto& [pid, name] : threads) {
    EXPECT_EQ(groupOf(snapshot, pid), kernel) << name;
  }
  // cron must not be folded into systemd's group even though init is its parent.
  const std::optional<ProcessGroup> cron = groupOf(snapshot, 400);
  ASSERT_TRUE(cron);
  EXPECT_EQ(cron->name, "cron");
}

// kthreadd's children on this machine: the kernel threads that exist now.
std::vector<int32_t> kernelThreads() {
  // Scans the live /proc for numeric entries and keeps those whose parent pid, read from stat, is
  // 2.
  std::vector<int32_t> pids;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Entries such as self or meminfo contain a non-digit and are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name may itself contain ')' or spaces, so parsing starts after the last ')'. The
    // +2 skips that parenthesis and the space after it.
    const size_t close = line.rfind(')');
    // A process that ended after the listing leaves line empty, with no ')' to find.
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int32_t parent = 0;
    // The state comes first, then the parent pid. A failed extraction leaves parent at 0, which is
    // not counted.
    rest >> state >> parent;
    if (parent == 2) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

TEST(KernelThreadsTest, ThisMachinesKernelThreadsFormOneGroupNamedAfterKthreadd) {
  const std::vector<int32_t> before = kernelThreads();
  ASSERT_FALSE(before.empty()) << "this machine's kthreadd has children";
  // Built without a platform argument, this sampler is expected to read this machine's /proc, as
  // the test name says.
  ProcessSampler sampler(true, true, 10);
  const Snapshot snapshot = sampler.sample();

  const std::optional<ProcessGroup> kernel = groupOf(snapshot, 2);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->name, "kthreadd");
  EXPECT_EQ(kernel->bundleID, std::nullopt);
  size_t seen = 0;
  for (const int32_t pid : before) {
    // A worker thread may end between the two listings.
    if (const std::optional<ProcessGroup> group = groupOf(snapshot, pid)) {
      ++seen;
      EXPECT_EQ(group, kernel) << pid;
    }
  }
  // At least one listed thread must still be present, so the check cannot pass with nothing
  // compared.
  EXPECT_GT(seen, 0u);
}

}  // namespace kernel_threads_test
