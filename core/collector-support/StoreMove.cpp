/*
 * Moves the default database from its earlier place to the current one when only the earlier
 * exists. It checks the file, takes the collector lock, folds the write-ahead log in and makes the
 * private data folder. Then it renames the database, then its companions, user state, captures and
 * Agent folders and the pause marker. Failures before the database rename leave everything where
 * it was and say why; failures after it are only appended to the log line.
 */
#include "core/collector-support/StoreMove.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/CollectorPause.h"
#include "core/collector-support/PrivateFolders.h"
#include "core/storage/Connection.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreLocation.h"
#include "platform/FileHeader.h"

namespace StoreMove {

namespace {

namespace fs = std::filesystem;

// The 16-byte header every SQLite 3 database file starts with; the explicit length keeps the
// trailing NUL inside the view.
constexpr std::string_view sqliteMagic{"SQLite format 3\0", 16};

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// A regular file this process may write that holds a SQLite database (or
// nothing yet); none when so, else why the files stay where they are.
std::optional<std::string> refusal(const std::string& path) {
  if (const auto problem = DatabasePathCheck::problem(path, DatabasePathCheck::Use::writing)) {
    return problem->description();
  }
  const auto header = platform::readFileHeader(path, true, sqliteMagic.size());
  if (!header) {
    return "it is not a regular file that can be read";
  }
  // A non-empty header is compared with all 16 bytes, so a file shorter than the header but not
  // empty is refused too.
  if (!header->bytes.empty() && header->bytes != sqliteMagic) {
    return "it is not a SQLite database";
  }
  return std::nullopt;
}

// Writes the write-ahead log into the database, so that the database file
// alone holds everything when it moves.
std::optional<std::string> checkpoint(const std::string& path) {
  // Without a -wal file there is nothing to fold in, and no connection is opened.
  if (!exists(path + "-wal")) {
    return std::nullopt;
  }
  try {
    const auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // A reader (the app) may hold the log for a moment.
    connection->execute("PRAGMA busy_timeout = 5000; PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const std::exception& error) {
    return std::string("its write-ahead log could not be written into it: ") + error.what();
  }
  return std::nullopt;
}

// Renames without replacing anything at the target.
std::optional<std::string> rename(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the rename fail rather than overwrite a file that appeared at the
  // target after it was checked.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return "cannot move " + from + " to " + to + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

Outcome keptInPlace(const std::string& previous, const std::string& reason) {
  return Outcome{Outcome::Kind::keptInPlace, previous,
                 "the database stays at " + previous + " (an earlier version's place): " + reason};
}

}  // namespace

Outcome moveDefaultFiles(const std::map<std::string, std::string>& environment, const std::string& home) {
  const std::string current = StoreLocation::currentDatabasePath(environment, home);
  const std::string previous = StoreLocation::previousDatabasePath(home);
  // Equal paths, or no earlier file, leave nothing to move; the outcome carries the default path.
  if (current == previous || !exists(previous)) {
    return Outcome{Outcome::Kind::nothing, StoreLocation::defaultDatabasePath(environment, home), ""};
  }
  if (exists(current)) {
    return Outcome{Outcome::Kind::leftAside, current,
                   "the database of an earlier version at " + previous + " is left where it is and not read: " +
                       current + " is in use (move the earlier one away to keep it, or delete it)"};
  }
  if (const auto reason = refusal(previous)) {
    return keptInPlace(previous, *reason);
  }
  // Holding the lock through the checkpoint and renames keeps another collector from writing to
  // the earlier database meanwhile; a null lock means another one holds it.
  std::unique_ptr<CollectorLock> lock;
  try {
    lock = CollectorLock::tryAcquire(previous);
  } catch (const std::exception& error) {
    return keptInPlace(previous, std::string("cannot take the collector lock: ") + error.what());
  }
  if (!lock) {
    return keptInPlace(previous, "another collector is recording to it");
  }
  if (const auto reason = checkpoint(previous)) {
    return keptInPlace(previous, *reason);
  }
  const std::string folder = StoreLocation::dataFolder(environment, home);
  if (const auto error = PrivateFolders::make(folder)) {
    return keptInPlace(previous, error->description());
  }
  // The database first: once it has moved, the current place is the default,
  // and its companions follow it (a companion left behind is never lost, only
  // not found beside it).
  std::vector<std::string> companions;
  for (const char* suffix : {"-wal", "-shm"}) {
    companions.push_back(previous + suffix);
  }
  // Companions are looked up beside the earlier database and moved into the data folder under the
  // same file names.
  const fs::path previousFolder = fs::path(previous).parent_path();
  const std::string userState = (previousFolder / StoreLocation::userStateFileName).string();
  for (const std::string& name : {userState, userState + "-wal", userState + "-shm",
                                  (previousFolder / StoreLocation::capturesFolderName).string(),
                                  (previousFolder / "Agent").string()}) {
    companions.push_back(name);
  }
  const std::string marker = CollectorPause::markerPath(previous);
  if (const auto error = rename(previous, current)) {
    return keptInPlace(previous, *error);
  }
  std::string line = "moved the database from " + previous + " to " + current;
  std::vector<std::string> left;
  // follow skips names that do not exist and collects rename errors instead of stopping, since the
  // database has already moved.
  auto follow = [&](const std::string& from, const std::string& to) {
    if (!exists(from)) {
      return;
    }
    if (const auto error = rename(from, to)) {
      left.push_back(*error);
    }
  };
  for (const std::string& from : companions) {
    follow(from, (fs::path(folder) / fs::path(from).filename()).string());
  }
  follow(marker, CollectorPause::markerPath(current));
  // The lock is dropped before its file is unlinked; rmdir succeeds only once the earlier folder
  // is empty, so anything left behind keeps it.
  lock.reset();
  ::unlink(CollectorLock::lockPath(previous).c_str());
  ::rmdir(previousFolder.c_str());
  for (const std::string& error : left) {
    line += "; " + error;
  }
  return Outcome{Outcome::Kind::moved, current, line};
}

}  // namespace StoreMove
