/*
 * Turns the errno of a failed call into words that name what ran out, and folds those words into
 * SQLite's errors. sqliteMessage appends them to SQLite's message where SQLite kept an errno.
 * sqliteError turns a lack of room on a named database into a file-system error.
 * freeDescriptorShortage checks for free descriptors by opening and closing them, and
 * openFileLimit gives the soft limit that the EMFILE words quote.
 */
#include "core/storage/ResourceShortage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <sqlite3.h>

namespace ResourceShortage {

std::optional<std::string> ofErrno(int errorNumber, std::optional<uint64_t> openFileLimit) {
  switch (errorNumber) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EMFILE:
      // The limit is quoted only when openFileLimit knew it, that is, when it was neither
      // unlimited nor unreadable.
      return openFileLimit ? "this process ran out of file descriptors (its limit of open files is " +
                                 std::to_string(*openFileLimit) + "; ulimit -n)"
                           : std::string("this process ran out of file descriptors");
    case ENFILE:
      return "the system ran out of file descriptors";
    case ENOMEM:
      return "out of memory";
    default:
      return std::nullopt;
  }
}

std::string sqliteMessage(int32_t code, int systemError, const std::string& message,
                          std::optional<uint64_t> openFileLimit) {
  // SQLite keeps the errno of these two kinds of failure only (and not of
  // its own want of memory, whose message says so).
  const int32_t primary = code & 0xff;
  // The mask takes the primary code out of an extended one. SQLITE_IOERR_NOMEM has SQLITE_IOERR as
  // its primary, so it is left out by its full code.
  if ((primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN) || code == SQLITE_IOERR_NOMEM) {
    return message;
  }
  const auto shortage = ofErrno(systemError, openFileLimit);
  return shortage ? message + ": " + *shortage : message;
}

StoreError sqliteError(int32_t code, int systemError, const std::string& message, const std::string& path,
                       std::optional<uint64_t> openFileLimit) {
  const int32_t primary = code & 0xff;
  const bool keepsErrno = (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && code != SQLITE_IOERR_NOMEM;
  // SQLITE_FULL counts as ENOSPC. An I/O or open failure counts only with ENOSPC or EDQUOT. Every
  // other case gives 0, which means there was no lack of room.
  const int noRoom = primary == SQLITE_FULL ? ENOSPC
                     : keepsErrno && (systemError == ENOSPC || systemError == EDQUOT) ? systemError
                                                                                     : 0;
  // A failure with no path falls through to SQLite's code, even when the disk was full.
  if (noRoom != 0 && !path.empty()) {
    // ofErrno has words for both ENOSPC and EDQUOT, so the dereference always holds.
    return StoreError::fileSystem(path, noRoom, *ofErrno(noRoom, openFileLimit));
  }
  return StoreError::sqlite(code, sqliteMessage(code, systemError, message, openFileLimit));
}

std::optional<std::string> freeDescriptorShortage(int count) {
  std::vector<int> opened;
  int failure = 0;
  for (int i = 0; i < count; ++i) {
    // The root folder is there in every mount namespace.
    const int descriptor = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
      failure = errno;
      break;
    }
    opened.push_back(descriptor);
  }
  // Every probe descriptor is closed before the verdict, so the check leaves the process's open
  // files as they were.
  for (const int descriptor : opened) {
    ::close(descriptor);
  }
  // A loop that opened all count descriptors leaves failure at 0, so it returns none. Any errno
  // other than the two descriptor limits also returns none.
  if (failure != EMFILE && failure != ENFILE) {
    return std::nullopt;
  }
  return "fewer than " + std::to_string(count) + " file descriptors are free: " + *ofErrno(failure, openFileLimit());
}

std::optional<uint64_t> openFileLimit() {
  struct rlimit limit {};
  // RLIM_INFINITY means there is no limit to report, so it returns none like a failed call.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace ResourceShortage
