#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// What a failure ran short of, in the words errors show. The system's own
// words do not tell the user what to free: SQLite says "disk I/O error" for
// a full disk and "unable to open database file" for a process out of file
// descriptors.
namespace ResourceShortage {

// What ran out when a call failed with this errno: ENOSPC "the disk is
// full", EDQUOT "the disk quota is used up", EMFILE "this process ran out
// of file descriptors (its limit of open files is <limit>; ulimit -n)",
// ENFILE "the system ran out of file descriptors", ENOMEM "out of memory";
// none for any other errno.
std::optional<std::string> ofErrno(int errorNumber, std::optional<uint64_t> openFileLimit);

// SQLite's message of a failed call, with ": " and what ran out appended
// for an I/O error or a file that could not be opened whose errno tells of
// one. `code` is SQLite's (extended) result code, `systemError` the errno
// SQLite kept for it (sqlite3_system_errno). Any other message is SQLite's
// unchanged.
std::string sqliteMessage(int32_t code, int systemError, const std::string& message,
                          std::optional<uint64_t> openFileLimit);

// SQLite's failure as the store's error. A write to the database at `path`
// that found no room names that file and what ran out, in the system's
// words, as the failures of every other file do ("<path>: the disk is full
// (No space left on device)"): SQLITE_FULL, for which SQLite keeps no errno
// and says "database or disk is full", and an I/O error or a failed open
// whose errno is ENOSPC or EDQUOT. Any other failure, and any failure
// without a path (a connection that only reads, whose writes are its
// temporary files elsewhere), is SQLite's code with sqliteMessage's words.
StoreError sqliteError(int32_t code, int systemError, const std::string& message, const std::string& path,
                       std::optional<uint64_t> openFileLimit);

// None when `count` more file descriptors can be opened now (each is closed
// again at once); else "fewer than <count> file descriptors are free: " and
// what ofErrno says of the errno that stopped it. A program asks before the
// work that needs them, so that it says what ran short instead of failing
// halfway with a message that does not tell.
std::optional<std::string> freeDescriptorShortage(int count);

// This process's limit of open files (the soft RLIMIT_NOFILE); none when
// unlimited or unknown.
std::optional<uint64_t> openFileLimit();

}  // namespace ResourceShortage
