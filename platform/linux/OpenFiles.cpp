/*
 * Lists the file paths a process has open by reading each symlink in <procRoot>/<pid>/fd through
 * that folder's descriptor. Entries whose names are not descriptor numbers, and links that are not
 * absolute paths, are skipped. Deleted files keep their path with the kernel's " (deleted)" mark
 * removed. The result is ordered by descriptor number; an unopenable folder gives an empty list.
 */
#include "platform/OpenFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

}  // namespace

std::vector<std::string> openFilePaths(int32_t pid, const std::string& procRoot) {
  std::vector<std::string> paths;
  if (pid < 1) {
    return paths;
  }
  const std::string folderPath = procRoot + "/" + std::to_string(pid) + "/fd";
  const int folderFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return paths;
  }
  DIR* folder = ::fdopendir(folderFd);
  if (folder == nullptr) {
    ::close(folderFd);
    return paths;
  }
  std::vector<std::pair<int, std::string>> descriptors;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    int descriptor = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
    if (error != std::errc() || end != name.data() + name.size() || descriptor < 0) {
      continue;
    }
    char target[PATH_MAX];
    // readlinkat does not add a terminator. A length equal to the buffer may be cut, so it is
    // rejected.
    const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/') {
      // Unreadable, cut short, or not a path (socket:[…], pipe:[…], anon_inode:…).
      continue;
    }
    std::string path(target, static_cast<size_t>(length));
    // The size check stops a path that is only the suffix from becoming empty. Example: "/tmp/x
    // (deleted)" → "/tmp/x".
    if (path.size() > deletedSuffix.size() && path.ends_with(deletedSuffix)) {
      path.resize(path.size() - deletedSuffix.size());
    }
    descriptors.emplace_back(descriptor, std::move(path));
  }
  ::closedir(folder);
  // readdir order is arbitrary; sorting gives descriptor order 0, 1, 2, and so on.
  std::sort(descriptors.begin(), descriptors.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  paths.reserve(descriptors.size());
  for (auto& entry : descriptors) {
    paths.push_back(std::move(entry.second));
  }
  return paths;
}

}  // namespace platform
