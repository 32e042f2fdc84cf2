#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileHeader.h"
#include "platform/linux/SkippedEntries.h"

// How desktop entries are found and read in the applications folders of the
// XDG data folders. Any program the user runs can write there (the user's
// own folder, Flatpak's and Snap's export folders), so every reader of them
// (the collector's and the app's) goes through these limits: only regular
// files are read, opened without blocking, at most maxFileBytes each; each
// folder is visited once however links lead back to it; at most maxNames
// names are looked at in one listing. What is left out is told as notices
// (platform/Notices.h), one per folder and reason (SkippedEntries).
namespace platform::desktopfiles {

inline constexpr size_t maxFileBytes = 1 << 20;
inline constexpr size_t maxNames = 20'000;
// Folders below "applications" that are looked into (the XDG rules set no
// depth; vendors use one level).
inline constexpr size_t deepestFolder = 4;
// A name is cut to what a display name can show: this many characters
// (grapheme clusters), and no more bytes than this.
inline constexpr size_t maxNameCharacters = 256;
inline constexpr size_t maxNameBytes = 1024;

// An applications folder, or a folder below one, and its modification time
// (-1 where it is no folder).
struct Folder {
  std::string path;
  int64_t seconds = -1;
  int64_t nanoseconds = -1;

  friend bool operator==(const Folder&, const Folder&) = default;
};

// One "<id>.desktop" file: the id is its path below "applications" with "/"
// made "-" and without ".desktop".
struct File {
  std::string id;
  std::string path;
  // The applications folder it lies in or below.
  std::string folder;

  friend bool operator==(const File&, const File&) = default;
};

struct Listing {
  // Every applications folder (there or not) and each folder below visited.
  std::vector<Folder> folders;
  // By data folder, then name; an id that an earlier file has is left out.
  std::vector<File> files;
  // Whether maxNames was reached and the rest left out.
  bool capped = false;

  friend bool operator==(const Listing&, const Listing&) = default;
};

// The desktop entry files of "<data folder>/applications" for each data
// folder in order. Folders are followed through links, each folder (by
// device and inode) once; names starting with "." are passed over; a
// "*.desktop" that is not a regular file is left out and told (one notice
// per applications folder), and so is reaching `nameLimit`.
Listing list(const std::vector<std::string>& dataFolders, size_t nameLimit = maxNames);

// The text of an entry file (or another small file of those folders), read
// with the limits above; none for a FIFO, device or a file over
// maxFileBytes, told (one notice per folder it lies in and reason), and
// none for a file that cannot be read.
std::optional<std::string> readText(const std::string& path);

// The same for a file of a listing, its skip added to `skipped` (by its
// applications folder) for the caller to tell once the pass is over.
std::optional<std::string> readText(const File& file, SkippedEntries& skipped);

// A name cut to maxNameCharacters and maxNameBytes at a character boundary.
std::string displayName(std::string_view name);

}  // namespace platform::desktopfiles
