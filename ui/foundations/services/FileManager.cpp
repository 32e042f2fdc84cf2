#include "ui/foundations/services/FileManager.h"

#include <QDir>
#include <QFile>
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

namespace {

[[noreturn]] void failWithErrno(const std::string& path, int error) {
  throw CollectorFileError(path + ": " + std::strerror(error));
}

// Qt moves an item on the home folder's file system to the home Trash, and
// tries name after name in its info folder until one can be made, which is
// for ever when that folder (or the Trash, or its files folder) is a file or
// cannot be written. What stands in the way, if anything.
std::optional<std::string> homeTrashInTheWay(const std::string& item, const QString& dataHome) {
  struct stat itemStatus {};
  struct stat homeStatus {};
  if (dataHome.isEmpty() || ::lstat(item.c_str(), &itemStatus) != 0 ||
      ::stat(QDir::homePath().toStdString().c_str(), &homeStatus) != 0 || itemStatus.st_dev != homeStatus.st_dev) {
    return std::nullopt;
  }
  const std::string trash = dataHome.toStdString() + "/Trash";
  for (const std::string& folder : {trash, trash + "/files", trash + "/info"}) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      continue;  // Qt makes what is missing, or says why it cannot.
    }
    if (!S_ISDIR(status.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
      return folder + " is not a folder that can be written";
    }
  }
  return std::nullopt;
}

}  // namespace

bool FileManager::exists(const std::string& path) const {
  struct stat status {};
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
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) {
      failWithErrno(path, ENOTDIR);
    }
    return;
  }
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    createDirectories(path.substr(0, slash), mode);
  }
  if (::mkdir(path.c_str(), mode) != 0) {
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
    descriptor = OwnFileOpen::open(path, O_WRONLY, mode, OwnFileOpen::Links::refused, refusal).descriptor;
  } catch (const StoreError& error) {
    throw CollectorFileError(error.description());
  }
  int error = 0;
  if (::ftruncate(descriptor, 0) != 0 || ::fchmod(descriptor, mode) != 0) {
    error = errno;
  }
  errno = 0;
  if (error == 0 && CollectorLog::writeAll(descriptor, contents) != contents.size()) {
    error = errno != 0 ? errno : EIO;
  }
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    failWithErrno(path, error);
  }
}

void FileManager::trashItem(const std::string& path) {
  // Qt gives up on the home Trash when the data folder above it is missing,
  // as in a fresh home, and then picks a Trash at the top of the volume.
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!dataHome.isEmpty()) {
    try {
      createDirectories(dataHome.toStdString(), 0700);
    } catch (const CollectorFileError&) {
      // Qt reports the failure below.
    }
  }
  if (const auto inTheWay = homeTrashInTheWay(path, dataHome)) {
    throw CollectorFileError("Could not move " + path + " to the Trash: " + *inTheWay + ".");
  }
  QFile file(QString::fromStdString(path));
  if (!file.moveToTrash()) {
    const std::string reason = file.errorString().toStdString();
    throw CollectorFileError("Could not move " + path + " to the Trash" + (reason.empty() ? "" : ": " + reason) +
                             ".");
  }
}

FileManager& FileManager::standard() {
  static FileManager manager;
  return manager;
}
