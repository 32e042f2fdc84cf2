#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a database status rests on that shows without opening the database:
// whether a collector holds its lock; the identity, size, last modification
// and change, mode and owner of the file; and the identity and size of its
// write-ahead log while that holds frames (a reader's open and close touch
// the log's times). While the stamp stays the same nothing was written,
// replaced, moved, locked or unlocked, nor had its permissions changed, so
// the status read at that stamp still holds.
struct DatabaseStamp {
  struct File {
    int64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    // Beside the change time, which may not move within one tick of the
    // clock.
    uint32_t mode = 0;
    uint32_t owner = 0;

    friend bool operator==(const File&, const File&) = default;
  };

  bool locked = false;
  // None when the path cannot be examined.
  std::optional<File> file;
  std::optional<File> log;

  friend bool operator==(const DatabaseStamp&, const DatabaseStamp&) = default;

  // The stamp of the database at `path` now: the lock probe, then two
  // `stat`s. Blocks on the file: call it off the main thread (StoreReads::stamp).
  static DatabaseStamp of(const std::string& path);
};
