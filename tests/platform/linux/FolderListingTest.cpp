/*
 * Tests the Linux folder helpers. visitFileNames calls back with the raw byte names of a folder's
 * plain, non-hidden files and reports whether the folder could be read. folderStatus gives a
 * directory's inode and nanosecond modification time, and nothingAt separates a path that does not
 * exist from one that exists but cannot be entered. A name that is not valid UTF-8, such as one
 * holding the single byte 0xE9, comes through unchanged.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
  std::vector<std::string> names;
  const auto collect = [&](std::string_view name) { names.emplace_back(name); };
  ASSERT_TRUE(platform::visitFileNames(folder.string(), collect));
  // The tests do not rely on the order of visits, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  // Left out: .hidden for its leading dot, sub for being a folder, and link.ips for being a
  // symlink, even though it points at a regular file.
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\xE9.hang", "a.ips"}));
  names.clear();
  // A missing folder returns false and the visitor is never called.
  EXPECT_FALSE(platform::visitFileNames((temp / "missing").string(), collect));
  EXPECT_TRUE(names.empty());

  const auto status = platform::folderStatus(folder.string());
  ASSERT_TRUE(status.has_value());
  // stat on the same path supplies the inode and the nanosecond mtime that folderStatus must match
  // field by field.
  struct stat expected {};
  ASSERT_EQ(::stat(folder.c_str(), &expected), 0);
  EXPECT_EQ(status->inode, expected.st_ino);
  EXPECT_EQ(status->modifiedSeconds, expected.st_mtim.tv_sec);
  EXPECT_EQ(status->modifiedNanoseconds, expected.st_mtim.tv_nsec);
  // A regular file is not a folder, so folderStatus refuses it.
  EXPECT_FALSE(platform::folderStatus((folder / "a.ips").string()).has_value());
  EXPECT_FALSE(platform::folderStatus((temp / "missing").string()).has_value());
  EXPECT_GT(platform::fileTimeTickNanoseconds(), 0);
}

// A missing folder, or one below a file, is nothing; a file or a folder
// there, even one that cannot be read, is something.
TEST(FolderListingTest, NothingAtTellsAMissingPathFromAnUnreadableOne) {
  TempDir temp;
  writeFile(temp / "file", "");
  fs::create_directories(temp / "closed");
  // perms::none makes the folder unreadable even to its owner, yet nothingAt must still report it
  // as present.
  fs::permissions(temp / "closed", fs::perms::none);
  EXPECT_TRUE(platform::nothingAt((temp / "missing").string()));
  EXPECT_TRUE(platform::nothingAt((temp / "missing" / "below").string()));
  EXPECT_TRUE(platform::nothingAt((temp / "file" / "below").string()));
  EXPECT_FALSE(platform::nothingAt((temp / "file").string()));
  EXPECT_FALSE(platform::nothingAt((temp / "closed").string()));
  EXPECT_FALSE(platform::nothingAt(temp.path().string()));
  // Gives access back before the test ends, so the folder can again be listed and removed.
  fs::permissions(temp / "closed", fs::perms::owner_all);
}

}  // namespace folder_listing_test
