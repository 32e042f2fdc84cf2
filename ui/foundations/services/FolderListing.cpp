/*
 * Reads a directory from an open descriptor and `lstat`s each entry relative to that directory.
 */
#include "ui/foundations/services/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FolderListing {

std::optional<std::vector<Entry>> entries(int descriptor) {
  DIR* listing = ::fdopendir(descriptor);
  // When `fdopendir` fails, the descriptor has not been taken, so it is closed here.
  if (listing == nullptr) {
    ::close(descriptor);
    return std::nullopt;
  }
  std::vector<Entry> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat status {};
    // The entry is examined relative to the directory without following links. Failure is kept as
    // an absent status, not an error.
    const bool examined = ::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    found.push_back({name, examined ? std::optional<struct stat>(status) : std::nullopt});
  }
  ::closedir(listing);
  return found;
}

}  // namespace FolderListing
