// Another user's database, link or companion at the path a reader names, in
// a folder open to all: refused before a byte of it is read, naming the file
// and its owner, whether it stood there when the path was looked at or was
// put there at the moment SQLite opens it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/storage/DatabasePathCheck.h"
#include "core/storage/SQLiteFileOpen.h"
#include "core/storage/Statement.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/CompanionRace.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::otherUserID;
using testing_support::readFile;
using testing_support::TempDir;

namespace foreign_database_test {

namespace fs = std::filesystem;

// A folder open to all, as /tmp is, holding a database of the user's
// (root's, as the tests run) with one table of one row.
struct OpenFolder {
  TempDir dir;
  fs::path folder = dir / "open";
  std::string database = (folder / "q.sqlite").string();

  OpenFolder() {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    openWritable(database)->execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
  }

  // A copy of the database that another user made, holding their row.
  std::string theirs(const std::string& name) const {
    const std::string path = (folder / name).string();
    openWritable(path)->execute("CREATE TABLE t (x); INSERT INTO t VALUES (666)");
    EXPECT_EQ(::chown(path.c_str(), otherUserID, otherUserID), 0);
    return path;
  }

  std::string databaseRule() const {
    return "belongs to another user (uid 65533), and others may put files in " + folder.string() +
           "; Quillmere reads a database from such a place only when it is the user's own";
  }
};

void lchownToOtherUser(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), otherUserID, otherUserID), 0); }

int64_t readRow(const std::string& path) {
  return queryInt(*Connection::open(path, SQLITE_OPEN_READONLY), "SELECT x FROM t");
}

const std::string companionReadingRule =
    "belongs to another user (uid 65533); Quillmere reads the files SQLite keeps beside a database only where they "
    "are the user's own or the database owner's";
const std::string companionLinkRule =
    "is a symbolic link of another user (uid 65533); SQLite does not follow links for the files it keeps beside a "
    "database";

