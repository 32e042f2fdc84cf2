#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What tells a folder's content apart from its last listing.
struct FolderStatus {
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  friend bool operator==(const FolderStatus&, const FolderStatus&) = default;
};

// The status of the folder at the path (symbolic links followed); none when
// it cannot be stat'ed or is not a directory. Never throws.
std::optional<FolderStatus> folderStatus(const std::string& path);

// Whether nothing is at the path, or a folder on the way to it is missing
// (as opposed to something there that cannot be read). Never throws.
bool nothingAt(const std::string& path);

// Hands `visit` the name, as raw bytes, of each of the folder's entries that
// is a regular file or whose type the file system does not report, without
// names starting with "."; false when the folder cannot be opened. Keeps
// nothing between names, so that a folder of any size takes no memory here.
// Throws only what `visit` throws.
bool visitFileNames(const std::string& path, const std::function<void(std::string_view name)>& visit);

// What a folder entry is, as the entry itself tells it (a symbolic link not
// followed).
struct EntryStatus {
  bool regularFile = false;
  // The user it belongs to.
  uint32_t owner = 0;

  friend bool operator==(const EntryStatus&, const EntryStatus&) = default;
};

// The status of the entry at the path without following a symbolic link
// (lstat); none when it cannot be examined. Never throws.
std::optional<EntryStatus> entryStatus(const std::string& path);

// The wall clock in nanoseconds since 1970, the clock file times are taken from.
int64_t wallClockNanoseconds();

// How far apart two file times must be to be sure that they were taken at
// different ticks of the clock the kernel stamps files with.
int64_t fileTimeTickNanoseconds();

}  // namespace platform
