#include "core/storage/DatabasePathCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/storage/Connection.h"
#include "core/storage/FilePlace.h"

namespace DatabasePathCheck {

namespace {

// What a file that is not a regular one is, in a few words.
const char* kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a named pipe";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "an unknown kind of file";
  }
}

// What the file type is instead of a database file, or none for a regular file.
std::optional<std::string> notAFile(mode_t mode) {
  if (S_ISREG(mode)) {
    return std::nullopt;
  }
  return std::string("is ") + kindOf(mode) + ", not a database file";
}

// The first folder on the way to `path` that this process may not enter
// (search permission), or the path's own folder when none is found.
std::string closedFolder(const std::string& path) {
  const size_t last = path.find_last_of('/');
  const std::string folder = last == std::string::npos ? "." : last == 0 ? "/" : path.substr(0, last);
  for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::faccessat(AT_FDCWD, prefix.c_str(), X_OK, AT_EACCESS) != 0) {
      return prefix;
    }
  }
  return folder;
}

// "belongs to another user (uid 65534)", or for a link "is a symbolic link
// of another user (uid 65534)".
std::string ownerSaid(std::string_view what, const struct stat& status) {
  return std::string(what) + " (uid " + std::to_string(status.st_uid) + ")";
}
std::string ownerSaid(const struct stat& status) {
  return ownerSaid(S_ISLNK(status.st_mode) ? notOwnLinkText : notOwnFileText, status);
}

}  // namespace

std::optional<StoreError> problem(const std::string& path, Use use) {
  if (auto found = tooLong(path)) {
    return found;
  }
  // Another user's link is not followed to write, wherever it leads (as the
  // kernel's protected_symlinks has it in folders open to all).
  if (struct stat link {}; use == Use::writing && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (auto found = notOwnFile(path, link)) {
      return found;
    }
  }
  // Another user's link or file where others could have put it is not read
  // as the user's, also where the user may not read it.
  if (struct stat link {}; use == Use::reading && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (auto found = notOwnDatabase(path, link, path)) {
      return found;
    }
  }
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (exists && use == Use::reading) {
    if (auto found = notOwnDatabase(path, status, path)) {
      return found;
    }
  }
  if (!exists && errno == EACCES) {
    return StoreError::fileSystem(path, EACCES,
                                  std::string("cannot be reached: ") + std::strerror(EACCES) + " on the folder " +
                                      closedFolder(path));
  }
  if (const std::optional<std::string> what = exists ? notAFile(status.st_mode) : std::nullopt) {
    return StoreError::fileSystem(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL, *what);
  }
  // The rollback journal, the write-ahead log and its index are read with
  // the file, from beside the file a link leads to; they are looked at for
  // a file still to be made too, which would be made beside them.
  const std::string companionBase = resolved(path);
  std::vector<std::string> files{path};
  for (const std::string_view suffix : companionSuffixes) {
    const std::string& companion = files.emplace_back(companionBase + std::string(suffix));
    struct stat companionStatus {};
    if (::lstat(companion.c_str(), &companionStatus) == 0) {
      if (auto found = notKeptBeside(companion, companionStatus, use, companionLinkText, companionKindText)) {
        return found;
      }
      if (S_ISREG(companionStatus.st_mode)) {
        if (auto found = companionOwner(companion, companionStatus, exists ? &status : nullptr, use)) {
          return found;
        }
      }
    }
  }
  if (!exists) {
    return std::nullopt;
  }
  // Another user's file is refused as such, also where this user may not
  // read or write it.
  if (use == Use::writing) {
    if (auto found = notOwnFile(path, status)) {
      return found;
    }
  }
  for (const std::string& file : files) {
    if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0 && errno != ENOENT) {
      const int error = errno;
      return StoreError::fileSystem(file, error, std::string("cannot be read: ") + std::strerror(error));
    }
  }
  if (use == Use::writing && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    return StoreError::fileSystem(path, error, std::string("cannot be written: ") + std::strerror(error));
  }
  return std::nullopt;
}

std::optional<StoreError> notKeptBeside(const std::string& path, const struct stat& status, Use use,
                                        std::string_view whyNotALink, std::string_view whyNotOther) {
  switch (status.st_mode & S_IFMT) {
    case S_IFREG:
      return use == Use::writing ? notOwnFile(path, status) : std::nullopt;
    case S_IFLNK:
      if (auto theirs = use == Use::writing ? notOwnFile(path, status) : std::nullopt) {
        return theirs;
      }
      return StoreError::fileSystem(path, ELOOP,
                                    (status.st_uid == ::geteuid() ? std::string("is a symbolic link")
                                                                  : ownerSaid(notOwnLinkText, status)) +
                                        "; " + std::string(whyNotALink));
    default:
      return StoreError::fileSystem(path, EINVAL,
                                    std::string("is not a regular file (") + kindOf(status.st_mode) + "); " +
                                        std::string(whyNotOther));
  }
}

