#include "platform/FileHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// Opens a path for reading without blocking: a FIFO opens at once instead of
// waiting for a writer, and the type is told from the open descriptor, so
// nothing swapped in between a look and the open is read.
int openWithoutBlocking(const std::string& path, bool followLinks) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
}

}  // namespace

std::optional<FileHeader> readFileHeader(const std::string& path, bool wantContents, size_t maxBytes) {
  return readFileHeader(path, [wantContents](uint32_t) { return wantContents; }, maxBytes);
}

std::optional<FileHeader> readFileHeader(const std::string& path,
                                         const std::function<bool(uint32_t owner)>& wantContents, size_t maxBytes) {
  const Descriptor file(openWithoutBlocking(path, false));
  if (file.get() < 0) {
    return std::nullopt;
  }
  struct statx status {};
  constexpr unsigned wanted = STATX_TYPE | STATX_UID | STATX_MTIME | STATX_BTIME;
  if (::statx(file.get(), "", AT_EMPTY_PATH, wanted, &status) != 0 || !(status.stx_mask & STATX_TYPE) ||
      !(status.stx_mask & STATX_UID) || !S_ISREG(status.stx_mode)) {
    return std::nullopt;
  }
  FileHeader header;
  const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0 && status.stx_btime.tv_sec >= 1;
  header.fileTime = hasBirth ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
  header.owner = status.stx_uid;
  if (!wantContents(header.owner)) {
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

SmallFile readSmallRegularFile(const std::string& path, size_t maxBytes) {
  SmallFile result;
  const Descriptor file(openWithoutBlocking(path, true));
  if (file.get() < 0) {
    // A FIFO opens without blocking; a device may refuse to (ENXIO): both
    // are not files to read.
    if (errno == ENXIO) {
      result.outcome = SmallFile::Outcome::notRegular;
    }
    return result;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.outcome = SmallFile::Outcome::notRegular;
    return result;
  }
  if (static_cast<uint64_t>(status.st_size) > maxBytes) {
    result.outcome = SmallFile::Outcome::tooLarge;
    return result;
  }
  // Up to one byte more than the limit, which tells a file that grew since.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size) + 1);
  char chunk[16384];
  while (bytes.size() <= maxBytes) {
    const size_t wanted = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
    const ssize_t got = ::pread(file.get(), chunk, wanted, static_cast<off_t>(bytes.size()));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return result;
    }
    if (got == 0) {
      break;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
  if (bytes.size() > maxBytes) {
    result.outcome = SmallFile::Outcome::tooLarge;
    return result;
  }
  result.outcome = SmallFile::Outcome::read;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace platform
