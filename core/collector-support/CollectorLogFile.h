#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// The collector's --log file: where it is, opening it safely as standard
// error, and keeping a standard error file from growing without end.
namespace CollectorLogFile {

// A standard error file larger than this is trimmed, at start and after
// each line written (CollectorLog::keepBounded)…
inline constexpr int64_t trimThreshold = 4194304;
// …to the whole lines within its last this many bytes.
inline constexpr int64_t trimKeep = 262144;

// The user's home folder: $HOME when it is absolute, else the user
// database's; none unless one of them is an absolute path.
std::optional<std::string> homeDirectory();

// An absolute path unchanged; "~/rest" as home + "/rest" when home is
// absolute; none otherwise.
std::optional<std::string> expandedPath(const std::string& path, const std::optional<std::string>& home);

inline constexpr const char* notRegularFileText = "not a regular file";

// The refusal of a path that is not a regular file: `fileSystem` EINVAL,
// "not a regular file" and the kind in brackets (a named pipe, a socket, a
// device).
StoreError notRegularFile(const std::string& path, mode_t mode);
// Whether the error is such a refusal.
bool isNotRegularFile(const StoreError& error);
// Whether the error refuses the log outright: not a regular file, or
// another user's file (DatabasePathCheck::notOwnFile).
bool isRefused(const StoreError& error);

// Whether the file is the null device: a character device with the device
// number of /dev/null, whatever its name.
bool isNullDevice(const struct stat& status);

// Opens the file at an absolute path for appending, without blocking, and
// makes it descriptor 2: missing folders are made with mode 0700, a missing
// file exclusively with 0600; a symbolic link of this user fails with the
// system's text; the null device is taken (what is written is discarded);
// anything else but a regular file (a named pipe, a socket, another device)
// is refused as notRegularFile says, and a file or a link of another user
// (also one this user may not write) as DatabasePathCheck::notOwnFile says. None on success, else the error that
// explains the failure; descriptor 2 is then unchanged.
std::optional<StoreError> redirectStandardError(const std::string& path);

struct Trim {
  int64_t previousSize = 0;
  int64_t bytesKept = 0;
  friend bool operator==(const Trim&, const Trim&) = default;
};

// When the descriptor is a regular file larger than `over` bytes, empties it
// and writes back what follows the first line feed within its last `keeping`
// bytes. None when nothing was done. Failures are silent.
std::optional<Trim> trim(int descriptor, int64_t over, int64_t keeping);

}  // namespace CollectorLogFile
