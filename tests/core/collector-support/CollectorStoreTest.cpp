#include "core/collector-support/CollectorStore.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/collector-support/CollectorExit.h"
#include "core/storage/Connection.h"
#include "tests/support/CompanionRace.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace collector_store_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Change = CollectorStore::Change;

IntervalRecord record(int64_t timestamp) {
  IntervalRecord r;
  r.timestamp = timestamp;
  r.intervalSeconds = 60.0;
  r.system.cpuPercent = 3.0;
  r.system.memory = MemoryState{8'000'000'000, 500'000'000, 0, 1};
  return r;
}

// A collector database at `path` holding samples at the given timestamps.
void makeDatabase(const fs::path& path, const std::vector<int64_t>& timestamps) {
  StoreWriter writer(path.string());
  std::vector<IntervalRecord> records;
  for (int64_t t : timestamps) {
    records.push_back(record(t));
  }
  writer.append(records);
  writer.close();
}

// Another process holding the lock file of a database with util-linux `flock`.
class LockHolder {
 public:
  explicit LockHolder(const std::string& databasePath) {
    const std::string lockFile = CollectorLock::lockPath(databasePath);
    const char* argv[] = {"flock", "--exclusive", lockFile.c_str(), "sleep", "60", nullptr};
    if (::posix_spawnp(&pid_, "flock", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 500 && !CollectorLock::isHeld(databasePath); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class CollectorStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (dir / "quillmere.sqlite").string();
    auto lock = CollectorLock::tryAcquire(path);
    ASSERT_NE(lock, nullptr);
    auto writer = std::make_unique<StoreWriter>(path);
    writer->append({record(600)});
    store = std::make_unique<CollectorStore>(path, std::move(writer), std::move(lock));
  }

  // Moves a file into place over the database, as a restore or another program would.
  void replaceWith(const fs::path& other) { fs::rename(other, path); }

  TempDir dir;
  std::string path;
  std::unique_ptr<CollectorStore> store;
};

TEST_F(CollectorStoreTest, TheSameFileUnderTheLockIsUnchanged) {
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Unchanged{}));
  // The lock knows the database file itself, so a removed lock file does not matter.
  fs::remove(CollectorLock::lockPath(path));
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Unchanged{}));
  ASSERT_NE(store->writer(), nullptr);
  store->writer()->append({record(660)});
}

TEST_F(CollectorStoreTest, ADeletedFileIsCreatedAgain) {
  StoreWriter* old = store->writer();
  fs::remove(path);
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Reopened{Change::deleted, std::nullopt}));
  ASSERT_NE(store->writer(), nullptr);
  EXPECT_NE(store->writer(), old);
  EXPECT_TRUE(fs::exists(path));
  store->writer()->append({record(660)});
  EXPECT_EQ(store->writer()->lastTimestamp(), 660);
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Unchanged{}));
  EXPECT_TRUE(store->lock()->covers(path));
}

TEST_F(CollectorStoreTest, AnotherCollectorDatabaseMovedIntoPlaceIsOpened) {
  makeDatabase(dir / "other.sqlite", {1200, 1260});
  replaceWith(dir / "other.sqlite");
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Reopened{Change::replaced, 1260}));
  ASSERT_NE(store->writer(), nullptr);
  store->writer()->append({record(1320)});
  EXPECT_EQ(store->writer()->lastTimestamp(), 1320);
}

TEST_F(CollectorStoreTest, ATextFileMovedIntoPlaceIsRefusedAndLeftAlone) {
  const std::string text = "not a database, just some notes\n";
  testing_support::writeFile(dir / "notes.txt", text);
  replaceWith(dir / "notes.txt");
  const CollectorStore::Outcome outcome = store->check();
  const auto* refused = std::get_if<CollectorStore::Refused>(&outcome);
  ASSERT_NE(refused, nullptr) << outcome.index();
  EXPECT_EQ(refused->change, Change::replaced);
  EXPECT_EQ(store->writer(), nullptr) << "the old writer is abandoned, no new one opened";
  EXPECT_EQ(testing_support::readFile(path), text);
  EXPECT_FALSE(fs::exists(path + "-wal"));
}

