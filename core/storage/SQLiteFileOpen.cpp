#include "core/storage/SQLiteFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include <sqlite3.h>

namespace SQLiteFileOpen {

namespace {

// SQLite's own "open", called with the flags it chose.
using OpenCall = int (*)(const char*, int, int);
OpenCall sqliteOpen = nullptr;

std::mutex beforeOpenMutex;
std::shared_ptr<const BeforeOpen> beforeOpenHook;

// A companion refused on this thread: its path, the status of what was
// opened there and that of the database beside it, if any.
struct Refused {
  std::string path;
  struct stat status {};
  std::optional<struct stat> database;
};
thread_local std::optional<Refused> lastRefused;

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
std::optional<StoreError> problemOf(const Refused& refused, DatabasePathCheck::Use use) {
  if (!S_ISREG(refused.status.st_mode)) {
    return DatabasePathCheck::notKeptBeside(refused.path, refused.status, use, DatabasePathCheck::companionLinkText,
                                            DatabasePathCheck::companionKindText);
  }
  return DatabasePathCheck::companionOwner(refused.path, refused.status,
                                           refused.database ? &*refused.database : nullptr, use);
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

int openChecked(const char* path, int flags, int mode) {
  runBeforeOpen(path);
  const int descriptor = sqliteOpen(path, flags | O_NONBLOCK, mode);
  if (descriptor < 0) {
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
  if (std::optional<std::string> database = databaseOf(path)) {
    Refused opened{path, status, std::nullopt};
    if (struct stat databaseStatus {}; ::stat(database->c_str(), &databaseStatus) == 0) {
      opened.database = databaseStatus;
    }
    if (problemOf(opened, DatabasePathCheck::Use::reading)) {
      ::close(descriptor);
      lastRefused = std::move(opened);
      errno = EPERM;
      return -1;
    }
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
  std::optional<Refused> refused = std::exchange(lastRefused, std::nullopt);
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
