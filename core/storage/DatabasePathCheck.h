#pragma once

#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// What stands at a database path, looked at before anything opens it. SQLite
// reads a folder as a disk I/O error and waits for ever to open a named pipe
// that has no writer, so the reader, the writer and the collector ask here
// first. Links are followed: a link to a folder counts as a folder.
namespace DatabasePathCheck {

enum class Use {
  reading,
  writing,
};

// The problem with the path for this use, or none. A folder, a named pipe, a
// socket or a device gives `fileSystem` with the path and a sentence such as
// "is a folder, not a database file"; a path behind a folder this process may
// not enter gives `fileSystem` with "cannot be reached: Permission denied on
// the folder " and that folder; an existing file this process may not read
// (or its "-wal" or "-shm") gives `fileSystem` with that file's path, "cannot
// be read: " and the system's text, and for writing one it may
// not write "cannot be written: " and the system's text. A "-wal" or "-shm"
// that is not a regular file (a symbolic link, a folder), which SQLite does
// not open, gives `fileSystem` with that file's path and what it is. The
// companions are looked for beside the file a link leads to, where SQLite
// keeps them. Nothing at the path
// (or a path that cannot be examined for another reason) is no problem here:
// the reader reports a missing database, the writer creates one, and the
// open reports the rest.
std::optional<StoreError> problem(const std::string& path, Use use);

// Throws the problem, if any.
void require(const std::string& path, Use use);

// The path with its links resolved, which is where SQLite keeps a database's
// "-wal" and "-shm"; the path as given when it cannot be resolved.
std::string resolved(const std::string& path);

}  // namespace DatabasePathCheck
