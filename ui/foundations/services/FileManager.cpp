/*
 * Implements FileManager's file operations with POSIX calls. Each failure is turned into a
 * CollectorFileError built from the path and the system's error text. `writeFile` goes through
 * OwnFileOpen so that links and other users' files are refused. `trashItem` first makes sure the
 * data folder exists, then hands the move to Trash.
 */
#include "ui/foundations/services/FileManager.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/collector-support/CollectorLog.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/OwnFileOpen.h"
#include "desktop/CollectorFileError.h"
#include "ui/foundations/services/Trash.h"

namespace {

[[noreturn]] void failWithErrno(const std::string& path, int error) {
  throw CollectorFileError(path + ": " + std::strerror(error));
}

}  // namespace

bool FileManager::exists(const std::string& path) const {
  struct stat status {};
  // `lstat` does not follow the last link, so a dangling link still counts as existing.
  return ::lstat(path.c_str(), &status) == 0;
}

std::optional<struct stat> FileManager::status(const std::string& path) const {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

void FileManager::moveItem(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    failWithErrno(from, errno);
  }
}

void FileManager::removeItem(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    failWithErrno(path, errno);
  }
}

void FileManager::createDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) {
    return;
  }
  struct stat status {};
  // Something already there ends the walk. A folder is accepted with its mode left as it is;
  // anything else fails with ENOTDIR.
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) {
      failWithErrno(path, ENOTDIR);
    }
    return;
  }
  const size_t slash = path.find_last_of('/');
  // Parents are made first, one level at a time. For "/a/b", "/a" is made, then "/a/b". A slash at
  // index 0 stops the recursion before reaching an empty path.
  if (slash != std::string::npos && slash > 0) {
    createDirectories(path.substr(0, slash), mode);
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Another process may make the folder between the `stat` and the `mkdir`, so EEXIST on a
    // folder counts as success.
    if (errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return;
    }
    failWithErrno(path, errno);
  }
  // The umask may have taken bits away.
  ::chmod(path.c_str(), mode);
}

void FileManager::writeFile(const std::string& path, const std::string& contents, mode_t mode) {
  // Made exclusively when missing; one already there must be a regular file
  // of this user before it is emptied.
  const auto refusal = [](const std::string& file, const struct stat& status) {
    return DatabasePathCheck::notKeptBeside(file, status, DatabasePathCheck::Use::writing,
                                            "nothing is written through a link", "nothing is written to it");
  };
  int descriptor = -1;
  try {
    // The refusal callback rejects an existing path that is not this user's regular file. A
    // StoreError from the open is rethrown as a CollectorFileError so that callers catch one type.
    descriptor = OwnFileOpen::open(path, O_WRONLY, mode, OwnFileOpen::Links::refused, refusal).descriptor;
  } catch (const StoreError& error) {
    throw CollectorFileError(error.description());
  }
  int error = 0;
  // If `ftruncate` fails, `fchmod` is skipped; nothing is written after a failure.
  if (::ftruncate(descriptor, 0) != 0 || ::fchmod(descriptor, mode) != 0) {
    error = errno;
  }
  // Clearing `errno` lets a short write that set no error be reported as EIO.
  errno = 0;
  if (error == 0 && CollectorLog::writeAll(descriptor, contents) != contents.size()) {
    error = errno != 0 ? errno : EIO;
  }
  // The descriptor is always closed. The first error recorded is the one reported.
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    failWithErrno(path, error);
  }
}

bool FileManager::trashItem(const std::string& path, const Trash::Check& check,
                            const std::optional<Trash::Folder>& chosenIn) {
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty()) {
    throw Trash::Refusal(path, "there is no data folder for the Trash");
  }
  // A fresh home has no data folder yet: it is made as the Trash's place.
  try {
    // Failing to make the folder becomes a Trash::Refusal naming the original path.
    createDirectories(dataHome.toStdString(), 0700);
  } catch (const CollectorFileError& error) {
    throw Trash::Refusal(path, error.description());
  }
  return Trash::move(path, {QDir::homePath().toStdString(), dataHome.toStdString()}, check, chosenIn);
}

// The manager is built on the first call and shared after that.
FileManager& FileManager::standard() {
  static FileManager manager;
  return manager;
}
