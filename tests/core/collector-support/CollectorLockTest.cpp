#include "core/collector-support/CollectorLock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/storage/StoreError.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempDir.h"

namespace collector_lock_test {

namespace fs = std::filesystem;
using testing_support::OtherProcess;
using testing_support::TempDir;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(CollectorLockTest, TakesBothLocksInPrivateFilesAndCoversOnlyItsFile) {
  TempDir dir;
  const std::string database = dir / "a" / "b" / "q.sqlite";
  auto lock = CollectorLock::tryAcquire(database);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->path(), database + ".lock");
  EXPECT_GE(lock->legacyDescriptor(), 0);
  EXPECT_GE(lock->databaseDescriptor(), 0);
  EXPECT_EQ(lock->databaseIdentity(), FileIdentity::ofPath(database));
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(database), 0600u);
  EXPECT_EQ(modeOf(database + ".lock"), 0600u);

  // Held as seen from this process too: a second taker is refused.
  EXPECT_TRUE(CollectorLock::isHeld(database));
  EXPECT_EQ(CollectorLock::tryAcquire(database), nullptr);

  EXPECT_TRUE(lock->covers(database));
  fs::rename(database, database + ".old");
  EXPECT_FALSE(lock->covers(database));
  testing_support::writeFile(database, "another file");
  EXPECT_FALSE(lock->covers(database));
  fs::remove(database);
  fs::rename(database + ".old", database);
  EXPECT_TRUE(lock->covers(database));

  lock.reset();
  EXPECT_FALSE(CollectorLock::isHeld(database));
  EXPECT_NE(CollectorLock::tryAcquire(database), nullptr);
}

TEST(CollectorLockTest, AnotherProcessHoldingTheLockFile) {
  TempDir dir;
  const std::string database = dir / "q.sqlite";
  testing_support::writeFile(database, "");
  OtherProcess other = OtherProcess::flockTool(CollectorLock::lockPath(database));
  ASSERT_EQ(other.answer(), "held\n");
  EXPECT_TRUE(CollectorLock::isHeld(database));
  EXPECT_EQ(CollectorLock::tryAcquire(database), nullptr);
  other.end();
  EXPECT_FALSE(CollectorLock::isHeld(database));
  EXPECT_NE(CollectorLock::tryAcquire(database), nullptr);
}

TEST(CollectorLockTest, ByteLockAloneKeepsOthersOut) {
  TempDir dir;
  const std::string database = dir / "q.sqlite";
  OtherProcess other = OtherProcess::collector(database);
  ASSERT_EQ(other.answer(), "held\n");
  EXPECT_TRUE(CollectorLock::isHeld(database));
  // With its lock file gone, the database's own byte lock still tells.
  fs::remove(CollectorLock::lockPath(database));
  EXPECT_TRUE(CollectorLock::isHeld(database));
  EXPECT_EQ(CollectorLock::tryAcquire(database), nullptr);
  other.end();
  EXPECT_FALSE(CollectorLock::isHeld(database));
  EXPECT_NE(CollectorLock::tryAcquire(database), nullptr);
}

TEST(CollectorLockTest, AcquireWaitsForTheOtherCollector) {
  TempDir dir;
  const std::string database = dir / "q.sqlite";
  OtherProcess other = OtherProcess::collector(database);
  ASSERT_EQ(other.answer(), "held\n");
  std::unique_ptr<CollectorLock> waited;
  std::thread waiter([&] { waited = CollectorLock::acquire(database); });
  other.end();
  waiter.join();
  ASSERT_NE(waited, nullptr);
  EXPECT_TRUE(waited->covers(database));
  EXPECT_EQ(CollectorLock::tryAcquire(database), nullptr);
}

