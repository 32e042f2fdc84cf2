#include "ui/foundations/services/DatabaseStamp.h"

#include <sys/stat.h>

#include "core/collector-support/CollectorLock.h"

namespace {

std::optional<DatabaseStamp::File> fileStamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  constexpr int64_t second = 1'000'000'000;
  return DatabaseStamp::File{static_cast<int64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                             static_cast<int64_t>(status.st_size),
                             static_cast<int64_t>(status.st_mtim.tv_sec) * second + status.st_mtim.tv_nsec,
                             static_cast<int64_t>(status.st_ctim.tv_sec) * second + status.st_ctim.tv_nsec,
                             static_cast<uint32_t>(status.st_mode), static_cast<uint32_t>(status.st_uid)};
}

}  // namespace

DatabaseStamp DatabaseStamp::of(const std::string& path) {
  DatabaseStamp stamp;
  stamp.locked = CollectorLock::isHeld(path);
  stamp.file = fileStamp(path);
  stamp.log = fileStamp(path + "-wal");
  return stamp;
}
