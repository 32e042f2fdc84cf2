#include "core/collector-support/CollectorLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/collector-support/PrivateFolders.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/OwnFileOpen.h"
#include "core/storage/StoreError.h"

namespace {

constexpr int kLockFileTries = 3;
constexpr useconds_t kLockFilePause = 50000;

StoreError systemError(const std::string& path, int errorNumber) {
  return StoreError::fileSystem(path, errorNumber, std::strerror(errorNumber));
}

// The byte lock request: a write lock on one byte at 2^62.
struct flock byteLock(short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = CollectorLock::byteLockOffset;
  request.l_len = 1;
  request.l_pid = 0;
  return request;
}

bool noByteLocks(int errorNumber) {
  return errorNumber == EINVAL || errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP;
}

// Creates the folder of a file when nothing exists there yet.
void makeParent(const std::string& file) {
  const auto slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return;
  }
  const std::string folder = file.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    return;
  }
  // The failure names the folder that could not be made and why.
  if (auto failure = PrivateFolders::make(folder)) {
    throw *failure;
  }
}

// What refuses a lock file: only a regular file of this user is taken as the
// lock, never one a link leads to.
std::optional<StoreError> notALockFile(const std::string& lockPath, const struct stat& status) {
  return DatabasePathCheck::notKeptBeside(lockPath, status, DatabasePathCheck::Use::writing,
                                          "the collector's lock is never taken through a link",
                                          "it is not taken as the collector's lock");
}

// Opens the lock file, making it when it is missing; `made` tells whether
// this call made it. Opening does not wait (a named pipe there has no
// writer); anything but a regular file of this user there is refused as
// what it is.
int openLockFile(const std::string& lockPath, bool& made) {
  makeParent(lockPath);
  const OwnFileOpen::Opened opened =
      OwnFileOpen::open(lockPath, O_RDWR, 0600, OwnFileOpen::Links::refused, &notALockFile);
  made = opened.made;
  return opened.descriptor;
}

// Opens the database file for its byte lock, through a link of this user
// as SQLite does, making it (never through a link) when it is missing; one
// of another user, or another user's link, is refused.
OwnFileOpen::Opened openDatabase(const std::string& databasePath, int lockDescriptor) {
  try {
    makeParent(databasePath);
    return OwnFileOpen::open(databasePath, O_RDWR, 0600, OwnFileOpen::Links::followed, &DatabasePathCheck::notOwnFile);
  } catch (...) {
    ::close(lockDescriptor);
    throw;
  }
}

// The database file as this lock made it, with the companions missing
// beside it then; none when it was there already.
std::optional<CollectorLock::MadeDatabase> madeDatabase(const std::string& databasePath,
                                                        const OwnFileOpen::Opened& opened) {
  const std::optional<FileIdentity> identity = opened.made ? FileIdentity::ofDescriptor(opened.descriptor) : std::nullopt;
  if (!identity) {
    return std::nullopt;
  }
  CollectorLock::MadeDatabase made{databasePath, *identity, {}};
  for (const std::string_view suffix : DatabasePathCheck::companionSuffixes) {
    std::string companion = databasePath + std::string(suffix);
    if (struct stat status {}; ::lstat(companion.c_str(), &status) != 0 && errno == ENOENT) {
      made.missingCompanions.push_back(std::move(companion));
    }
  }
  return made;
}

// Read-only descriptors of probed database files, by identity, kept for the
// life of the process: closing one would drop every POSIX lock this process
// holds on that file (SQLite's among them).
struct ProbeRegistry {
  std::mutex mutex;
  std::unordered_map<FileIdentity, int> descriptors;
};

ProbeRegistry& probeRegistry() {
  static ProbeRegistry registry;
  return registry;
}

}  // namespace

std::string CollectorLock::lockPath(const std::string& databasePath) { return databasePath + ".lock"; }

CollectorLock::CollectorLock(int32_t legacyDescriptor, int32_t databaseDescriptor, std::string path, bool madeFile,
                             std::optional<MadeDatabase> madeDatabase)
    : legacyDescriptor_(legacyDescriptor),
      databaseDescriptor_(databaseDescriptor),
      path_(std::move(path)),
      madeFile_(madeFile),
      madeDatabase_(std::move(madeDatabase)) {
  if (databaseDescriptor_ >= 0) {
    databaseIdentity_ = FileIdentity::ofDescriptor(databaseDescriptor_);
  }
}

CollectorLock::~CollectorLock() {
  if (legacyDescriptor_ >= 0) {
    ::close(legacyDescriptor_);
  }
  if (databaseDescriptor_ >= 0) {
    ::close(databaseDescriptor_);
  }
}

