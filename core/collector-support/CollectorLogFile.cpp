#include "core/collector-support/CollectorLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/collector-support/CollectorLog.h"
#include "core/collector-support/PrivateFolders.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/OwnFileOpen.h"
#include "platform/DescriptorPath.h"
#include "platform/HomeFolder.h"

namespace CollectorLogFile {

namespace {

StoreError systemError(const std::string& path, int errorNumber) {
  return StoreError::fileSystem(path, errorNumber, std::strerror(errorNumber));
}

void closeKeepingErrno(int descriptor) {
  const int saved = errno;
  ::close(descriptor);
  errno = saved;
}

}  // namespace

std::optional<std::string> homeDirectory() { return platform::userHomeDirectory(); }

std::optional<std::string> expandedPath(const std::string& path, const std::optional<std::string>& home) {
  if (path.starts_with('/')) {
    return path;
  }
  if (!path.starts_with("~/") || !home || !home->starts_with('/')) {
    return std::nullopt;
  }
  std::string base = *home;
  if (base.ends_with('/')) {
    base.pop_back();
  }
  return base + "/" + path.substr(2);
}

StoreError notRegularFile(const std::string& path, mode_t mode) {
  const char* kind = S_ISFIFO(mode)                     ? " (a named pipe)"
                     : S_ISSOCK(mode)                   ? " (a socket)"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? " (a device)"
                                                        : "";
  return StoreError::fileSystem(path, EINVAL, std::string(notRegularFileText) + kind);
}

bool isNotRegularFile(const StoreError& error) {
  const auto* fileSystem = error.as<StoreError::FileSystem>();
  return fileSystem != nullptr && fileSystem->errorNumber == EINVAL && fileSystem->message.starts_with(notRegularFileText);
}

bool isRefused(const StoreError& error) { return isNotRegularFile(error) || DatabasePathCheck::isNotOwnFile(error); }

bool isNullDevice(const struct stat& status) {
  struct stat null {};
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         status.st_rdev == null.st_rdev;
}

std::optional<StoreError> redirectStandardError(const std::string& path) {
  if (!path.starts_with('/')) {
    return StoreError::invalidArgument("the log path must be absolute: " + path);
  }
  if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (auto failure = PrivateFolders::make(path.substr(0, slash))) {
      return failure;
    }
  }
  // Opened without blocking: opening a named pipe for writing would wait for
  // a reader for ever (and one without a reader fails at once with ENXIO, as
  // a socket does); what was opened is checked before anything is written.
  // The user's own link fails with the system's own text, as before;
  // another user's link or file is refused, also one this user may not
  // write.
  const auto refusal = [](const std::string& file, const struct stat& status) -> std::optional<StoreError> {
    if (isNullDevice(status)) {
      return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      return notRegularFile(file, status.st_mode);
    }
    return DatabasePathCheck::notOwnFile(file, status);
  };
  int descriptor = -1;
  try {
    descriptor = OwnFileOpen::open(path, O_WRONLY | O_APPEND, 0600, OwnFileOpen::Links::refused, refusal).descriptor;
  } catch (const StoreError& error) {
    return error;
  }
  if (descriptor == STDERR_FILENO) {
    // Standard error was closed and open() reused its number: it is already
    // in place, and must outlive an exec like any standard error.
    ::fcntl(descriptor, F_SETFD, 0);
    return std::nullopt;
  }
  if (::dup2(descriptor, STDERR_FILENO) < 0) {
    const int failure = errno;
    closeKeepingErrno(descriptor);
    return systemError(path, failure);
  }
  ::close(descriptor);
  return std::nullopt;
}

std::optional<Trim> trim(int descriptor, int64_t over, int64_t keeping) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= over) {
    return std::nullopt;
  }
  const int64_t size = info.st_size;
  const int64_t keep = std::clamp<int64_t>(keeping, 0, size);

  // The descriptor is usually write-only and appending: read the tail through
  // a descriptor of our own on the same file.
  std::vector<char> tail;
  if (const auto path = platform::pathOfDescriptor(descriptor)) {
    const int reader = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (reader >= 0) {
      std::vector<char> bytes(static_cast<size_t>(keep));
      if (::pread(reader, bytes.data(), bytes.size(), size - keep) == static_cast<ssize_t>(keep)) {
        // Start with a whole line: without any line feed nothing is kept.
        const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
        if (newline != bytes.end()) {
          tail.assign(newline + 1, bytes.end());
        }
      }
      ::close(reader);
    }
  }

  if (::ftruncate(descriptor, 0) != 0) {
    return std::nullopt;
  }
  ::lseek(descriptor, 0, SEEK_SET);
  const size_t written = CollectorLog::writeAll(descriptor, std::string_view(tail.data(), tail.size()));
  return Trim{size, static_cast<int64_t>(written)};
}

}  // namespace CollectorLogFile
