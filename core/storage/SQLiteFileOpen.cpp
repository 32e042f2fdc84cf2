#include "core/storage/SQLiteFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

namespace SQLiteFileOpen {

namespace {

// SQLite's own "open", called with the flags it chose.
using OpenCall = int (*)(const char*, int, int);
OpenCall sqliteOpen = nullptr;

std::mutex beforeOpenMutex;
std::shared_ptr<const BeforeOpen> beforeOpenHook;

// A companion as SQLite opened it: its path, the status of what was opened
// there and that of the database beside it, if any.
struct Companion {
  std::string path;
  struct stat status {};
  std::optional<struct stat> database;
};
// The last one refused on this thread.
thread_local std::optional<Companion> lastRefused;

// The database a companion's path belongs to, or none for another file.
std::optional<std::string> databaseOf(const std::string& path) {
  for (const std::string_view suffix : DatabasePathCheck::companionSuffixes) {
    if (path.size() > suffix.size() && path.ends_with(suffix)) {
      return path.substr(0, path.size() - suffix.size());
    }
  }
  return std::nullopt;
}

// Why a companion opened with this status is not to be used, for `use`.
std::optional<StoreError> problemOf(const Companion& companion, DatabasePathCheck::Use use) {
  if (!S_ISREG(companion.status.st_mode)) {
    return DatabasePathCheck::notKeptBeside(companion.path, companion.status, use,
                                            DatabasePathCheck::companionLinkText, DatabasePathCheck::companionKindText);
  }
  return DatabasePathCheck::companionOwner(companion.path, companion.status,
                                           companion.database ? &*companion.database : nullptr, use);
}

void runBeforeOpen(const char* path) {
  std::shared_ptr<const BeforeOpen> hook;
  {
    const std::lock_guard lock(beforeOpenMutex);
    hook = beforeOpenHook;
  }
  if (hook) {
    (*hook)(path);
  }
}

// The companion at `path` with this status, and the database beside it.
std::optional<Companion> companionOf(const char* path, const struct stat& status) {
  std::optional<std::string> database = databaseOf(path);
  if (!database) {
    return std::nullopt;
  }
  Companion companion{path, status, std::nullopt};
  if (struct stat databaseStatus {}; ::stat(database->c_str(), &databaseStatus) == 0) {
    companion.database = databaseStatus;
  }
  return companion;
}

int openChecked(const char* path, int flags, int mode) {
  runBeforeOpen(path);
  const int descriptor = sqliteOpen(path, flags | O_NONBLOCK, mode);
  if (descriptor < 0) {
    // A companion the system would not open (another user's that this user
    // may not read, or one in a folder open to all that the kernel's
    // fs.protected_regular keeps SQLite from creating into) is named by
    // what is there, where that is another user's.
    if (const int failure = errno; failure == EACCES || failure == EPERM) {
      struct stat status {};
      if (::lstat(path, &status) == 0) {
        if (std::optional<Companion> companion = companionOf(path, status);
            companion && problemOf(*companion, DatabasePathCheck::Use::reading)) {
          lastRefused = std::move(companion);
        }
      }
      errno = failure;
    }
    return descriptor;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  // A companion counts by the file this descriptor holds: one that another
  // user put there since anything looked at the path is refused before
  // SQLite reads or writes a byte of it. Its database's owner is taken from
  // the file at the database's path (the reader's rule lets that owner's
  // companions pass); with no file there, only the user's own pass.
  if (std::optional<Companion> companion = companionOf(path, status);
      companion && problemOf(*companion, DatabasePathCheck::Use::reading)) {
    ::close(descriptor);
    lastRefused = std::move(companion);
    errno = EPERM;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) {
    const int current = ::fcntl(descriptor, F_GETFL);
    if (current >= 0) {
      (void)::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK);
    }
  }
  return descriptor;
}

}  // namespace

void install() {
  sqlite3_vfs* unix = sqlite3_vfs_find("unix");
  if (unix == nullptr || unix->iVersion < 3 || unix->xGetSystemCall == nullptr || sqliteOpen != nullptr) {
    return;
  }
  sqliteOpen = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
  if (sqliteOpen != nullptr) {
    unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openChecked));
  }
}

std::optional<StoreError> refusal(const std::string& databasePath, DatabasePathCheck::Use use) {
  std::optional<Companion> refused = std::exchange(lastRefused, std::nullopt);
  if (!refused || databaseOf(refused->path) != databasePath) {
    return std::nullopt;
  }
  // What the reader's rule refused, the writer's refuses too.
  return problemOf(*refused, use);
}

void setBeforeOpen(BeforeOpen beforeOpen) {
  const std::lock_guard lock(beforeOpenMutex);
  beforeOpenHook = beforeOpen ? std::make_shared<const BeforeOpen>(std::move(beforeOpen)) : nullptr;
}

}  // namespace SQLiteFileOpen
