/*
 * Checks StoreMove::moveDefaultFiles, which moves the database from its earlier place under the
 * home folder to the one under XDG_DATA_HOME. makeDatabase builds real SQLite files with rows left
 * in the write-ahead log, and rowCount reads them back, so each case can see which files hold rows
 * after the move. The outcome's kind, chosen path and log line are compared for every mix of old
 * and new databases, for a collector holding the old one's lock, and for an old file that is not a
 * database.
 */
#include "core/collector-support/StoreMove.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/collector-support/CollectorLock.h"
#include "core/storage/StoreLocation.h"
#include "tests/support/TempDir.h"

namespace store_move_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Kind = StoreMove::Outcome::Kind;

// A database with `rows` rows in table t, the last of them only in its
// write-ahead log (the connection closes without writing it back).
void makeDatabase(const fs::path& path, int rows) {
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // WAL mode with automatic checkpoints off keeps inserted rows in the -wal file, so a move that
  // left that file behind would show fewer rows.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); PRAGMA wal_autocheckpoint=0;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  int ignored = 0;
  // Without this, closing the connection would checkpoint the log into the main file and remove
  // the -wal file that the test asserts on after makeDatabase.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored);
  for (int row = 0; row < rows; ++row) {
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(db);
}

// The rows of table t, or -1 when there is no such database.
int rowCount(const fs::path& path) {
  if (!fs::exists(path)) {
    return -1;
  }
  sqlite3* db = nullptr;
  int count = -1;
  // Opened read-only, so counting cannot create a file or write the log back. If table t is
  // missing, the query fails and count stays -1.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT count(*) FROM t",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &count, nullptr);
  }
  // Closed even when opening failed, because sqlite3_open_v2 can still return a handle then;
  // closing a null handle does nothing.
  sqlite3_close(db);
  return count;
}

TEST(StoreMoveTest, TheDefaultDatabaseMovesOnceWithEverythingBesideIt) {
  struct Case {
    std::string label;
    int oldRows;  // -1: no database there
    int newRows;
    bool locked;
    Kind kind;
    bool usesNew;
    int oldRowsAfter;
    int newRowsAfter;
  };
  const std::vector<Case> cases{
      {"old only", 7, -1, false, Kind::moved, true, -1, 7},
      {"new only", -1, 5, false, Kind::nothing, true, -1, 5},
      {"both", 7, 5, false, Kind::leftAside, true, 7, 5},
      {"neither", -1, -1, false, Kind::nothing, true, -1, -1},
      {"old locked by a running collector", 7, -1, true, Kind::keptInPlace, false, 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir temp;
    const std::string home = (temp / "home").string();
    // Only XDG_DATA_HOME is set, so the current path is built from it, as the expectation below
    // shows.
    const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", (temp / "data").string()}};
    const fs::path previous = StoreLocation::previousDatabasePath(home);
    const fs::path current = StoreLocation::currentDatabasePath(environment, home);
    EXPECT_EQ(current, temp / "data/Quillmere/quillmere.sqlite");
    EXPECT_EQ(previous, temp / "home/Library/Application Support/Quillmere/quillmere.sqlite");
    if (c.oldRows >= 0) {
      makeDatabase(previous, c.oldRows);
      ASSERT_TRUE(fs::exists(previous.string() + "-wal"));
      writeFile(previous.parent_path() / "user.sqlite", "user state");
      writeFile(previous.string() + ".paused", "");
    }
    if (c.newRows >= 0) {
      makeDatabase(current, c.newRows);
    }
    std::unique_ptr<CollectorLock> lock;
    if (c.locked) {
      // Holding the old database's collector lock during the call makes moveDefaultFiles see a
      // running collector.
      lock = CollectorLock::tryAcquire(previous.string());
      ASSERT_TRUE(lock);
    }
    const StoreMove::Outcome outcome = StoreMove::moveDefaultFiles(environment, home);
    // Released as soon as the call returns, before the files are inspected.
    lock.reset();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.databasePath, (c.usesNew ? current : previous).string());
    // Whatever the outcome, the default path resolved afterwards must agree with the path the move
    // reports.
    EXPECT_EQ(StoreLocation::defaultDatabasePath(environment, home), outcome.databasePath);
    // Every kind except nothing writes a log line.
    EXPECT_EQ(outcome.logLine.empty(), c.kind == Kind::nothing) << outcome.logLine;
    EXPECT_EQ(rowCount(previous), c.oldRowsAfter);
    EXPECT_EQ(rowCount(current), c.newRowsAfter);
    if (c.kind == Kind::moved) {
      EXPECT_EQ(outcome.logLine, "moved the database from " + previous.string() + " to " + current.string());
      EXPECT_EQ(readFile(current.parent_path() / "user.sqlite"), "user state");
      EXPECT_TRUE(fs::exists(current.string() + ".paused"));
      EXPECT_FALSE(fs::exists(previous.parent_path()));
      // Of the permission bits, only the owner's rwx may be set on the new folder, that is mode
      // 0700.
      EXPECT_EQ(fs::status(current.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    if (c.kind == Kind::leftAside) {
      EXPECT_EQ(outcome.logLine, "the database of an earlier version at " + previous.string() +
                                     " is left where it is and not read: " + current.string() +
                                     " is in use (move the earlier one away to keep it, or delete it)");
      EXPECT_TRUE(fs::exists(previous.parent_path() / "user.sqlite"));
    }
    if (c.kind == Kind::keptInPlace) {
      EXPECT_EQ(outcome.logLine, "the database stays at " + previous.string() +
                                     " (an earlier version's place): another collector is recording to it");
      EXPECT_TRUE(fs::exists(previous.parent_path() / "user.sqlite"));
    }
  }
}

TEST(StoreMoveTest, AFileThatIsNotADatabaseStaysUntouched) {
  TempDir temp;
  const std::string home = (temp / "home").string();
  const fs::path previous = StoreLocation::previousDatabasePath(home);
  // 4096 bytes of 'x' carry no SQLite header, so the file must not be moved and must keep its
  // exact contents.
  writeFile(previous, std::string(4096, 'x'));
  const StoreMove::Outcome outcome = StoreMove::moveDefaultFiles({{"XDG_DATA_HOME", (temp / "data").string()}}, home);
  EXPECT_EQ(outcome.kind, Kind::keptInPlace);
  EXPECT_EQ(outcome.databasePath, previous.string());
  EXPECT_NE(outcome.logLine.find("it is not a SQLite database"), std::string::npos) << outcome.logLine;
  EXPECT_EQ(readFile(previous), std::string(4096, 'x'));
  // Judging the file leaves no lock file beside it and creates no folder under XDG_DATA_HOME.
  EXPECT_FALSE(fs::exists(previous.string() + ".lock"));
  EXPECT_FALSE(fs::exists(temp / "data"));
}

}  // namespace store_move_test
