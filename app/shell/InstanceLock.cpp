#include "app/shell/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

// How often a lock taken on a file that was removed meanwhile is taken
// again on the file at the path; each removal needs a launch that made the
// file and ended, so a few are plenty.
constexpr int attempts = 8;

}  // namespace

std::string InstanceLock::pathBeside(const std::string& socketPath) {
  return std::filesystem::path(socketPath).replace_filename(lockFileName).string();
}

InstanceLock::InstanceLock(const std::string& path) : path_(path) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    made_ = true;
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0 && errno == EEXIST) {
      made_ = false;
      descriptor_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (descriptor_ < 0 && errno == ENOENT) {
        continue;  // removed since
      }
    }
    if (descriptor_ < 0) {
      return;
    }
    int result = 0;
    do {
      result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0 && holdsFileAtPath()) {
      state_ = State::taken;
      return;
    }
    const int error = errno;
    ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0) {
      state_ = error == EWOULDBLOCK ? State::heldByAnother : State::unavailable;
      return;
    }
  }
}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void InstanceLock::removeMadeFile() {
  if (state_ == State::taken && made_ && holdsFileAtPath()) {
    ::unlink(path_.c_str());
  }
}

bool InstanceLock::holdsFileAtPath() const {
  struct stat held {};
  struct stat atPath {};
  return ::fstat(descriptor_, &held) == 0 && ::lstat(path_.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
         held.st_ino == atPath.st_ino;
}
