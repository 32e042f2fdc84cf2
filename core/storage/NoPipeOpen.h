#pragma once

// How SQLite opens its files in this process. SQLite opens a database's
// rollback journal for reading to see whether it is hot, and opening a named
// pipe for reading waits until someone writes to it: a pipe put at a
// "-journal" (or any other companion) after the checks before an open
// (DatabasePathCheck) would hold the open up for ever. Once installed,
// SQLite's opens do not wait (O_NONBLOCK for the open alone) and a named pipe
// is not opened at all: the open fails with EINVAL, which SQLite reports as
// "unable to open" (SQLITE_CANTOPEN). Every other file opens as before.
namespace NoPipeOpen {

// Replaces the "open" system call of SQLite's unix VFS (shared by all its
// variants). Not thread-safe: called once, before any connection is opened
// (Connection::configureSQLite).
void install();

}  // namespace NoPipeOpen
