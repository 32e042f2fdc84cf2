/*
 * Tests the small file helpers of the platform layer against real files under a TempDir.
 * Throughout, a usable answer comes back for the right kind of path and nullopt for a missing path
 * or one of the wrong kind, so a caller can tell failure apart from an empty result.
 */
#include "platform/FileMetadata.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace file_metadata_test {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(FileMetadata, ModificationTimeInNanoseconds) {
  TempDir dir;
  const auto path = dir / "device.plist";
  writeFile(path, "x");
  // UTIME_OMIT leaves the access time alone. Only the modification time is set, with a nonzero
  // nanosecond part so that cutting it to whole seconds would show.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // 1'700'000'000 s and 123'456'789 ns combine into 1'700'000'000'123'456'789 ns, which needs a
  // 64-bit value.
  EXPECT_EQ(platform::modificationTimeNs(path.string()), 1'700'000'000'123'456'789LL);
  EXPECT_EQ(platform::modificationTimeNs((dir / "missing").string()), std::nullopt);
}

TEST(FileMetadata, DirectoryEntriesInByteOrder) {
  TempDir dir;
  for (const char* name : {"iPadPro.simdevicetype", "iPad.simdevicetype", "B", "a"}) {
    writeFile(dir / name, "");
  }
  // Byte order puts uppercase first ('B' is 0x42, 'a' is 0x61), and "iPad." comes before "iPadPro"
  // because '.' sorts below 'P'.
  EXPECT_EQ(platform::directoryEntries(dir.path().string()),
            (std::vector<std::string>{"B", "a", "iPad.simdevicetype", "iPadPro.simdevicetype"}));
  EXPECT_EQ(platform::directoryEntries((dir / "missing").string()), std::nullopt);
  // A regular file is not a directory, so listing it fails rather than giving an empty list.
  EXPECT_EQ(platform::directoryEntries((dir / "a").string()), std::nullopt);
}

TEST(FileMetadata, ReadsOnlyRegularFiles) {
  TempDir dir;
  // The embedded NUL checks that the read keeps the full length instead of stopping at the first
  // zero byte.
  writeFile(dir / "f", std::string("a\0b", 3));
  EXPECT_EQ(platform::readRegularFile((dir / "f").string()), std::string("a\0b", 3));
  EXPECT_EQ(platform::readRegularFile(dir.path().string()), std::nullopt);
  EXPECT_EQ(platform::readRegularFile((dir / "missing").string()), std::nullopt);
}

TEST(FileMetadata, DisplayNameIsTheLastComponent) {
  // Trailing slashes are dropped before the last component is taken, but a path made only of
  // slashes gives a single "/", and an empty path stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/Applications/Mail.app", "Mail.app"},
      {"/Applications/Mail.app/", "Mail.app"},
      {"Mail.app", "Mail.app"},
      {"/", "/"},
      {"//", "/"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(platform::fileDisplayName(path), name) << path;
  }
}

}  // namespace file_metadata_test
