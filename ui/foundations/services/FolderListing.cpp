#include "ui/foundations/services/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace FolderListing {

namespace {

// Calls `visit` with the folder's descriptor and each name in it but "." and
// "..", then closes it; false when it cannot be read.
bool eachName(int descriptor, const std::function<void(int, const std::string&)>& visit) {
  DIR* listing = ::fdopendir(descriptor);
  if (listing == nullptr) {
    ::close(descriptor);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      visit(::dirfd(listing), name);
    }
  }
  ::closedir(listing);
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> names(int descriptor) {
  std::vector<std::string> found;
  if (!eachName(descriptor, [&found](int, const std::string& name) { found.push_back(name); })) {
    return std::nullopt;
  }
  return found;
}

std::optional<std::vector<Entry>> entries(int descriptor) {
  std::vector<Entry> found;
  const bool read = eachName(descriptor, [&found](int folder, const std::string& name) {
    struct stat status {};
    const bool examined = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    found.push_back({name, examined ? std::optional<struct stat>(status) : std::nullopt});
  });
  if (!read) {
    return std::nullopt;
  }
  return found;
}

}  // namespace FolderListing
