/*
 * Tests how CgroupCoalitions maps processes to coalition IDs and reads their usage, using fixture
 * /proc and cgroup trees. A coalition ID is the inode of a process's cgroup folder, and only leaf
 * cgroups other than the root get one. resourceUsage fills the leading words of a caller's buffer
 * from the cgroup's controller files. It fails when the cgroup has no cpu.stat, gains children or
 * is removed. The hybrid test builds its files in a temp dir and passes a LinuxProcessTable
 * census, so written bytes can come from the processes themselves.
 */
#include "platform/linux/CgroupCoalitions.h"

#include <sys/stat.h>

#include <array>
#include <limits>

#include <gtest/gtest.h>

#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/TempDir.h"

namespace cgroup_coalitions_test {

using platform::CgroupCoalitions;
namespace fs = std::filesystem;

// Fills the buffer before the read so the test can see that words past filledWords are left as
// they were.
constexpr uint64_t pattern = 0xA5A55A5AC3C33C3CULL;

// Coalition IDs are compared with the st_ino of the cgroup folder; a failed stat records a test
// failure and returns 0 from the zeroed struct.
uint64_t inode(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Builds CgroupCoalitions over a fixture root, with root/proc as the process folder and the root
// itself as the second path; cgroup() maps a relative name below sys/fs/cgroup.
struct Tree {
  fs::path root;
  CgroupCoalitions coalitions;
  explicit Tree(fs::path root) : root(root), coalitions((root / "proc").string(), root.string()) {}
  fs::path cgroup(const std::string& relative) const { return root / "sys/fs/cgroup" / relative; }
};

TEST(CgroupCoalitionsTest, OnlyLeafCgroupsOtherThanTheRootAreCoalitions) {
  Tree tree(testing_support::fixturePath("linux/cgroup"));
  ASSERT_TRUE(tree.coalitions.hasResourceUsage());
  EXPECT_EQ(tree.coalitions.mountFolder(), (tree.root / "sys/fs/cgroup").string());

  // pids 10 and 13 sit in leaf scopes, so each ID is the inode of its scope folder.
  EXPECT_EQ(tree.coalitions.coalitionID(10), inode(tree.cgroup("app.slice/editor.scope")));
  EXPECT_EQ(tree.coalitions.coalitionID(13), inode(tree.cgroup("app.slice/noio.scope")));
  EXPECT_FALSE(tree.coalitions.coalitionID(11).has_value());   // the root cgroup
  EXPECT_FALSE(tree.coalitions.coalitionID(12).has_value());   // a cgroup with children
  EXPECT_FALSE(tree.coalitions.coalitionID(14).has_value());   // removed
  EXPECT_FALSE(tree.coalitions.coalitionID(999).has_value());  // no such process
}

TEST(CgroupCoalitionsTest, UsageFillsTheLeadingWordsFromTheControllerFiles) {
  Tree tree(testing_support::fixturePath("linux/cgroup"));
  const uint64_t id = *tree.coalitions.coalitionID(10);
  std::array<uint64_t, 64> words;
  words.fill(pattern);
  // A 64-word buffer is 512 bytes; 0 means the read succeeded.
  ASSERT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  std::array<uint64_t, 64> expected;
  expected.fill(pattern);
  // Every word below filledWords is expected to be zero except the ones set next, and every word
  // above it is expected to keep the pattern.
  for (size_t i = 0; i < CgroupCoalitions::filledWords; ++i) expected[i] = 0;
  expected[2] = std::numeric_limits<uint64_t>::max();  // time non-empty: unknown
  // 2'500'000 ns is usage_usec 2500 times 1000.
  expected[3] = 2'500'000;                             // usage_usec in ns
  expected[7] = 4096 + 1000;                           // wbytes of every device
  expected[23] = 7;
  expected[24] = 2'500'000;
  expected[40] = 40960 + 4096 + 512;  // anon + shmem + swap
  EXPECT_EQ(words, expected);
}

TEST(CgroupCoalitionsTest, ReadFailsWithoutCpuStatOrForUnknownIds) {
  Tree tree(testing_support::fixturePath("linux/cgroup"));
  std::array<uint64_t, 64> words{};
  // The root cgroup's inode is no coalition and 12345 is no known inode, so both reads fail.
  EXPECT_NE(tree.coalitions.resourceUsage(inode(tree.cgroup("")), words.data(), sizeof words), 0);
  EXPECT_NE(tree.coalitions.resourceUsage(12345, words.data(), sizeof words), 0);
  // Failed reads leave the buffer all zero.
  EXPECT_EQ(words, (std::array<uint64_t, 64>{}));

  // Without io.stat nothing is known written (no census here); the memory
  // controller still gives the footprint.
  const uint64_t noIO = *tree.coalitions.coalitionID(13);
  ASSERT_EQ(tree.coalitions.resourceUsage(noIO, words.data(), sizeof words), 0);
  EXPECT_EQ(words[7], 0u);
  EXPECT_EQ(words[23], 7u);
}

// A hybrid layout: v1 controllers, and a v2 tree without controllers at
// /sys/fs/cgroup/unified whose cgroups have only cpu.stat.
TEST(CgroupCoalitionsTest, HybridLayoutGivesCpuFromCpuStatAloneAndNoFootprint) {
  // mountinfo lists a tmpfs at /sys/fs/cgroup, a v1 cpu controller and a cgroup2 mount at unified;
  // mountFolder is expected to pick the cgroup2 mount.
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "proc/self/mountinfo",
                             "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                             "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                             "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n");
  // The "0::" line names pid 20's v2 cgroup, build/job below the unified mount.
  testing_support::writeFile(dir / "proc/20/cgroup", "1:cpu:/\n0::/build/job\n");
  testing_support::writeFile(dir / "sys/fs/cgroup/unified/build/job/cpu.stat",
                             "usage_usec 7000\nuser_usec 5000\nsystem_usec 2000\n");
  testing_support::writeFile(dir / "proc/stat", "btime 1\n");
  testing_support::writeFile(dir / "proc/20/stat",
                             "20 (job) S 1 1 1 0 -1 0 0 0 0 0 1 0 0 0 20 0 1 0 5 0 0 0\n");
  testing_support::writeFile(dir / "proc/20/status", "Uid:\t0\t0\t0\t0\n");
  testing_support::writeFile(dir / "proc/20/io", "write_bytes: 4096\n");

  // The table's census goes to CgroupCoalitions so that, with no io controller, words[7] can come
  // from the write_bytes of 4096 in proc/20/io.
  platform::LinuxProcessTable table((dir / "proc").string(), dir.path().string());
  CgroupCoalitions coalitions((dir / "proc").string(), dir.path().string(), &table.census());
  EXPECT_EQ(coalitions.mountFolder(), (dir / "sys/fs/cgroup/unified").string());
  // The processes are listed before the lookup and the read, so the census knows pid 20.
  table.allProcessIDs();
  const auto id = coalitions.coalitionID(20);
  ASSERT_EQ(id, inode(dir / "sys/fs/cgroup/unified/build/job"));
  std::array<uint64_t, 64> words{};
  ASSERT_EQ(coalitions.resourceUsage(*id, words.data(), sizeof words), 0);
  // usage_usec 7000 gives 7'000'000 ns.
  EXPECT_EQ(words[3], 7'000'000u);
  EXPECT_EQ(words[7], 4096u);  // no io controller: what its processes wrote
  EXPECT_EQ(words[23], 0u);    // no memory controller: no footprint
  EXPECT_EQ(words[40], 0u);
}

TEST(CgroupCoalitionsTest, ReadFailsOnceTheCgroupHasChildrenOrIsGone) {
  testing_support::TempDir dir;
  // The fixture is copied because this test adds and removes cgroup folders.
  fs::copy(testing_support::fixturePath("linux/cgroup"), dir.path(), fs::copy_options::recursive);
  Tree tree(dir.path());
  const uint64_t id = *tree.coalitions.coalitionID(10);
  std::array<uint64_t, 64> words{};
  ASSERT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  // A child folder makes the scope a non-leaf, so the same ID now fails; removing the child makes
  // it readable again.
  fs::create_directory(tree.cgroup("app.slice/editor.scope/child"));
  EXPECT_NE(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);
  fs::remove(tree.cgroup("app.slice/editor.scope/child"));
  EXPECT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  // Once the folder is gone, the ID read before no longer resolves.
  fs::remove_all(tree.cgroup("app.slice/editor.scope"));
  EXPECT_NE(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);
}

TEST(CgroupCoalitionsTest, WithoutACgroup2MountNothingIsACoalition) {
  // With no mountinfo there is no cgroup2 mount, so no usage is available and no process maps to a
  // coalition.
  Tree tree(testing_support::fixturePath("linux/proc"));  // no self/mountinfo there
  EXPECT_FALSE(tree.coalitions.hasResourceUsage());
  EXPECT_FALSE(tree.coalitions.coalitionID(100).has_value());
}

}  // namespace cgroup_coalitions_test