// What stands at the path when it is looked at: another user's database or
// link is refused for reading, the link without being followed (it leads to
// the user's own database), as is another user's link beside it; the user's
// own database there is read.
TEST(ForeignDatabaseTest, AnotherUsersDatabaseOrLinkAtThePathIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  OpenFolder place;
  EXPECT_EQ(DatabasePathCheck::problem(place.database, DatabasePathCheck::Use::reading), std::nullopt);
  EXPECT_EQ(readRow(place.database), 1);

  const std::string theirs = place.theirs("theirs.sqlite");
  EXPECT_EQ(DatabasePathCheck::problem(theirs, DatabasePathCheck::Use::reading),
            StoreError::fileSystem(theirs, EPERM, place.databaseRule()));

  const std::string link = (place.folder / "link.sqlite").string();
  ASSERT_EQ(::symlink(place.database.c_str(), link.c_str()), 0);
  lchownToOtherUser(link);
  EXPECT_EQ(DatabasePathCheck::problem(link, DatabasePathCheck::Use::reading),
            StoreError::fileSystem(link, EPERM,
                                   "is a symbolic link of another user (uid 65533), and others may put files in " +
                                       place.folder.string() +
                                       "; Quillmere reads a database from such a place only when it is the user's "
                                       "own"));

  for (const std::string suffix : {"-journal", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    const std::string companion = place.database + suffix;
    ASSERT_EQ(::symlink((place.folder / "elsewhere").c_str(), companion.c_str()), 0);
    lchownToOtherUser(companion);
    EXPECT_EQ(DatabasePathCheck::problem(place.database, DatabasePathCheck::Use::reading),
              StoreError::fileSystem(companion, ELOOP, companionLinkRule));
    fs::remove(companion);
  }
}

// What another user puts at the database's path, or beside it, at the
// moment SQLite opens the database (after every look at the path): judged on
// the descriptor SQLite opened and refused, naming the file, its owner or
// what it is, where SQLite would otherwise say "unable to open database
// file" or, for a journal it took for a hot one, "attempt to write a
// readonly database". Nothing of theirs is read.
TEST(ForeignDatabaseTest, WhatAnotherUserPutsThereAtTheOpenIsNamed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  struct Case {
    const char* name;
    // Run at SQLite's first open of the database, with its path.
    std::function<void(const OpenFolder& place)> put;
    std::function<StoreError(const OpenFolder& place)> expected;
  };
  const Case cases[] = {
      {"their database in its place",
       [](const OpenFolder& place) { fs::rename(place.theirs("theirs.sqlite"), place.database); },
       [](const OpenFolder& place) { return StoreError::fileSystem(place.database, EPERM, place.databaseRule()); }},
      {"a named pipe in its place",
       [](const OpenFolder& place) {
         fs::remove(place.database);
         ASSERT_EQ(::mkfifo(place.database.c_str(), 0666), 0);
       },
       [](const OpenFolder& place) {
         return StoreError::fileSystem(place.database, EINVAL, "is a named pipe, not a database file");
       }},
      {"their journal",
       [](const OpenFolder& place) {
         testing_support::writeFile(place.database + "-journal", std::string(512, 'j'));
         ASSERT_EQ(::chown((place.database + "-journal").c_str(), otherUserID, otherUserID), 0);
       },
       [](const OpenFolder& place) {
         return StoreError::fileSystem(place.database + "-journal", EPERM, companionReadingRule);
       }},
      {"their link as the journal",
       [](const OpenFolder& place) {
         ASSERT_EQ(::symlink(place.theirs("theirs.sqlite").c_str(), (place.database + "-journal").c_str()), 0);
         lchownToOtherUser(place.database + "-journal");
       },
       [](const OpenFolder& place) {
         return StoreError::fileSystem(place.database + "-journal", ELOOP, companionLinkRule);
       }},
      {"a named pipe as the journal",
       [](const OpenFolder& place) { ASSERT_EQ(::mkfifo((place.database + "-journal").c_str(), 0666), 0); },
       [](const OpenFolder& place) {
         return StoreError::fileSystem(place.database + "-journal", EINVAL,
                                       "is not a regular file (a named pipe); SQLite keeps only regular files beside "
                                       "a database");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFolder place;
    ASSERT_EQ(DatabasePathCheck::problem(place.database, DatabasePathCheck::Use::reading), std::nullopt);
    bool happened = false;
    SQLiteFileOpen::setBeforeOpen([&](const std::string& opened) {
      if (!happened && opened == place.database) {
        happened = true;
        c.put(place);
      }
    });
    const StoreError error = thrownBy([&] { readRow(place.database); });
    SQLiteFileOpen::setBeforeOpen(nullptr);
    EXPECT_TRUE(happened);
    EXPECT_EQ(error, c.expected(place)) << error.what();
  }
}

// Where no one but its owner could have put it (root reading a user's
// database in that user's own folder), another user's database is read.
TEST(ForeignDatabaseTest, AnotherUsersDatabaseInTheirOwnFolderIsRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directory(home);
  const std::string database = (home / "q.sqlite").string();
  openWritable(database)->execute("CREATE TABLE t (x); INSERT INTO t VALUES (7)");
  for (const fs::path& file : {home, fs::path(database)}) {
    ASSERT_EQ(::chown(file.c_str(), otherUserID, otherUserID), 0);
  }
  EXPECT_EQ(DatabasePathCheck::problem(database, DatabasePathCheck::Use::reading), std::nullopt);
  EXPECT_EQ(readRow(database), 7);
  // Their folder, once anyone may write it, is such a place.
  fs::permissions(home, fs::perms::all);
  EXPECT_TRUE(DatabasePathCheck::problem(database, DatabasePathCheck::Use::reading));
  EXPECT_TRUE(thrownBy([&] { readRow(database); }).is<StoreError::FileSystem>());
}

}  // namespace foreign_database_test
