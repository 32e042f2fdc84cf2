/*
 * Four helpers over files and folders, each returning none when its system call fails: a path's
 * modification time in nanoseconds, a folder's sorted names, a regular file's whole text, and a
 * path's last part. They share no state and may be called in any order.
 */
#include "platform/FileMetadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>

namespace platform {

std::optional<int64_t> modificationTimeNs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  int64_t nanoseconds = 0;
  // Example: 1 second and 5 nanoseconds give 1'000'000'005; both steps are checked so an extreme
  // tv_sec cannot wrap.
  if (__builtin_mul_overflow(static_cast<int64_t>(info.st_mtim.tv_sec), int64_t{1'000'000'000}, &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, static_cast<int64_t>(info.st_mtim.tv_nsec), &nanoseconds)) {
    // Beyond the range of signed 64-bit nanoseconds (year 2262): the nearest end.
    return info.st_mtim.tv_sec < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return nanoseconds;
}

std::optional<std::vector<std::string>> directoryEntries(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(folder);
  // Sorted so callers get the same order whatever order readdir gives; names starting with "." are
  // kept.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> readRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat info {};
  // The type is checked on the open descriptor, so a non-regular file is refused before any read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string contents;
  if (info.st_size > 0) {
    contents.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  // Reads to end of file with no size limit; an interrupted read is retried, and any other error
  // gives none.
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    contents.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return contents;
}

std::string fileDisplayName(const std::string& path) {
  const auto end = path.find_last_not_of('/');
  // The path is only slashes or empty: "///" gives "/" and "" gives "".
  if (end == std::string::npos) {
    return path.empty() ? std::string() : std::string("/");
  }
  const auto slash = path.rfind('/', end);
  const auto start = slash == std::string::npos ? 0 : slash + 1;
  // Trailing slashes are dropped: for "a/b//", end is 2 and slash is 1, giving "b".
  return path.substr(start, end + 1 - start);
}

}  // namespace platform
