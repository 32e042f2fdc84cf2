// A database path longer than SQLite opens a database by: named with its
// length before anything opens it, right at SQLite's own limit.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/storage/Connection.h"
#include "core/storage/DatabasePathCheck.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/LongPath.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::TempDir;

namespace database_path_length_test {

namespace fs = std::filesystem;

std::string tooLongText(size_t length) {
  return "its full path is " + std::to_string(length) +
         " bytes long, more than the 504 bytes the database library accepts";
}

TEST(DatabasePathLengthTest, APathLongerThanSQLiteTakesIsNamedWithItsLength) {
  struct Case {
    const char* name;
    size_t length;  // of the path in full
    // The path the reader or writer is given, from the one of that length.
    std::function<std::string(const fs::path& full, const fs::path& dir)> given;
  };
  const auto asIs = [](const fs::path& full, const fs::path&) { return full.string(); };
  // A short link to the long path's folder: SQLite opens the file it leads to.
  const auto throughALink = [](const fs::path& full, const fs::path& dir) {
    fs::create_directory_symlink(full.parent_path(), dir / "short");
    return (dir / "short" / full.filename()).string();
  };
  const Case cases[] = {
      {"at the limit", 504, asIs},
      {"one byte over", 505, asIs},
      {"longer than SQLite makes whole", 700, asIs},
      {"a short path through a link to a long one", 600, throughALink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.given(testing_support::databasePathOfLength(dir.path(), c.length), dir.path());
    const std::optional<StoreError> expected =
        c.length > 504 ? std::optional(StoreError::fileSystem(path, ENAMETOOLONG, tooLongText(c.length)))
                       : std::nullopt;
    for (const auto use : {DatabasePathCheck::Use::reading, DatabasePathCheck::Use::writing}) {
      EXPECT_EQ(DatabasePathCheck::problem(path, use), expected);
    }
    // SQLite draws the line at the same place.
    if (expected) {
      const StoreError error = thrownBy([&] { Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); });
      EXPECT_EQ(error.sqliteCode() & 0xFF, SQLITE_CANTOPEN) << error.what();
      EXPECT_FALSE(fs::exists(path));
    } else {
      Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)->execute("CREATE TABLE t (x)");
      EXPECT_TRUE(fs::exists(path));
    }
  }
  EXPECT_EQ(StoreError::fileSystem("/a", ENAMETOOLONG, tooLongText(505)).what(),
            std::string("/a: ") + tooLongText(505) + " (File name too long)");
}

}  // namespace database_path_length_test
