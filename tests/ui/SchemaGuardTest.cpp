/*
 * Tests how SchemaGuard sets aside a database whose schema is out of date. asidePath builds the
 * new name from the schema number and the local time. setAside first asks a lock probe, then
 * checks every target name, and only then renames the main file and any "-wal" and "-shm"
 * companions through a FileManager. The helpers capture the CollectorFileError text, list a
 * folder, hold the collector lock from a forked child, and make one chosen move fail. Each fixture
 * test works in a fresh TempDir under a pinned time zone, so the names it expects stay fixed.
 */
#include "ui/foundations/services/SchemaGuard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/collector-support/CollectorLock.h"
#include "desktop/CollectorFileError.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/services/FileManager.h"

namespace schema_guard_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// 2026-12-12 05:42:06 in Berlin (UTC+1).
const Date moment = dateFromUnixSeconds(1797050526);
// The exact description setAside throws when the lock probe reports the database as held.
const std::string lockMessage =
    "A newer collector is recording to this database. Install the latest Quillmere from quillmere.app instead.";

// Returns the description of a thrown CollectorFileError, or "no error" when the action returns;
// any other exception type escapes and fails the test.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CollectorFileError& error) {
    return error.description();
  }
  return "no error";
}

// Sorted because directory_iterator gives no fixed order, so the result can be compared with
// literal vectors.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Holds the collector lock of a database in a child process while it lives.
class LockHolder {
 public:
  // The "ready" pipe carries the child's 'y' or 'n' to the parent, and the "release" pipe keeps
  // the child blocked until the parent closes its end. If either pipe cannot be made, pid_ stays
  // -1 and held() is false.
  explicit LockHolder(const std::string& databasePath) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
      return;
    }
    pid_ = ::fork();
    // The child keeps the acquired lock alive while its read waits for EOF on release, then leaves
    // through _exit so it skips the parent's exit handlers and test teardown.
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const auto lock = CollectorLock::tryAcquire(databasePath);
      const char answer = lock ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char ignored;
      (void)!::read(release[0], &ignored, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // Starts as 'n', so a child that dies before writing (the read sees EOF) counts as not holding
    // the lock.
    char answer = 'n';
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    held_ = answer == 'y';
  }
  // Closing release_ first gives the child EOF so it exits and drops the lock; waiting before
  // closing would hang forever. Reaping the child frees the lock before the next test runs.
  ~LockHolder() {
    ::close(release_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Fails the move of one source path.
class FailingFileManager : public FileManager {
 public:
  explicit FailingFileManager(std::string failing) : failing_(std::move(failing)) {}
  void moveItem(const std::string& from, const std::string& to) override {
    if (from == failing_) {
      throw CollectorFileError(from + ": Input/output error");
    }
    FileManager::moveItem(from, to);
  }

 private:
  std::string failing_;
};

class SchemaGuardTest : public ::testing::Test {
 protected:
  // Pins the current zone for the fixture's lifetime; setAside takes no zone, so this pin is what
  // makes its names match aside().
  SchemaGuardTest() : pin(*TimeZone::named("Europe/Berlin")) {}

  std::string database() const { return (dir / "quillmere.sqlite").string(); }
  std::string aside() const { return (dir / "quillmere-schema10-20261212-054206.sqlite").string(); }
  void writeAll() {
    writeFile(database(), "main");
    writeFile(database() + "-wal", "wal");
    writeFile(database() + "-shm", "shm");
  }
  // The probe ignores the path it is given and answers with `locked`.
  std::string setAside(FileManager& manager, bool locked = false) {
    return SchemaGuard::setAside(database(), 10, moment, manager, [locked](const std::string&) { return locked; });
  }

  TimeZone::CurrentPin pin;
  TempDir dir;
};

// The "-schemaN-stamp" part goes before the last extension of the file name only: "/d.x/q.a.b"
// becomes "q.a" plus the part plus ".b", and a name without an extension gets it at the end. The
// UTC stamp differs from the local one in the hour.
TEST_F(SchemaGuardTest, AsideNamesCarryTheSchemaAndTheLocalTime) {
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  EXPECT_EQ(SchemaGuard::asidePath("/d/quillmere.sqlite", 10, moment, berlin),
            "/d/quillmere-schema10-20261212-054206.sqlite");
  EXPECT_EQ(SchemaGuard::asidePath("/d/quillmere", 10, moment, berlin), "/d/quillmere-schema10-20261212-054206");
  EXPECT_EQ(SchemaGuard::asidePath("/d.x/q.a.b", 7, moment, TimeZone::utc()), "/d.x/q.a-schema7-20261212-044206.b");
}

// Companions keep their suffixes under the new base name, and a missing companion is skipped
// without an error.
TEST_F(SchemaGuardTest, TheDatabaseMovesWithItsCompanionsOrAlone) {
  writeAll();
  EXPECT_EQ(setAside(FileManager::standard()), aside());
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"quillmere-schema10-20261212-054206.sqlite",
                                                           "quillmere-schema10-20261212-054206.sqlite-shm",
                                                           "quillmere-schema10-20261212-054206.sqlite-wal"}));
  EXPECT_EQ(readFile(aside() + "-wal"), "wal");

  TempDir other;
  writeFile(other / "quillmere.sqlite", "main");
  SchemaGuard::setAside((other / "quillmere.sqlite").string(), 10, moment, FileManager::standard(),
                        [](const std::string&) { return false; });
  EXPECT_EQ(namesIn(other.path()), (std::vector<std::string>{"quillmere-schema10-20261212-054206.sqlite"}));
}

