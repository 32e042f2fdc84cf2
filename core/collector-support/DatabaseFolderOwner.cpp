#include "core/collector-support/DatabaseFolderOwner.h"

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

// Who can replace the database below a folder of this status and ACL: its
// owner where that is another user than root; anyone, or the others that
// FilePlace::otherWriters finds, unless the sticky bit keeps their hands off
// the user's files; none where no one else can. A link on the path (of
// another user than root) is its owner's to make lead elsewhere.
std::optional<std::string> whoCanReplace(const struct stat& status, const std::optional<FolderAcl::Writers>& acl,
                                         uid_t user, gid_t group) {
  if (S_ISLNK(status.st_mode)) {
    return status.st_uid == 0 || status.st_uid == user
               ? std::nullopt
               : std::optional("a link of " + ownerText(status) + ", who can replace the database there");
  }
  const std::string whose = status.st_uid == user ? "is the user's own" : "belongs to " + ownerText(status);
  const bool sticky = (status.st_mode & S_ISVTX) != 0;
  const FilePlace::OtherWriters others =
      sticky ? FilePlace::OtherWriters{} : FilePlace::otherWriters(status, acl, user, group);
  if (others.anyone) {
    return whose + ", and anyone can replace the database there";
  }
  if (status.st_uid != user && status.st_uid != 0) {
    return whose + ", who can replace the database there";
  }
  const auto members = [](gid_t named) { return "the members of group " + std::to_string(named); };
  std::vector<std::string> writers;
  if (others.owningGroup) {
    writers.push_back(members(*others.owningGroup));
  }
  for (const uid_t named : others.users) {
    writers.push_back("user " + std::to_string(named));
  }
  for (const gid_t named : others.groups) {
    writers.push_back(members(named));
  }
  if (writers.empty()) {
    return std::nullopt;
  }
  return whose + ", and " + listed(writers) + " can replace the database there";
}

}  // namespace

std::string folderOf(const std::string& databasePath) { return FilePlace::folderOf(databasePath); }

std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user, gid_t group,
                                const std::optional<FolderAcl::Writers>& acl) {
  const std::optional<std::string> who = whoCanReplace(status, acl, user, group);
  return who ? std::optional<std::string>(folder + " " + *who) : std::nullopt;
}

std::optional<std::string> pathNote(const std::string& folder, const std::string& realFolder,
                                    const std::vector<PathFolder>& path, uid_t user, gid_t group) {
  for (const auto& [name, status, acl] : path) {
    const std::optional<std::string> who = whoCanReplace(status, acl, user, group);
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
