#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The first bytes of a regular file, its time and its owner.
struct FileHeader {
  std::string bytes;
  // Birth time in seconds when the file system keeps one of at least 1,
  // else the modification time in seconds.
  int64_t fileTime = 0;
  // The user the file belongs to.
  uint32_t owner = 0;

  friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

// Opens the path read-only without blocking and without following a symbolic
// link, and reads at most maxBytes from its start in one positioned read (or
// nothing when wantContents is false). None for a symbolic link, anything but
// a regular file, or a file that cannot be opened or read. Never throws.
std::optional<FileHeader> readFileHeader(const std::string& path, bool wantContents, size_t maxBytes);

// The same, with whether to read the contents decided by the file's owner as
// the open file tells it (so that nothing put in its place after the check
// is read): a file whose owner is refused is opened but never read.
std::optional<FileHeader> readFileHeader(const std::string& path,
                                         const std::function<bool(uint32_t owner)>& wantContents, size_t maxBytes);

// A whole small file read from a folder other programs may write to.
struct SmallFile {
  enum class Outcome {
    read,
    // Missing, not permitted, or failed to read.
    unreadable,
    // A folder, FIFO, socket or device: never opened for reading.
    notRegular,
    // Larger than the limit: nothing of it is kept.
    tooLarge,
  };
  Outcome outcome = Outcome::unreadable;
  std::string bytes;

  friend bool operator==(const SmallFile&, const SmallFile&) = default;
};

// Opens the path read-only without blocking (symbolic links followed), the
// way readFileHeader does, and reads it whole when it is a regular file of at
// most maxBytes. A FIFO or device never blocks the reader and a file that
// grows while read never takes more than maxBytes + 1 bytes. Never throws.
SmallFile readSmallRegularFile(const std::string& path, size_t maxBytes);

}  // namespace platform
