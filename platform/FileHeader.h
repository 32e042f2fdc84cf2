#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The first bytes of a regular file and its time.
struct FileHeader {
  std::string bytes;
  // Birth time in seconds when the file system keeps one of at least 1,
  // else the modification time in seconds.
  int64_t fileTime = 0;

  friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

// Opens the path read-only without blocking and without following a symbolic
// link, and reads at most maxBytes from its start in one positioned read (or
// nothing when wantContents is false). None for a symbolic link, anything but
// a regular file, or a file that cannot be opened or read. Never throws.
std::optional<FileHeader> readFileHeader(const std::string& path, bool wantContents, size_t maxBytes);

}  // namespace platform
