#include "ui/foundations/services/FolderListing.h"

#include <dirent.h>
#include <unistd.h>

namespace FolderListing {

std::optional<std::vector<std::string>> names(int descriptor) {
  DIR* listing = ::fdopendir(descriptor);
  if (listing == nullptr) {
    ::close(descriptor);
    return std::nullopt;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      found.push_back(name);
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace FolderListing
