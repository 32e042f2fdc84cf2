/*
 * Creates a folder and its missing ancestors by recursing on the part before the last slash,
 * stopping at the first one that exists.
 */
#include "core/collector-support/PrivateFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace PrivateFolders {

std::optional<StoreError> make(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
    return StoreError::fileSystem(folder, ENOTDIR, "not a directory");
  }
  // A slash at index 0, as in "/srv", or no slash leaves no parent to make.
  const auto slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto failure = make(folder.substr(0, slash))) {
      return failure;
    }
  }
  // EEXIST passes because the folder may appear between stat and mkdir.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int failure = errno;
    return StoreError::fileSystem(folder, failure, std::strerror(failure));
  }
  return std::nullopt;
}

}  // namespace PrivateFolders