// The aside name is already taken here, yet the lock message is the one reported and nothing
// moves, so the lock probe runs before the name check.
TEST_F(SchemaGuardTest, ALockHeldByAnotherProcessComesBeforeEverything) {
  writeAll();
  writeFile(aside(), "taken");
  LockHolder holder(database());
  ASSERT_TRUE(holder.held());
  const std::vector<std::string> before = namesIn(dir.path());
  // Through the real lock probe of the core.
  EXPECT_EQ(errorOf([&] {
              SchemaGuard::setAside(database(), 10, moment, FileManager::standard(), CollectorLock::isHeld);
            }),
            lockMessage);
  EXPECT_EQ(namesIn(dir.path()), before);
}

// A taken "-shm" target fails even though no "-shm" source exists, so all three target names are
// checked before any rename.
TEST_F(SchemaGuardTest, ATakenTargetNameMovesNothing) {
  for (const std::string suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    TempDir folder;
    writeFile(folder / "quillmere.sqlite", "main");
    writeFile(folder / "quillmere.sqlite-wal", "wal");
    const std::string target = (folder / "quillmere-schema10-20261212-054206.sqlite").string() + suffix;
    writeFile(target, "taken");
    const std::vector<std::string> before = namesIn(folder.path());
    EXPECT_EQ(errorOf([&] {
                SchemaGuard::setAside((folder / "quillmere.sqlite").string(), 10, moment, FileManager::standard(),
                                      [](const std::string&) { return false; });
              }),
              target + " already exists.");
    EXPECT_EQ(namesIn(folder.path()), before);
    EXPECT_EQ(readFile(folder / "quillmere.sqlite"), "main");
  }
}

// After the main file and "-wal" have moved, the failing "-shm" move makes setAside rename both
// back and then rethrow the original error.
TEST_F(SchemaGuardTest, AFailedCompanionMovePutsEverythingBack) {
  writeAll();
  FailingFileManager failing(database() + "-shm");
  EXPECT_EQ(errorOf([&] { setAside(failing); }), database() + "-shm: Input/output error");
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"quillmere.sqlite", "quillmere.sqlite-shm", "quillmere.sqlite-wal"}));
  EXPECT_EQ(readFile(database()), "main");
  EXPECT_EQ(readFile(database() + "-wal"), "wal");

  // A failure on the first move (the main file) leaves all three files where they were.
  FailingFileManager failingMain(database());
  EXPECT_EQ(errorOf([&] { setAside(failingMain); }), database() + ": Input/output error");
  EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

}  // namespace schema_guard_test
