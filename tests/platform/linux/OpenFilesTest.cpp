/*
 * Tests openFilePaths, which lists a process's open file paths from the fd folder of a proc-style
 * tree: once against a fake tree and once against this process.
 */
#include "platform/OpenFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace open_files_test {

using testing_support::TempDir;

// In the fake tree, 10 is expected after 2 (numeric order, not string order). The socket link is
// dropped, " (deleted)" is removed, and the non-numeric "cwd" is ignored. A missing pid, and pids
// 0 and -1, each give an empty list.
TEST(OpenFiles, PathsInDescriptorOrderFromAProcTree) {
  TempDir proc;
  const auto fd = proc / "4242/fd";
  std::filesystem::create_directories(fd);
  std::filesystem::create_symlink("/Users/me/Library/Developer/CoreSimulator/Devices/X/data", fd / "10");
  std::filesystem::create_symlink("/dev/null", fd / "0");
  std::filesystem::create_symlink("socket:[1234]", fd / "3");
  std::filesystem::create_symlink("/tmp/gone (deleted)", fd / "2");
  std::filesystem::create_symlink("/not-a-descriptor", fd / "cwd");
  EXPECT_EQ(platform::openFilePaths(4242, proc.path().string()),
            (std::vector<std::string>{"/dev/null", "/tmp/gone",
                                      "/Users/me/Library/Developer/CoreSimulator/Devices/X/data"}));
  EXPECT_TRUE(platform::openFilePaths(4243, proc.path().string()).empty());
  EXPECT_TRUE(platform::openFilePaths(0, proc.path().string()).empty());
  EXPECT_TRUE(platform::openFilePaths(-1, proc.path().string()).empty());
}

TEST(OpenFiles, ListsAFileThisProcessHolds) {
  TempDir dir;
  const auto path = dir / "held";
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // Read while the descriptor is still open. The comparison below uses the canonical path, because
  // the listed targets have any symlinks in the temporary folder's path resolved.
  const auto paths = platform::openFilePaths(static_cast<int32_t>(::getpid()));
  ::close(fd);
  EXPECT_NE(std::find(paths.begin(), paths.end(), std::filesystem::canonical(path).string()), paths.end());
}

}  // namespace open_files_test
