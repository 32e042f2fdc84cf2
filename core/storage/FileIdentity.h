#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Which file stands at a path: its device and inode. A file replaced by
// another (a restored backup, a second program's new file) has another
// identity even when its name and size are the same.
struct FileIdentity {
  // The device number, its bits taken as a signed value.
  int64_t device = 0;
  uint64_t inode = 0;

  // `stat` of the path (links followed); none when it fails.
  static std::optional<FileIdentity> ofPath(const std::string& path);
  // `fstat` of an open descriptor; none when it fails.
  static std::optional<FileIdentity> ofDescriptor(int descriptor);

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

template <>
struct std::hash<FileIdentity> {
  size_t operator()(const FileIdentity& identity) const noexcept;
};

// What became of the database path since the writer opened it.
enum class StorePathState { unchanged, missing, replaced };
