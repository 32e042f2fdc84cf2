#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/FolderListing.h"
#include "tests/support/TempDir.h"

namespace folder_listing_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(FolderListingTest, ListsFilesWithRawNames) {
  TempDir temp;
  const fs::path folder = temp / "Reports";
  writeFile(folder / "a.ips", "");
  writeFile(folder / ".hidden", "");
  writeFile(folder / "Caf\xE9.hang", "");
  fs::create_directories(folder / "sub");
  fs::create_symlink(folder / "a.ips", folder / "link.ips");
  auto names = platform::listFileNames(folder.string());
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"Caf\xE9.hang", "a.ips"}));
  EXPECT_FALSE(platform::listFileNames((temp / "missing").string()).has_value());

  const auto status = platform::folderStatus(folder.string());
  ASSERT_TRUE(status.has_value());
  struct stat expected {};
  ASSERT_EQ(::stat(folder.c_str(), &expected), 0);
  EXPECT_EQ(status->inode, expected.st_ino);
  EXPECT_EQ(status->modifiedSeconds, expected.st_mtim.tv_sec);
  EXPECT_EQ(status->modifiedNanoseconds, expected.st_mtim.tv_nsec);
  EXPECT_FALSE(platform::folderStatus((folder / "a.ips").string()).has_value());
  EXPECT_FALSE(platform::folderStatus((temp / "missing").string()).has_value());
  EXPECT_GT(platform::fileTimeTickNanoseconds(), 0);
}

}  // namespace folder_listing_test
