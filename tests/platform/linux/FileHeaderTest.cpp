/*
 * Checks platform::readFileHeader, which opens a path and returns up to a given number of leading
 * bytes along with the file's owner and a file time, or nullopt when the path is not a regular
 * file. The second argument is either a plain bool or a callback that receives the owner uid and
 * answers whether to read. A refusal, either way, still gives a header, only with empty bytes. The
 * tests make real files, links, FIFOs and folders under a TempDir and compare what comes back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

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
  // 10000 bytes with a limit of 8192 must come back cut to exactly the first 8192, not the whole
  // file.
  const auto header = platform::readFileHeader(file.string(), true, 8192);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->bytes, std::string(8192, 'x'));

  writeFile(temp / "short", "abc");
  EXPECT_EQ(platform::readFileHeader((temp / "short").string(), true, 8192)->bytes, "abc");
  writeFile(temp / "empty", "");
  EXPECT_EQ(platform::readFileHeader((temp / "empty").string(), true, 8192)->bytes, "");
  // With reading turned off the file still counts, so a header is returned, but its bytes stay
  // empty.
  EXPECT_EQ(platform::readFileHeader(file.string(), false, 8192)->bytes, "");

  // A symlink, a FIFO, a folder and a missing path must each give nullopt. The symlink points at a
  // real regular file, so rejecting it shows the link is not followed.
  fs::create_symlink(file, temp / "link");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_directories(temp / "folder");
  for (const char* name : {"link", "fifo", "folder", "missing"}) {
    EXPECT_FALSE(platform::readFileHeader((temp / name).string(), true, 8192).has_value()) << name;
  }
}

// The owner comes from the open file and decides whether it is read.
TEST(FileHeaderTest, TheOwnerDecidesWhetherTheContentsAreRead) {
  TempDir temp;
  const fs::path file = temp / "report.crash";
  writeFile(file, "ProblemType: Crash\n");
  // As root the file is handed to uid 65534, so the owner seen differs from the process's own.
  // Otherwise the file already belongs to the effective uid.
  const uint32_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
  }
  // Records every owner passed to a decision callback, across both reads, so the number of
  // consultations can be checked.
  std::vector<uint32_t> asked;
  // decide(read) builds a callback that appends the owner it is shown to asked and returns the
  // fixed answer read.
  const auto decide = [&](bool read) {
    return [&asked, read](uint32_t fileOwner) {
      asked.push_back(fileOwner);
      return read;
    };
  };
  // Refused: the header still exists and carries the owner; only the bytes are left empty.
  const auto refused = platform::readFileHeader(file.string(), decide(false), 8192);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->bytes, "");
  EXPECT_EQ(refused->owner, owner);
  const auto read = platform::readFileHeader(file.string(), decide(true), 8192);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->bytes, "ProblemType: Crash\n");
  EXPECT_EQ(read->owner, owner);
  // Exactly one consultation per read, and each one sees the same owner.
  EXPECT_EQ(asked, (std::vector<uint32_t>{owner, owner}));
  // Nothing that is not a regular file gets as far as its owner.
  fs::create_symlink(file, temp / "link");
  EXPECT_FALSE(platform::readFileHeader((temp / "link").string(), decide(true), 8192).has_value());
  EXPECT_EQ(asked.size(), 2U);
}

TEST(FileHeaderTest, FileTimeIsTheBirthTimeElseTheModificationTime) {
  TempDir temp;
  const fs::path file = temp / "report.ips";
  // Taken before the file exists, so a birth time read later cannot be earlier than this, less a
  // second for clock rounding.
  const int64_t before = static_cast<int64_t>(::time(nullptr));
  writeFile(file, "x");
  // Sets both access and modification time to 1000 seconds after the epoch, long before the file
  // was made, so the two possible sources of fileTime give different values.
  const timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const int64_t fileTime = platform::readFileHeader(file.string(), false, 8192)->fileTime;
  // File systems without birth times give the (moved) modification time.
  EXPECT_TRUE(fileTime == 1000 || fileTime >= before - 1) << fileTime;
}

}  // namespace file_header_test
