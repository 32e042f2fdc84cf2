#include "app/shell/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

std::string InstanceLock::pathBeside(const std::string& socketPath) {
  return std::filesystem::path(socketPath).replace_filename(lockFileName).string();
}

InstanceLock::InstanceLock(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor_ < 0) {
    return;
  }
  int result = 0;
  do {
    result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::taken;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::heldByAnother : State::unavailable;
  ::close(descriptor_);
  descriptor_ = -1;
}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}
