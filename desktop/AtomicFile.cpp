/*
 * Replaces a file's contents in one step. The text goes into a new hidden file beside the target,
 * is flushed to disk, and is then renamed over the target, so readers see either the old file or
 * the whole new one. Any failure removes the temporary file and throws
 * std::filesystem::filesystem_error carrying the errno.
 */
#include "desktop/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace AtomicFile {

namespace {

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, int code) {
  throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

}  // namespace

void write(const std::string& target, const std::string& text, mode_t mode) {
  const fs::path path = target;
  static std::atomic<unsigned> counter{0};
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '.';
  // The process id and an atomic counter keep names apart across processes and calls; for example,
  // /a/b.json from pid 42 first gives /a/.b.json.42.0. O_EXCL fails rather than reuse an existing
  // name.
  name += std::to_string(counter++);
  const fs::path temporary = path.parent_path() / name;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    throwFileError("cannot write the file", temporary, errno);
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write that returns 0 is reported as EIO, so the loop cannot spin.
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      throwFileError("cannot write the file", temporary, code);
    }
    written += static_cast<size_t>(n);
  }
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) {
    const int code = synced != 0 ? synced : closed;
    ::unlink(temporary.c_str());
    throwFileError("cannot write the file", temporary, code);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    throwFileError("cannot replace the file", path, code);
  }
}

}  // namespace AtomicFile