TEST(CollectorLockTest, ProbingCreatesNothing) {
  TempDir dir;
  EXPECT_FALSE(CollectorLock::isHeld(dir / "q.sqlite"));
  EXPECT_FALSE(CollectorLock::isHeld(dir / "sub" / "q.sqlite"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // An unlocked database: the probe's descriptor is kept and reused.
  testing_support::writeFile(dir / "q.sqlite", "");
  EXPECT_FALSE(CollectorLock::isHeld(dir / "q.sqlite"));
  EXPECT_FALSE(CollectorLock::isHeld(dir / "q.sqlite"));
  EXPECT_FALSE(fs::exists(dir / "q.sqlite.lock"));
}

TEST(CollectorLockTest, FailuresNameTheFileConcerned) {
  TempDir dir;
  testing_support::writeFile(dir / "file", "x");
  const auto thrown = [](const std::string& database) -> std::optional<StoreError> {
    try {
      CollectorLock::tryAcquire(database);
    } catch (const StoreError& error) {
      return error;
    }
    return std::nullopt;
  };
  // A file where the folder should be: opening the lock file fails.
  EXPECT_EQ(thrown(dir / "file" / "q.sqlite"),
            StoreError::fileSystem(dir / "file" / "q.sqlite.lock", ENOTDIR, std::strerror(ENOTDIR)));
  // A folder that cannot be made: the one in the way, with its own errno, once.
  EXPECT_EQ(thrown(dir / "file" / "sub" / "q.sqlite"),
            StoreError::fileSystem(dir / "file", ENOTDIR, "not a directory"));
  // A symbolic link or a named pipe as lock file is refused as what it is,
  // without waiting for the pipe, and left there.
  fs::create_symlink(dir / "elsewhere", dir / "q.sqlite.lock");
  EXPECT_EQ(thrown(dir / "q.sqlite"),
            StoreError::fileSystem(dir / "q.sqlite.lock", ELOOP,
                                   "is a symbolic link; the collector's lock is never taken through a link"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  ASSERT_EQ(::mkfifo((dir / "p.sqlite.lock").c_str(), 0600), 0);
  EXPECT_EQ(thrown(dir / "p.sqlite"),
            StoreError::fileSystem(dir / "p.sqlite.lock", EINVAL,
                                   "is not a regular file (a named pipe); it is not taken as the collector's lock"));
  EXPECT_TRUE(fs::is_fifo(dir / "p.sqlite.lock"));
  EXPECT_FALSE(fs::exists(dir / "p.sqlite"));
}

// The database is taken through a link of this user's own; another user's
// link is refused as theirs, and what it leads to is not opened.
TEST(CollectorLockTest, OnlyTheUsersOwnLinkIsFollowed) {
  TempDir dir;
  testing_support::writeFile(dir / "mine.sqlite", "");
  fs::create_symlink(dir / "mine.sqlite", dir / "own.sqlite");
  const auto lock = CollectorLock::tryAcquire(dir / "own.sqlite");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->databaseIdentity(), FileIdentity::ofPath(dir / "mine.sqlite"));

  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a link to another user";
  }
  fs::create_symlink(dir / "mine.sqlite", dir / "theirs.sqlite");
  ASSERT_EQ(::lchown((dir / "theirs.sqlite").c_str(), 65534, 65534), 0);
  try {
    CollectorLock::tryAcquire(dir / "theirs.sqlite");
    ADD_FAILURE() << "the lock was taken through another user's link";
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::fileSystem(dir / "theirs.sqlite", EPERM,
                                            "is a symbolic link of another user (uid 65534); Quillmere writes only "
                                            "the files of the user it runs as"));
  }
}

// A start that ends before recording takes away the database file the lock
// made and the companions made beside it since, with the lock file; a
// database, a companion or a lock file that was there before stays.
TEST(CollectorLockTest, FilesTheLockMadeAreRemovedAndNoOthers) {
  struct Case {
    const char* name;
    // What is there before the lock is taken, by suffix ("" the database).
    std::vector<std::string> before;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"nothing there", {}, {}},
      {"a journal of its own there", {"-journal"}, {"q.sqlite-journal"}},
      {"a database there", {""}, {"q.sqlite", "q.sqlite-wal"}},
      {"a lock file there", {".lock"}, {"q.sqlite.lock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string database = dir / "q.sqlite";
    for (const std::string& suffix : c.before) {
      testing_support::writeFile(database + suffix, "");
    }
    auto lock = CollectorLock::tryAcquire(database);
    ASSERT_NE(lock, nullptr);
    // What SQLite makes when it opens the database.
    testing_support::writeFile(database + "-wal", "");
    lock->removeFilesIfMade();
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace collector_lock_test
