#include "core/storage/SQLiteFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace SQLiteFileOpen {

namespace {

// SQLite's own "open", called with the flags it chose, and its "close".
using OpenCall = int (*)(const char*, int, int);
OpenCall sqliteOpen = nullptr;
using CloseCall = int (*)(int);
CloseCall sqliteClose = nullptr;

// The databases SQLite holds open in this process, by descriptor: the name
// SQLite opened each by and the status of the file it opened. SQLite reads
// a companion into the file it holds, whatever lies at the path by then.
struct HeldDatabase {
  std::string path;
  struct stat status {};
};
struct HeldDatabases {
  std::mutex mutex;
  std::map<int, HeldDatabase> byDescriptor;
};
// Never destroyed: SQLite may close a file as the process ends.
HeldDatabases& heldDatabases() {
  static auto* held = new HeldDatabases;
  return *held;
}

// The files SQLite holds open by the name `database` (several where it was
// replaced between two connections' opens), and whether the path still
// leads to one of them.
struct Held {
  std::vector<struct stat> statuses;
  bool oneAtPath = false;
};
Held heldAt(const std::string& database) {
  struct stat now {};
  const bool there = ::stat(database.c_str(), &now) == 0;
  Held held;
  HeldDatabases& databases = heldDatabases();
  const std::lock_guard lock(databases.mutex);
  for (const auto& [descriptor, opened] : databases.byDescriptor) {
    if (opened.path == database) {
      held.statuses.push_back(opened.status);
      held.oneAtPath = held.oneAtPath || (there && opened.status.st_dev == now.st_dev &&
                                          opened.status.st_ino == now.st_ino);
    }
  }
  return held;
}

std::mutex beforeOpenMutex;
std::shared_ptr<const BeforeOpen> beforeOpenHook;

// A file SQLite's open refused: its path, the status of what was found
// there and, for a companion, those of the database files SQLite holds
// open by that name, any of which it may read the companion into.
struct Refused {
  std::string path;
  // The database it is or belongs to, by the name SQLite knows it by.
  std::string database;
  bool isCompanion = false;
  struct stat status {};
  std::vector<struct stat> databaseStatuses;
  // For a companion: the path no longer leads to any database file SQLite
  // holds open by that name.
  bool databaseMoved = false;
  // The database's path as the reader named it, where it differs.
  std::string namedPath;
};
// The last one refused on this thread.
thread_local std::optional<Refused> lastRefused;
// The database path a reader on this thread named (Naming).
thread_local const std::string* namedDatabase = nullptr;

// The database a companion's path belongs to, or none for another file.
std::optional<std::string> databaseOf(const std::string& path) {
  for (const std::string_view suffix : DatabasePathCheck::companionSuffixes) {
    if (path.size() > suffix.size() && path.ends_with(suffix)) {
      return path.substr(0, path.size() - suffix.size());
    }
  }
  return std::nullopt;
}

// Why a file opened with this status is not to be used, for `use`: a
// companion of a database whose path no longer leads to a file SQLite
// holds open, as DatabasePathCheck::notTheOpenedFile says; another
// companion as the checks before the open judge it, against each database
// file SQLite holds open by that name (none: only the user's own pass); the
// database itself when it is no regular file, or
// when it is another user's where others could have put it (for writing,
// whenever it is another user's).
std::optional<StoreError> problemOf(const Refused& refused, DatabasePathCheck::Use use) {
  if (refused.isCompanion && refused.databaseMoved) {
    return DatabasePathCheck::notTheOpenedFile(refused.database, use);
  }
  if (refused.isCompanion) {
    if (!S_ISREG(refused.status.st_mode)) {
      return DatabasePathCheck::notKeptBeside(refused.path, refused.status, use, DatabasePathCheck::companionLinkText,
                                              DatabasePathCheck::companionKindText);
    }
    if (refused.databaseStatuses.empty()) {
      return DatabasePathCheck::companionOwner(refused.path, refused.status, nullptr, use);
    }
    for (const struct stat& database : refused.databaseStatuses) {
      if (auto problem = DatabasePathCheck::companionOwner(refused.path, refused.status, &database, use)) {
        return problem;
      }
    }
    return std::nullopt;
  }
  const std::string& named = refused.namedPath.empty() ? refused.path : refused.namedPath;
  if (S_ISFIFO(refused.status.st_mode)) {
    return StoreError::fileSystem(named, EINVAL, "is a named pipe, not a database file");
  }
  if (use == DatabasePathCheck::Use::writing) {
    return DatabasePathCheck::notOwnFile(named, refused.status);
  }
  std::optional<StoreError> problem = DatabasePathCheck::notOwnDatabase(named, refused.status, refused.path);
  if (!problem && !refused.namedPath.empty()) {
    problem = DatabasePathCheck::notOwnDatabase(named, refused.status, refused.namedPath);
  }
  return problem;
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

// What was found at `path` with this status, as a refusal would name it.
Refused refusedAt(const char* path, const struct stat& status) {
  Refused refused{path, path, false, status, {}, false, {}};
  if (std::optional<std::string> database = databaseOf(path)) {
    refused.database = std::move(*database);
    refused.isCompanion = true;
    Held held = heldAt(refused.database);
    refused.databaseMoved = !held.statuses.empty() && !held.oneAtPath;
    refused.databaseStatuses = std::move(held.statuses);
  } else if (namedDatabase != nullptr && *namedDatabase != path) {
    refused.namedPath = *namedDatabase;
  }
  return refused;
}

// Keeps what was found for the connection's error, where the reader's rule
// refuses it.
bool refuses(Refused refused) {
  if (!problemOf(refused, DatabasePathCheck::Use::reading)) {
    return false;
  }
  lastRefused = std::move(refused);
  return true;
}

int openChecked(const char* path, int flags, int mode) {
  runBeforeOpen(path);
  // SQLite keeps no link beside a database: one there now is not followed.
  const bool companion = databaseOf(path).has_value();
  const int descriptor = sqliteOpen(path, flags | O_NONBLOCK | (companion ? O_NOFOLLOW : 0), mode);
  if (descriptor < 0) {
    // A link beside the database, or a file the system would not open
    // (another user's that this user may not read, or one in a folder open
    // to all that the kernel's fs.protected_regular keeps SQLite from
    // creating into), is named by what is there, where that is refused.
    if (const int failure = errno; failure == EACCES || failure == EPERM || failure == ELOOP) {
      if (struct stat status {}; ::lstat(path, &status) == 0) {
        (void)refuses(refusedAt(path, status));
      }
      errno = failure == ELOOP ? EPERM : failure;
    }
    return descriptor;
  }
  // A file counts by what this descriptor holds: one that another user put
  // there since anything looked at the path is refused before SQLite reads
  // or writes a byte of it. A named pipe is never read (it could hold the
  // read up for ever). A companion is judged against the database files
  // SQLite holds open by that name, which it reads the companion into:
  // refused where the path leads to none of them any more, else it must
  // pass for each (the reader's rule lets their owner's companions pass);
  // with none held, only the user's own pass. The database itself is refused where it is another
  // user's and others could have put it there, at the path SQLite opened or
  // at the one the reader named; one that passes is remembered while SQLite
  // holds it.
  if (struct stat status {}; ::fstat(descriptor, &status) == 0) {
    const bool pipe = S_ISFIFO(status.st_mode);
    if ((pipe || companion || status.st_uid != ::geteuid()) && refuses(refusedAt(path, status))) {
      ::close(descriptor);
      errno = pipe ? EINVAL : EPERM;
      return -1;
    }
    if (!companion && S_ISREG(status.st_mode)) {
      HeldDatabases& databases = heldDatabases();
      const std::lock_guard lock(databases.mutex);
      databases.byDescriptor.insert_or_assign(descriptor, HeldDatabase{path, status});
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

// A descriptor SQLite closes is forgotten first: once closed, its number
// may be another file's.
int closeForgetting(int descriptor) {
  {
    HeldDatabases& databases = heldDatabases();
    const std::lock_guard lock(databases.mutex);
    databases.byDescriptor.erase(descriptor);
  }
  return sqliteClose(descriptor);
}

}  // namespace

void install() {
  sqlite3_vfs* unix = sqlite3_vfs_find("unix");
  if (unix == nullptr || unix->iVersion < 3 || unix->xGetSystemCall == nullptr || sqliteOpen != nullptr) {
    return;
  }
  // Both or neither: a descriptor remembered must be forgotten as it closes.
  const auto open = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
  const auto close = reinterpret_cast<CloseCall>(unix->xGetSystemCall(unix, "close"));
  if (open == nullptr || close == nullptr) {
    return;
  }
  sqliteOpen = open;
  sqliteClose = close;
  unix->xSetSystemCall(unix, "close", reinterpret_cast<sqlite3_syscall_ptr>(&closeForgetting));
  unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openChecked));
}

std::optional<StoreError> refusal(const std::string& databasePath, DatabasePathCheck::Use use) {
  std::optional<Refused> refused = std::exchange(lastRefused, std::nullopt);
  if (!refused || (!databasePath.empty() && refused->database != databasePath)) {
    return std::nullopt;
  }
  // What the reader's rule refused, the writer's refuses too.
  return problemOf(*refused, use);
}

void forgetRefusal() { lastRefused.reset(); }

Naming::Naming(const std::string& path) : previous_(std::exchange(namedDatabase, &path)) {}

Naming::~Naming() { namedDatabase = previous_; }

void setBeforeOpen(BeforeOpen beforeOpen) {
  const std::lock_guard lock(beforeOpenMutex);
  beforeOpenHook = beforeOpen ? std::make_shared<const BeforeOpen>(std::move(beforeOpen)) : nullptr;
}

}  // namespace SQLiteFileOpen
