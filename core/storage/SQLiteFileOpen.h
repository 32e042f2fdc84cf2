#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreError.h"

// How SQLite opens its files in this process, each checked on the descriptor
// SQLite opened, before SQLite reads or writes any of it:
// - SQLite opens a database's rollback journal for reading to see whether it
//   is hot, and opening a named pipe for reading waits until someone writes
//   to it: a pipe put at a "-journal" (or any other companion) after the
//   checks before an open (DatabasePathCheck) would hold the open up for
//   ever. SQLite's opens do not wait (O_NONBLOCK for the open alone) and a
//   named pipe is not opened at all: the open fails with EINVAL, which SQLite
//   reports as "unable to open" (SQLITE_CANTOPEN).
// - A companion ("-journal", "-wal", "-shm") that another user made in a
//   folder open to all after those checks, and which SQLite's own open (with
//   O_CREAT, never O_EXCL) then takes for the one it meant to make, is
//   refused as the checks refuse it (DatabasePathCheck::companionOwner for
//   reading, the looser rule: the user's own or the database owner's), as is
//   one that is not a regular file; a link there is not followed (O_NOFOLLOW)
//   and is refused as such. The database owner is that of the file SQLite
//   holds open by the database's name (the descriptors SQLite opened, until
//   it closes them), which it reads the companion into, never of what lies
//   at the path by then; where it holds several (the file was replaced
//   between two connections' opens), the companion must pass for each.
//   Where the path leads to none of them any more (the database was
//   replaced, or moved away, since SQLite opened it), the companion is
//   refused as DatabasePathCheck::notTheOpenedFile says. The open fails with EPERM (EINVAL for a named
//   pipe), which SQLite reports as SQLITE_CANTOPEN (or, for a journal it
//   then takes for a hot one, SQLITE_READONLY_ROLLBACK), and the
//   connection's error names the file and its owner (`refusal`).
// - The database itself is refused the same way where it is another user's
//   and others could have put it there (DatabasePathCheck::notOwnDatabase,
//   for the path SQLite opened and for the one the reader named, `Naming`),
//   or where it is a named pipe.
// Every other file opens as before.
namespace SQLiteFileOpen {

// Replaces the "open" and "close" system calls of SQLite's unix VFS (shared
// by all its variants, and used for the database, its log, its journal and
// the log's index alike). Not thread-safe: called once, before any
// connection is opened (Connection::configureSQLite).
void install();

// The database `databasePath` (the name SQLite knows it by), or the
// companion of it, that SQLite's last refused open on this thread was
// refused, in the words of `use`: "belongs to another user (uid 65534); …"
// as DatabasePathCheck::companionOwner or notOwnDatabase says, or what it is
// instead of a regular file. An empty `databasePath` takes any. None when
// the last refusal on this thread was of no such file. Taken once.
std::optional<StoreError> refusal(const std::string& databasePath, DatabasePathCheck::Use use);

// Forgets this thread's last refusal (before an open whose refusal is then
// taken with an empty path).
void forgetRefusal();

// While one lives, SQLite's opens of a database on this thread judge its
// place by `path` too: the path a reader was given, whose links SQLite
// resolves before it opens the file they lead to. Keeps a reference.
class Naming {
 public:
  explicit Naming(const std::string& path);
  ~Naming();
  Naming(const Naming&) = delete;
  Naming& operator=(const Naming&) = delete;

 private:
  const std::string* previous_;
};

// For tests: run with the path right before each of SQLite's opens in this
// process, where another user's file made at that moment would come between
// every check and the open. None to stop.
using BeforeOpen = std::function<void(const std::string& path)>;
void setBeforeOpen(BeforeOpen beforeOpen);

}  // namespace SQLiteFileOpen