std::optional<StoreError> notOwnFile(const std::string& path, const struct stat& status) {
  if (status.st_uid == ::geteuid()) {
    return std::nullopt;
  }
  return StoreError::fileSystem(path, EPERM, ownerSaid(status) + "; Quillmere writes only the files of the user it runs as");
}

bool isNotOwnFile(const StoreError& error) {
  const auto* fileSystem = error.as<StoreError::FileSystem>();
  return fileSystem != nullptr && fileSystem->errorNumber == EPERM &&
         (fileSystem->message.starts_with(notOwnFileText) || fileSystem->message.starts_with(notOwnLinkText));
}

std::optional<StoreError> notOwnToRead(const std::string& path, const struct stat& status,
                                       std::optional<uid_t> readFor, std::string_view consequence) {
  if (!notOwnFile(path, status) || (readFor && ::geteuid() == 0 && status.st_uid == *readFor)) {
    return std::nullopt;
  }
  return StoreError::fileSystem(path, EPERM, ownerSaid(notOwnFileText, status) + "; " + std::string(consequence));
}

std::optional<StoreError> notOwnDatabase(const std::string& path, const struct stat& status,
                                         const std::string& namedPath) {
  if (!notOwnFile(path, status)) {
    return std::nullopt;
  }
  const std::optional<std::string> open = FilePlace::openFolder(namedPath, status.st_uid, ::geteuid(), ::getegid());
  if (!open) {
    return std::nullopt;
  }
  return StoreError::fileSystem(path, EPERM,
                                ownerSaid(status) + ", and others may put files in " + *open + "; " +
                                    std::string(notOwnDatabaseText));
}

std::optional<StoreError> companionOwner(const std::string& companion, const struct stat& status,
                                         const struct stat* database, Use use) {
  if (use == Use::writing) {
    return notOwnFile(companion, status);
  }
  // A reader writes companions too (the log's index; the log or the
  // journal into the file when it ends or rolls back): one it reads must be
  // its user's or the database owner's, whose collector made it.
  if (database != nullptr && status.st_uid == database->st_uid) {
    return std::nullopt;
  }
  return notOwnToRead(companion, status, std::nullopt, companionReadText);
}

std::optional<StoreError> tooLong(const std::string& path) {
  Connection::configureSQLite();
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr || vfs->xFullPathname == nullptr || vfs->mxPathname <= 0) {
    return std::nullopt;
  }
  // SQLite makes the path whole in a buffer of this size, then wants room
  // for the longest name beside it, the "-journal".
  const auto limit = static_cast<size_t>(vfs->mxPathname);
  const size_t longestSuffix = std::string_view("-journal").size();
  std::string full(limit + 1, '\0');
  size_t length = 0;
  if ((vfs->xFullPathname(vfs, path.c_str(), static_cast<int>(full.size()), full.data()) & 0xFF) == SQLITE_OK) {
    length = std::strlen(full.c_str());
  } else {
    // It could not: too long where the whole path is (the links of its
    // folder resolved), another failure otherwise.
    const std::string folder = FilePlace::folderOf(path);
    const size_t slash = path.rfind('/');
    std::string whole = resolved(folder) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (std::error_code error; !whole.starts_with('/')) {
      const std::filesystem::path absolute = std::filesystem::absolute(path, error);
      whole = error ? whole : absolute.lexically_normal().string();
    }
    length = whole.size();
  }
  if (length + longestSuffix <= limit) {
    return std::nullopt;
  }
  return StoreError::fileSystem(path, ENAMETOOLONG,
                                "its full path is " + std::to_string(length) + " bytes long, more than the " +
                                    std::to_string(limit - longestSuffix) + " bytes the database library accepts");
}

StoreError notTheOpenedFile(const std::string& path, Use use) {
  const auto ownerRule = [&path, use](const struct stat& status) {
    return use == Use::writing ? notOwnFile(path, status) : notOwnDatabase(path, status, path);
  };
  struct stat found {};
  bool there = ::lstat(path.c_str(), &found) == 0;
  if (there && S_ISLNK(found.st_mode)) {
    if (auto theirs = ownerRule(found)) {
      return std::move(*theirs);
    }
    there = ::stat(path.c_str(), &found) == 0;
  }
  if (!there) {
    return StoreError::fileSystem(path, 0, std::string(movedAwayText));
  }
  if (auto theirs = ownerRule(found)) {
    return std::move(*theirs);
  }
  return StoreError::fileSystem(path, 0, std::string(replacedText));
}

std::string resolved(const std::string& path) {
  std::string result = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    result = real;
    std::free(real);
  }
  return result;
}

void require(const std::string& path, Use use) {
  if (auto found = problem(path, use)) {
    throw std::move(*found);
  }
}

void makeIfMissing(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    ::close(descriptor);
    return;
  }
  const int error = errno;
  if (error != EEXIST) {
    throw StoreError::fileSystem(path, error, std::strerror(error));
  }
  require(path, Use::writing);
}

}  // namespace DatabasePathCheck
