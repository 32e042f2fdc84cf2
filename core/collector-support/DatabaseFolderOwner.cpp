#include "core/collector-support/DatabaseFolderOwner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/storage/FilePlace.h"

namespace DatabaseFolderOwner {

namespace {

std::string ownerText(const struct stat& status) {
  return "another user (uid " + std::to_string(status.st_uid) + ")";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t index = 0; index < names.size(); ++index) {
    text += (index == 0 ? "" : index + 1 == names.size() ? " and " : ", ") + names[index];
  }
  return text;
}

// Who can replace the database below a folder of this status and ACL: none
// for the user's own and root's that others may not write. A link on the
// path (of another user than root) is its owner's to make lead elsewhere.
std::optional<std::string> whoCanReplace(const struct stat& status, const FolderAcl::Writers& aclWriters, uid_t user,
                                         gid_t group) {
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
  if (sticky) {
    return std::nullopt;
  }
  // Root's folder that a group other than root's and the user's may write,
  // or that its ACL lets other users or such groups write.
  std::vector<std::string> writers;
  const auto addGroup = [&writers, group](gid_t named) {
    const std::string name = "the members of group " + std::to_string(named);
    if (named != 0 && named != group && std::find(writers.begin(), writers.end(), name) == writers.end()) {
      writers.push_back(name);
    }
  };
  if ((status.st_mode & S_IWGRP) != 0) {
    addGroup(status.st_gid);
  }
  for (const uid_t named : aclWriters.users) {
    if (named != user && named != 0) {
      writers.push_back("user " + std::to_string(named));
    }
  }
  for (const gid_t named : aclWriters.groups) {
    addGroup(named);
  }
  if (writers.empty()) {
    return std::nullopt;
  }
  return "belongs to " + ownerText(status) + ", and " + listed(writers) + " can replace the database there";
}

}  // namespace

std::string folderOf(const std::string& databasePath) { return FilePlace::folderOf(databasePath); }

std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user, gid_t group,
                                const FolderAcl::Writers& aclWriters) {
  const std::optional<std::string> who = whoCanReplace(status, aclWriters, user, group);
  return who ? std::optional<std::string>(folder + " " + *who) : std::nullopt;
}

std::optional<std::string> pathNote(const std::string& folder, const std::string& realFolder,
                                    const std::vector<PathFolder>& path, uid_t user, gid_t group) {
  for (const auto& [name, status, aclWriters] : path) {
    const std::optional<std::string> who = whoCanReplace(status, aclWriters, user, group);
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
