#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "core/storage/StoreError.h"

// How Quillmere opens a file it writes: a missing file is made exclusively
// (O_CREAT|O_EXCL, never through a link) with the mode given, so that nothing
// another user put there a moment before is taken for ours; a file already
// there is opened without waiting (a named pipe without a reader, say) and
// looked at before anything is written to it.
namespace OwnFileOpen {

enum class Links {
  // A symbolic link at the path fails the open (ELOOP).
  refused,
  // A file already there is opened through a link (a database path may be
  // one) that the refusal lets pass, asked with the link's own status first;
  // a missing file is still made only at the path itself.
  followed,
};

// What refuses the file found at the path, by the status of what was opened
// (fstat), of a link before it is followed or fails the open (lstat), or of
// what failed the open as a pipe without a reader or a file this process may
// not open (lstat, or stat where links are followed): another user's file
// is refused as such, not as a permission the system denied.
using Refusal = std::function<std::optional<StoreError>(const std::string& path, const struct stat& status)>;

struct Opened {
  int descriptor = -1;
  // Whether this open made the file.
  bool made = false;
};

// Opens `path` with `access` (O_RDWR, O_WRONLY, O_APPEND…; close-on-exec is
// added), making it with `mode` when missing. A file already there is
// refused as `refuse` says, its descriptor closed (one this call made is
// this user's regular file, and is not asked about). Throws StoreError: the refusal,
// or `fileSystem` with the path and the system's text. The descriptor blocks
// as usual once open.
Opened open(const std::string& path, int access, mode_t mode, Links links, const Refusal& refuse);

}  // namespace OwnFileOpen
