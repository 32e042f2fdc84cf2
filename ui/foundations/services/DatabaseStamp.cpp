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
  // A reader's open and close touch the write-ahead log's times without
  // writing to it, and one left empty says nothing: only its identity and
  // its size, which every write moves, count.
  if (std::optional<DatabaseStamp::File> log = fileStamp(path + "-wal"); log && log->size > 0) {
    stamp.log = DatabaseStamp::File{log->device, log->inode, log->size};
  }
  return stamp;
}
