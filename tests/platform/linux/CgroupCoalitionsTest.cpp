#include "platform/linux/CgroupCoalitions.h"

#include <sys/stat.h>

#include <array>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using platform::CgroupCoalitions;
namespace fs = std::filesystem;

constexpr uint64_t pattern = 0xA5A55A5AC3C33C3CULL;

uint64_t inode(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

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
  ASSERT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  std::array<uint64_t, 64> expected;
  expected.fill(pattern);
  for (size_t i = 0; i < CgroupCoalitions::filledWords; ++i) expected[i] = 0;
  expected[2] = std::numeric_limits<uint64_t>::max();  // time non-empty: unknown
  expected[3] = 2'500'000;                             // usage_usec in ns
  expected[7] = 4096 + 1000;                           // wbytes of every device
  expected[23] = 7;
  expected[24] = 2'500'000;
  expected[40] = 40960 + 4096 + 512;  // anon + shmem + swap
  EXPECT_EQ(words, expected);
}

TEST(CgroupCoalitionsTest, ReadFailsWithoutAllControllerFilesOrForUnknownIds) {
  Tree tree(testing_support::fixturePath("linux/cgroup"));
  std::array<uint64_t, 64> words{};
  const uint64_t noIO = *tree.coalitions.coalitionID(13);
  EXPECT_NE(tree.coalitions.resourceUsage(noIO, words.data(), sizeof words), 0);
  EXPECT_NE(tree.coalitions.resourceUsage(inode(tree.cgroup("")), words.data(), sizeof words), 0);
  EXPECT_NE(tree.coalitions.resourceUsage(12345, words.data(), sizeof words), 0);
  EXPECT_EQ(words, (std::array<uint64_t, 64>{}));
}

TEST(CgroupCoalitionsTest, ReadFailsOnceTheCgroupHasChildrenOrIsGone) {
  testing_support::TempDir dir;
  fs::copy(testing_support::fixturePath("linux/cgroup"), dir.path(), fs::copy_options::recursive);
  Tree tree(dir.path());
  const uint64_t id = *tree.coalitions.coalitionID(10);
  std::array<uint64_t, 64> words{};
  ASSERT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  fs::create_directory(tree.cgroup("app.slice/editor.scope/child"));
  EXPECT_NE(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);
  fs::remove(tree.cgroup("app.slice/editor.scope/child"));
  EXPECT_EQ(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);

  fs::remove_all(tree.cgroup("app.slice/editor.scope"));
  EXPECT_NE(tree.coalitions.resourceUsage(id, words.data(), sizeof words), 0);
}

TEST(CgroupCoalitionsTest, WithoutACgroup2MountNothingIsACoalition) {
  Tree tree(testing_support::fixturePath("linux/proc"));  // no self/mountinfo there
  EXPECT_FALSE(tree.coalitions.hasResourceUsage());
  EXPECT_FALSE(tree.coalitions.coalitionID(100).has_value());
}

}  // namespace
