/*
 * Thin wrappers over stat, lstat, opendir and the realtime clocks. They report a folder's
 * modification time and device and inode, whether a path is absent, the plain file names in a
 * folder, an entry's kind and owner, the current time, and how finely file times advance, all in
 * nanoseconds. Each call stands alone and shares no state.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>

namespace platform {

std::optional<FolderStatus> folderStatus(const std::string& path) {
  struct stat status {};
  // stat follows symlinks, so a link to a folder counts as a folder; a failed call or a non-folder
  // gives none.
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return FolderStatus{static_cast<int64_t>(status.st_mtim.tv_sec), static_cast<int64_t>(status.st_mtim.tv_nsec),
                      static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

bool nothingAt(const std::string& path) {
  struct stat status {};
  // Only a missing entry or a missing folder on the way counts as nothing; other errors such as
  // EACCES give false. Because lstat is used, a dangling link still counts as something.
  return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool visitFileNames(const std::string& path, const std::function<void(std::string_view name)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  if (!folder) {
    return false;
  }
  while (const dirent* entry = ::readdir(folder.get())) {
    // Names starting with '.' are skipped, including "." and "..". DT_UNKNOWN passes because some
    // file systems leave d_type unset, so callers may still meet entries that are not regular
    // files.
    if (entry->d_name[0] == '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
      continue;
    }
    visit(entry->d_name);
  }
  return true;
}

std::optional<EntryStatus> entryStatus(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return EntryStatus{S_ISREG(status.st_mode), static_cast<uint32_t>(status.st_uid)};
}

int64_t wallClockNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t fileTimeTickNanoseconds() {
  // The kernel stamps files from its coarse clock, which advances once a tick.
  timespec resolution{};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) {
    return 1'000'000'000;
  }
  const int64_t tick = static_cast<int64_t>(resolution.tv_sec) * 1'000'000'000 + resolution.tv_nsec;
  // A zero resolution becomes 1, so the result can always be divided by.
  return tick > 0 ? tick : 1;
}

}  // namespace platform