TEST_F(CollectorStoreTest, ALockTakenByAnotherCollectorAfterAReplacement) {
  makeDatabase(dir / "other.sqlite", {1200});
  replaceWith(dir / "other.sqlite");
  // The new file came with a new lock file, which another process now holds.
  fs::remove(CollectorLock::lockPath(path));
  LockHolder holder(path);
  ASSERT_TRUE(holder.running());
  ASSERT_TRUE(CollectorLock::isHeld(path));
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::LockTaken{Change::replaced}));
  EXPECT_EQ(store->writer(), nullptr);
  EXPECT_EQ(store->lock(), nullptr);
}

TEST_F(CollectorStoreTest, AFolderInPlaceFailsAndIsRetried) {
  fs::remove(path);
  fs::create_directory(path);
  const CollectorStore::Outcome outcome = store->check();
  const auto* failed = std::get_if<CollectorStore::Failed>(&outcome);
  ASSERT_NE(failed, nullptr) << outcome.index();
  EXPECT_EQ(failed->change, Change::replaced);
  // The next check has no writer to lose: no change, and it opens the file once it can.
  fs::remove(path);
  EXPECT_EQ(store->check(), CollectorStore::Outcome(CollectorStore::Reopened{std::nullopt, std::nullopt}));
}

// Another user's "-wal" and "-shm", made in a folder open to all at the
// moment SQLite opens the database after the collector took its lock (at its
// start, and when it makes the database anew after it was deleted): the
// writer is refused naming the log, the start fails with 74 and a reopen is
// retried, and nothing is written to the other user's files.
TEST_F(CollectorStoreTest, AnotherUsersCompanionsMadeAtTheOpenAreRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  const StoreError refusal = StoreError::fileSystem(
      path + "-wal", EPERM, "belongs to another user (uid 65533); Quillmere writes only the files of the user it runs as");
  store->close();
  ASSERT_FALSE(fs::exists(path + "-wal"));
  const std::string before = testing_support::readFile(path);
  {
    const testing_support::CompanionRace race(path);
    try {
      StoreWriter writer(path);
      ADD_FAILURE() << "the writer opened another user's companions";
    } catch (const StoreError& error) {
      EXPECT_EQ(error, refusal);
      EXPECT_EQ(CollectorExit::status(CollectorExit::startFailure(error), false), 74);
    }
    EXPECT_TRUE(race.happened());
  }
  EXPECT_TRUE(testing_support::readFile(path) == before);

  fs::remove(path);
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
  {
    const testing_support::CompanionRace race(path);
    EXPECT_EQ(store->check(),
              CollectorStore::Outcome(CollectorStore::Failed{std::nullopt, refusal.description()}));
    EXPECT_TRUE(race.happened());
  }
  EXPECT_EQ(store->writer(), nullptr);
  EXPECT_EQ(fs::file_size(path + "-wal"), 0u);
  EXPECT_EQ(fs::file_size(path + "-shm"), 0u);
}

TEST(CollectorStoreWithoutIdentity, WithoutACoveringLockTheLockIsTakenBeforeReopening) {
  TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  auto lock = CollectorLock::tryAcquire(path);
  ASSERT_NE(lock, nullptr);
  auto writer = std::make_unique<StoreWriter>(path);
  // A store handle built with no lock behaves like a lock that no longer covers the path.
  CollectorStore store(path, std::move(writer), nullptr);
  lock.reset();
  EXPECT_EQ(store.check(), CollectorStore::Outcome(CollectorStore::Reopened{std::nullopt, std::nullopt}));
  ASSERT_NE(store.lock(), nullptr);
  EXPECT_TRUE(store.lock()->covers(path));
  store.close();
  EXPECT_EQ(store.writer(), nullptr);
}

}  // namespace collector_store_test
