#include "core/storage/OwnFileOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OwnFileOpen {

namespace {

// A file removed between the exclusive make and the open of what is there
// is made again, a few times at most (a dangling link stays missing).
constexpr int kTries = 3;

StoreError systemError(const std::string& path, int errorNumber) {
  return StoreError::fileSystem(path, errorNumber, std::strerror(errorNumber));
}

}  // namespace

Opened open(const std::string& path, int access, mode_t mode, Links links, const Refusal& refuse) {
  const int flags = access | O_CLOEXEC | O_NONBLOCK;
  const auto refuseAt = [&](bool following) {
    struct stat status {};
    if ((following ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) == 0) {
      if (auto refused = refuse(path, status)) {
        throw std::move(*refused);
      }
    }
  };
  for (int attempt = 1;; ++attempt) {
    Opened opened;
    opened.descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    opened.made = opened.descriptor >= 0;
    bool followed = false;
    if (!opened.made && errno == EEXIST) {
      opened.descriptor = ::open(path.c_str(), flags | O_NOFOLLOW);
      // A link is followed only when what refuses files lets the link
      // itself pass (another user's link is not).
      if (opened.descriptor < 0 && errno == ELOOP && links == Links::followed) {
        refuseAt(false);
        followed = true;
        opened.descriptor = ::open(path.c_str(), flags);
      }
    }
    if (opened.descriptor < 0) {
      const int failure = errno;
      // A link (O_NOFOLLOW's ELOOP), what cannot be opened for writing
      // without waiting (a named pipe without a reader, a socket), or a file
      // this process may not open, which may be another user's.
      if (failure == ELOOP || failure == ENXIO || failure == EACCES || failure == EPERM) {
        refuseAt(followed);
      }
      if (failure == ENOENT && attempt < kTries) {
        continue;
      }
      throw systemError(path, failure);
    }
    struct stat status {};
    if (::fstat(opened.descriptor, &status) != 0) {
      const int failure = errno;
      ::close(opened.descriptor);
      throw systemError(path, failure);
    }
    if (auto refused = opened.made ? std::nullopt : refuse(path, status)) {
      ::close(opened.descriptor);
      throw std::move(*refused);
    }
    if ((access & O_NONBLOCK) == 0) {
      if (const int current = ::fcntl(opened.descriptor, F_GETFL); current >= 0) {
        (void)::fcntl(opened.descriptor, F_SETFL, current & ~O_NONBLOCK);
      }
    }
    return opened;
  }
}

}  // namespace OwnFileOpen
