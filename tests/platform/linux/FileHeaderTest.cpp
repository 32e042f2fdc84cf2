#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/FileHeader.h"
#include "tests/support/TempDir.h"

namespace file_header_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(FileHeaderTest, ReadsAtMostTheLimitFromRegularFilesOnly) {
  TempDir temp;
  const fs::path file = temp / "report.ips";
  writeFile(file, std::string(10000, 'x'));
  const auto header = platform::readFileHeader(file.string(), true, 8192);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->bytes, std::string(8192, 'x'));

  writeFile(temp / "short", "abc");
  EXPECT_EQ(platform::readFileHeader((temp / "short").string(), true, 8192)->bytes, "abc");
  writeFile(temp / "empty", "");
  EXPECT_EQ(platform::readFileHeader((temp / "empty").string(), true, 8192)->bytes, "");
  EXPECT_EQ(platform::readFileHeader(file.string(), false, 8192)->bytes, "");

  fs::create_symlink(file, temp / "link");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_directories(temp / "folder");
  for (const char* name : {"link", "fifo", "folder", "missing"}) {
    EXPECT_FALSE(platform::readFileHeader((temp / name).string(), true, 8192).has_value()) << name;
  }
}

TEST(FileHeaderTest, FileTimeIsTheBirthTimeElseTheModificationTime) {
  TempDir temp;
  const fs::path file = temp / "report.ips";
  const int64_t before = static_cast<int64_t>(::time(nullptr));
  writeFile(file, "x");
  const timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const int64_t fileTime = platform::readFileHeader(file.string(), false, 8192)->fileTime;
  // File systems without birth times give the (moved) modification time.
  EXPECT_TRUE(fileTime == 1000 || fileTime >= before - 1) << fileTime;
}

}  // namespace file_header_test
