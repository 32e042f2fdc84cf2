#include "platform/FileHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<FileHeader> readFileHeader(const std::string& path, bool wantContents, size_t maxBytes) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    return std::nullopt;
  }
  struct statx status {};
  if (::statx(file.get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MTIME | STATX_BTIME, &status) != 0 ||
      !(status.stx_mask & STATX_TYPE) || !S_ISREG(status.stx_mode)) {
    return std::nullopt;
  }
  FileHeader header;
  const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0 && status.stx_btime.tv_sec >= 1;
  header.fileTime = hasBirth ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
  if (!wantContents) {
    return header;
  }
  header.bytes.resize(maxBytes);
  const ssize_t read = ::pread(file.get(), header.bytes.data(), maxBytes, 0);
  if (read < 0) {
    return std::nullopt;
  }
  header.bytes.resize(static_cast<size_t>(read));
  return header;
}

}  // namespace platform
