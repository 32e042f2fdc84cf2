#include "core/collector-support/DatabaseFolderOwner.h"

#include <climits>
#include <cstdlib>

#include "core/storage/FilePlace.h"

namespace DatabaseFolderOwner {

namespace {

std::string ownerText(const struct stat& status) {
  return "another user (uid " + std::to_string(status.st_uid) + ")";
}

// Who can replace the database below a folder of this status: none for the
// user's own and root's that others may not write. A link on the path (of
// another user than root) is its owner's to make lead elsewhere.
std::optional<std::string> whoCanReplace(const struct stat& status, uid_t user, gid_t group) {
  if (status.st_uid == user) {
    return std::nullopt;
  }
  if (S_ISLNK(status.st_mode)) {
    return status.st_uid == 0 ? std::nullopt
                              : std::optional("a link of " + ownerText(status) + ", who can replace the database there");
  }
  const bool sticky = (status.st_mode & S_ISVTX) != 0;
  const bool openToAll = (status.st_mode & S_IWOTH) != 0 && !sticky;
  if (status.st_uid != 0 || openToAll) {
    return "belongs to " + ownerText(status) +
           (openToAll ? ", and anyone can replace the database there" : ", who can replace the database there");
  }
  const bool groupMayWrite = (status.st_mode & S_IWGRP) != 0 && !sticky;
  if (groupMayWrite && status.st_gid != 0 && status.st_gid != group) {
    return "belongs to " + ownerText(status) + ", and the members of group " + std::to_string(status.st_gid) +
           " can replace the database there";
  }
  return std::nullopt;
}

}  // namespace

std::string folderOf(const std::string& databasePath) { return FilePlace::folderOf(databasePath); }

std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user, gid_t group) {
  const std::optional<std::string> who = whoCanReplace(status, user, group);
  return who ? std::optional<std::string>(folder + " " + *who) : std::nullopt;
}

std::optional<std::string> pathNote(const std::string& folder, const std::string& realFolder,
                                    const std::vector<PathFolder>& path, uid_t user, gid_t group) {
  for (const auto& [name, status] : path) {
    const std::optional<std::string> who = whoCanReplace(status, user, group);
    if (!who) {
      continue;
    }
    const bool itself = name == folder || name == realFolder;
    if (S_ISLNK(status.st_mode)) {
      return itself ? folder + " is " + *who : folder + " is reached through " + name + ", " + *who;
    }
    return itself ? folder + " " + *who : folder + " lies in " + name + ", which " + *who;
  }
  return std::nullopt;
}

std::optional<std::string> noteFor(const std::string& databasePath, uid_t user, gid_t group) {
  const std::string folder = folderOf(databasePath);
  char real[PATH_MAX] = {};
  const std::string realFolder = ::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder;
  return pathNote(folder, realFolder, FilePlace::folders(folder, realFolder), user, group);
}

}  // namespace DatabaseFolderOwner