std::unique_ptr<CollectorLock> CollectorLock::tryAcquire(const std::string& databasePath) {
  const std::string lockFile = lockPath(databasePath);
  bool madeLockFile = false;
  const int legacy = openLockFile(lockFile, madeLockFile);
  for (int attempt = 1;; ++attempt) {
    if (::flock(legacy, LOCK_EX | LOCK_NB) == 0) {
      break;
    }
    const int failure = errno;
    if (failure != EWOULDBLOCK) {
      ::close(legacy);
      throw systemError(lockFile, failure);
    }
    if (attempt == kLockFileTries) {
      ::close(legacy);
      return nullptr;
    }
    ::usleep(kLockFilePause);
  }

  const OwnFileOpen::Opened opened = openDatabase(databasePath, legacy);
  const int database = opened.descriptor;
  const std::optional<MadeDatabase> made = madeDatabase(databasePath, opened);
  for (;;) {
    struct flock request = byteLock(F_WRLCK);
    if (::fcntl(database, F_OFD_SETLK, &request) == 0) {
      return std::unique_ptr<CollectorLock>(
          new CollectorLock(legacy, database, lockFile, madeLockFile, made));
    }
    const int failure = errno;
    if (failure == EINTR) {
      continue;
    }
    ::close(database);
    if (noByteLocks(failure)) {
      return std::unique_ptr<CollectorLock>(new CollectorLock(legacy, -1, lockFile, madeLockFile, made));
    }
    ::close(legacy);
    if (failure == EACCES || failure == EAGAIN) {
      return nullptr;
    }
    throw systemError(databasePath, failure);
  }
}

std::unique_ptr<CollectorLock> CollectorLock::acquire(const std::string& databasePath) {
  const std::string lockFile = lockPath(databasePath);
  bool madeLockFile = false;
  const int legacy = openLockFile(lockFile, madeLockFile);
  while (::flock(legacy, LOCK_EX) != 0) {
    const int failure = errno;
    if (failure != EINTR) {
      ::close(legacy);
      throw systemError(lockFile, failure);
    }
  }

  const OwnFileOpen::Opened opened = openDatabase(databasePath, legacy);
  const int database = opened.descriptor;
  const std::optional<MadeDatabase> made = madeDatabase(databasePath, opened);
  for (;;) {
    struct flock request = byteLock(F_WRLCK);
    if (::fcntl(database, F_OFD_SETLKW, &request) == 0) {
      break;
    }
    const int failure = errno;
    if (failure == EINTR || failure == EACCES || failure == EAGAIN) {
      continue;
    }
    if (noByteLocks(failure)) {
      break;
    }
    ::close(database);
    ::close(legacy);
    throw systemError(databasePath, failure);
  }
  return std::unique_ptr<CollectorLock>(new CollectorLock(legacy, database, lockFile, madeLockFile, made));
}

void CollectorLock::removeFilesIfMade() {
  if (madeDatabase_ && FileIdentity::ofPath(madeDatabase_->path) == madeDatabase_->identity) {
    // Only this user's regular files: what was made meanwhile.
    for (const std::string& companion : madeDatabase_->missingCompanions) {
      if (struct stat status {}; ::lstat(companion.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                                 status.st_uid == ::geteuid()) {
        ::unlink(companion.c_str());
      }
    }
    ::unlink(madeDatabase_->path.c_str());
  }
  madeDatabase_.reset();
  if (!madeFile_) {
    return;
  }
  madeFile_ = false;
  const auto held = FileIdentity::ofDescriptor(legacyDescriptor_);
  const auto atPath = FileIdentity::ofPath(path_);
  if (held && atPath && *held == *atPath) {
    ::unlink(path_.c_str());
  }
}

bool CollectorLock::covers(const std::string& databasePath) const {
  if (databaseIdentity_) {
    return FileIdentity::ofPath(databasePath) == databaseIdentity_;
  }
  const auto held = FileIdentity::ofDescriptor(legacyDescriptor_);
  const auto atPath = FileIdentity::ofPath(path_);
  return held && atPath && *held == *atPath;
}

bool CollectorLock::isHeld(const std::string& databasePath) {
  const std::string lockFile = lockPath(databasePath);
  // Non-blocking: a named pipe at either path must not hold the probe up.
  if (const int legacy = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); legacy >= 0) {
    if (::flock(legacy, LOCK_SH | LOCK_NB) != 0) {
      const int failure = errno;
      ::close(legacy);
      return failure == EWOULDBLOCK;
    }
    ::flock(legacy, LOCK_UN);
    ::close(legacy);
  }

  const auto identity = FileIdentity::ofPath(databasePath);
  if (!identity || DatabasePathCheck::problem(databasePath, DatabasePathCheck::Use::reading)) {
    return false;
  }
  int descriptor = -1;
  {
    ProbeRegistry& registry = probeRegistry();
    std::lock_guard lock(registry.mutex);
    if (auto found = registry.descriptors.find(*identity); found != registry.descriptors.end()) {
      descriptor = found->second;
    } else {
      descriptor = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (descriptor < 0) {
        return false;
      }
      registry.descriptors.emplace(FileIdentity::ofDescriptor(descriptor).value_or(*identity), descriptor);
    }
  }
  struct flock request = byteLock(F_WRLCK);
  return ::fcntl(descriptor, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}
