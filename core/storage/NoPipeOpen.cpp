/*
 * Wraps the open system call of SQLite's unix VFS. install saves the original and swaps in
 * openWithoutWaiting, which adds O_NONBLOCK, fails named pipes with EINVAL and restores blocking
 * mode afterwards.
 */
#include "core/storage/NoPipeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <sqlite3.h>

namespace NoPipeOpen {

namespace {

// SQLite's own "open", called with the flags it chose.
using OpenCall = int (*)(const char*, int, int);
OpenCall sqliteOpen = nullptr;

int openWithoutWaiting(const char* path, int flags, int mode) {
  const int descriptor = sqliteOpen(path, flags | O_NONBLOCK, mode);
  if (descriptor < 0) {
    return descriptor;
  }
  struct stat status {};
  // A failed fstat does not reject the file; only a confirmed FIFO is closed and failed.
  if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK is cleared again only when SQLite did not ask for it, so later reads and writes
  // block as before.
  if ((flags & O_NONBLOCK) == 0) {
    const int current = ::fcntl(descriptor, F_GETFL);
    if (current >= 0) {
      (void)::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK);
    }
  }
  return descriptor;
}

}  // namespace

void install() {
  sqlite3_vfs* unix = sqlite3_vfs_find("unix");
  // Once the original is saved, later calls return early; wrapping again would save the wrapper
  // itself, which would then call itself.
  if (unix == nullptr || unix->iVersion < 3 || unix->xGetSystemCall == nullptr || sqliteOpen != nullptr) {
    return;
  }
  sqliteOpen = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
  if (sqliteOpen != nullptr) {
    unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openWithoutWaiting));
  }
}

}  // namespace NoPipeOpen
