#include "core/storage/ReadOnlyOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/PercentEncoding.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/SQLiteFileOpen.h"
#include "core/storage/Statement.h"
#include "core/storage/TemporaryFileBudget.h"

namespace ReadOnlyOpen {

namespace {

constexpr int sharedFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int immutableFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Whether the header names a WAL database: the magic text and file format
// versions 2. The header is read through SQLite's own file handle
// (DatabaseIdentity::headerConnection): opening and closing a descriptor of our
// own would drop every POSIX lock that this process's connections hold on the
// file, and another process could then take itself for the last connection
// and checkpoint or delete the WAL under a live reader. SQLite keeps such a
// descriptor open until those locks go.
bool isWALDatabase(const DatabaseIdentity::Header& header) {
  return DatabaseIdentity::hasSQLiteMagic(header) && header[18] == 2 && header[19] == 2;
}

// A write-ahead log of this size or less holds no frames.
constexpr off_t walHeaderBytes = 32;

enum class CompanionOutcome { created, exists, notPermitted, failed };

struct CompanionResult {
  CompanionOutcome outcome;
  int errorNumber = 0;
};

// Creates an empty companion file with the database's read and write bits
// (owner write always, never execute) and, when running as root, its owner.
CompanionResult createCompanion(const std::string& path, const struct stat& database) {
  const mode_t mode = (database.st_mode & 0466) | 0200;
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (descriptor < 0) {
    const int error = errno;
    switch (error) {
      case EEXIST:
        return {CompanionOutcome::exists};
      case EPERM:
      case EACCES:
      case EROFS:
        return {CompanionOutcome::notPermitted};
      default:
        return {CompanionOutcome::failed, error};
    }
  }
  // The umask must not narrow the mode.
  (void)fchmod(descriptor, mode);
  if (geteuid() == 0) {
    (void)fchown(descriptor, database.st_uid, database.st_gid);
  }
  ::close(descriptor);
  return {CompanionOutcome::created};
}

[[noreturn]] void throwCompanionFailure(const std::string& path, int errorNumber) {
  throw StoreError::fileSystem(path, errorNumber, std::strerror(errorNumber));
}

Companions::Mark companionMark(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return std::tuple{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                    static_cast<int64_t>(status.st_ctim.tv_sec), static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

// What tells whether a file was written or taken into use by a writer
// meanwhile: its identity, size and last change, and its companions.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t changedSeconds = 0;
  long changedNanoseconds = 0;
  Companions companions;

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stampOf(const std::string& realPath) {
  Stamp stamp;
  struct stat status {};
  if (::stat(realPath.c_str(), &status) == 0) {
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.changedSeconds = status.st_mtim.tv_sec;
    stamp.changedNanoseconds = status.st_mtim.tv_nsec;
  }
  stamp.companions = companions(realPath);
  return stamp;
}

// Runs `check` on the file alone, opened "immutable": nothing is made beside
// it and no lock is taken. Without locks, a writer that started meanwhile
// could have put pages of two moments under the check: a damaged-page
// verdict then stands only when the file and its companions are as before.
void checkAlone(const std::string& path, const std::string& realPath, const Check& check) {
  const Stamp before = stampOf(realPath);
  try {
    const std::shared_ptr<Connection> connection = open(path, Mode::immutable);
    check(*connection);
  } catch (const StoreError& error) {
    if ((error.sqliteCode() & 0xFF) != SQLITE_CORRUPT || stampOf(realPath) == before) {
      throw;
    }
  }
}

}  // namespace

Mode mode(const std::string& path, const std::optional<DatabaseIdentity::Expected>& expected,
          const Check& beforeCompanions) {
  const SQLiteFileOpen::Naming naming(path);
  const std::string realPath = DatabasePathCheck::resolved(path);
  std::optional<DatabaseIdentity::Header> header;
  {
    const std::shared_ptr<Connection> file = DatabaseIdentity::headerConnection(realPath);
    if (file == nullptr || !(header = DatabaseIdentity::fileHeader(*file))) {
      return Mode::shared;
    }
    DatabaseIdentity::requireWholePages(*file);
  }
  if (expected) {
    DatabaseIdentity::requireHeaderIdentity(*header, path, *expected);
  }
  if (!isWALDatabase(*header)) {
    return Mode::shared;
  }
  struct stat database {};
  if (::stat(realPath.c_str(), &database) != 0) {
    return Mode::shared;
  }
  const std::string walPath = realPath + "-wal";
  const std::string shmPath = realPath + "-shm";
  struct stat wal {};
  const bool hasWAL = ::lstat(walPath.c_str(), &wal) == 0;
  struct stat shm {};
  const bool hasShm = ::lstat(shmPath.c_str(), &shm) == 0;
  if (beforeCompanions && (!hasWAL || !hasShm) && (!hasWAL || wal.st_size <= walHeaderBytes)) {
    checkAlone(path, realPath, beforeCompanions);
  }
  if (!hasWAL) {
    const CompanionResult walResult = createCompanion(walPath, database);
    switch (walResult.outcome) {
      case CompanionOutcome::notPermitted:
        // A WAL that does not exist and cannot be made holds nothing.
        return Mode::immutable;
      case CompanionOutcome::failed:
        throwCompanionFailure(walPath, walResult.errorNumber);
      case CompanionOutcome::created:
      case CompanionOutcome::exists:
        break;
    }
    const CompanionResult shmResult = createCompanion(shmPath, database);
    if (shmResult.outcome == CompanionOutcome::failed) {
      throwCompanionFailure(shmPath, shmResult.errorNumber);
    }
    return Mode::shared;
  }
  if (hasShm) {
    return Mode::shared;
  }
  const CompanionResult shmResult = createCompanion(shmPath, database);
  switch (shmResult.outcome) {
    case CompanionOutcome::created:
    case CompanionOutcome::exists:
      return Mode::shared;
    case CompanionOutcome::notPermitted:
      // Without a wal-index SQLite cannot read a WAL that holds data; an empty
      // one can be ignored.
      return wal.st_size == 0 ? Mode::immutable : Mode::shared;
    case CompanionOutcome::failed:
      break;
  }
  throwCompanionFailure(shmPath, shmResult.errorNumber);
}

Companions companions(const std::string& realPath) {
  return Companions{companionMark(realPath + "-wal"), companionMark(realPath + "-shm")};
}

std::string immutableURI(std::string_view path) {
  std::string uri = "file:";
  uri += PercentEncoding::encoded(path, "/");
  uri += "?immutable=1";
  return uri;
}

std::shared_ptr<Connection> open(const std::string& path, Mode mode) {
  // Temporary files may be bounded (a guarded query's).
  const SQLiteFileOpen::Naming naming(path);
  const char* vfs = TemporaryFileBudget::vfsName();
  std::shared_ptr<Connection> connection =
      mode == Mode::immutable ? Connection::open(immutableURI(DatabasePathCheck::resolved(path)), immutableFlags, vfs)
                              : Connection::open(path, sharedFlags, vfs);
  // On a throw below the connection goes away with the stack, which closes it.
  connection->execute("PRAGMA busy_timeout = 2000; PRAGMA query_only = 1");
  // Pages are read into the connection's page cache, which its size bounds,
  // rather than mapped: every mapped page a scan touched would count in the
  // process's resident memory, once per connection, and letting go of a
  // mapping interrupts every thread of the process, which costs a parallel
  // scan more than the copies it spares.
  connection->execute("PRAGMA mmap_size = 0");
  // A file that is not a database fails here rather than at the first query,
  // as another program's file.
  try {
    Statement version = connection->prepare("PRAGMA user_version");
    version.step();
  } catch (const StoreError& error) {
    throw DatabaseIdentity::withForeignFiles(error, path);
  }
  return connection;
}

}  // namespace ReadOnlyOpen
