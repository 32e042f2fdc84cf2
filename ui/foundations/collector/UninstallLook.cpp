/*
 * Examines the items of the uninstall's folders through one descriptor held per folder. opened
 * caches a descriptor for each folder path on its first use and records that folder's device and
 * inode; status and entries then work relative to that descriptor rather than by path. identity
 * runs the database checks, which open the file by its path, and then confirms that the folder and
 * the file at that path are still the ones first seen. The destructor closes every descriptor, so
 * one look serves a whole plan.
 */
#include "ui/foundations/collector/UninstallLook.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "desktop/PathText.h"
#include "ui/foundations/collector/QuillmereDatabases.h"

namespace {

// A bare name such as "q.sqlite" has an empty folder. Using "." instead gives the same key that
// UninstallPlan::folderOf builds, so folders_ entries are found by it.
std::string folderOf(const std::string& path) {
  const std::string folder = PathText::folder(path);
  return folder.empty() ? "." : folder;
}

// Everything after the last slash. With no slash, find_last_of gives npos and npos + 1 wraps to 0,
// so the whole path is the name.
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Device and inode together name one filesystem item; a matching name alone could be a different
// file renamed into place.
bool sameItem(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

// Failed opens are remembered as -1, so only real descriptors are closed.
UninstallLook::~UninstallLook() {
  for (const auto& [folder, descriptor] : descriptors_) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
}

int UninstallLook::opened(const std::string& folder) {
  // A folder is opened at most once, a failure included, so every later question about it is
  // answered in that same folder even if its path now leads elsewhere.
  if (const auto known = descriptors_.find(folder); known != descriptors_.end()) {
    return known->second;
  }
  // O_PATH needs no read permission on the folder but cannot list it, which is why entries opens
  // "." again through it.
  int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  // A descriptor whose fstat fails is dropped, so folders_ only ever holds a device and inode that
  // were actually read.
  if (descriptor >= 0 && ::fstat(descriptor, &status) != 0) {
    ::close(descriptor);
    descriptor = -1;
  }
  if (descriptor >= 0) {
    folders_.push_back({folder, {status.st_dev, status.st_ino}});
  }
  descriptors_[folder] = descriptor;
  return descriptor;
}

std::optional<struct stat> UninstallLook::status(const std::string& path) {
  const int folder = opened(folderOf(path));
  struct stat status {};
  // The name is looked up inside the held folder. With AT_SYMLINK_NOFOLLOW a link there is
  // reported as the link itself.
  if (folder < 0 || ::fstatat(folder, nameOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return status;
}

std::optional<std::vector<FolderListing::Entry>> UninstallLook::entries(const std::string& folder) {
  const int opening = opened(folder);
  // Opening "." relative to the held descriptor gives a readable descriptor of that very folder,
  // not of whatever its path leads to now.
  const int listing = opening < 0 ? -1 : ::openat(opening, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return std::nullopt;
  }
  return FolderListing::entries(listing);
}

UninstallLook::Identity UninstallLook::collectorDatabase(const std::string& path) { return identity(path, true); }

UninstallLook::Identity UninstallLook::userStateDatabase(const std::string& path) { return identity(path, false); }

UninstallLook::Identity UninstallLook::identity(const std::string& path, bool collector) {
  const std::optional<struct stat> before = status(path);
  // With nothing at the path there is nothing to keep as another's, so it counts as ours.
  if (!before) {
    return Identity::ours;
  }
  // The checks open the database by its path, as the readers do: they tell
  // of the file looked at here only while its folder is still this one and
  // the file in it still the same, before and after.
  const bool ours = collector ? QuillmereDatabases::isCollectorDatabase(path)
                              : QuillmereDatabases::isUserStateDatabase(path);
  const std::string folder = folderOf(path);
  const auto looked = std::find_if(folders_.begin(), folders_.end(),
                                   [&folder](const UninstallPlan::LookedFolder& seen) { return seen.path == folder; });
  struct stat folderNow {};
  struct stat atPath {};
  const std::optional<struct stat> after = status(path);
  // All must agree: the folder found by path has the device and inode first recorded, and the file
  // is the same item both through the held folder and by its path, as before the checks. If the
  // folder was renamed away and another moved in, stat sees a different inode and the answer is
  // unsettled.
  const bool stood = looked != folders_.end() && ::stat(folder.c_str(), &folderNow) == 0 &&
                     Trash::Folder{folderNow.st_dev, folderNow.st_ino} == looked->folder &&
                     ::lstat(path.c_str(), &atPath) == 0 && after && sameItem(*after, *before) &&
                     sameItem(atPath, *before);
  if (!stood) {
    return Identity::unsettled;
  }
  return ours ? Identity::ours : Identity::notOurs;
}
