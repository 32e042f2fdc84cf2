#include "core/storage/FilePlace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace FilePlace {

namespace {

// "/", "/a", "/a/b" for the absolute "/a/b".
std::vector<std::string> prefixes(const std::string& folder) {
  std::vector<std::string> paths = {"/"};
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (prefix.size() > 1 && paths.back() != prefix) {
      paths.push_back(prefix);
    }
    if (slash == std::string::npos) {
      break;
    }
  }
  return paths;
}

std::string realPathOf(const std::string& path) {
  char real[PATH_MAX] = {};
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// Whether someone other than `user`, `owner` and root may make a file in
// (or, for a folder above, rename a folder out of) this folder. Its ACL's
// named users and groups belong with its own group, under the same mask
// (the group bits of its mode): each counts as that group does, a user
// other than `user` and root, whoever owns the file, as a group other than
// root's and `group`.
bool othersMayWrite(const PathFolder& folder, bool holdsFile, uid_t user, uid_t owner, gid_t group) {
  const struct stat& status = folder.status;
  const bool trusted = status.st_uid == user || status.st_uid == owner || status.st_uid == 0;
  if (S_ISLNK(status.st_mode)) {
    return !trusted;
  }
  if (!trusted) {
    return true;
  }
  const bool sticky = (status.st_mode & S_ISVTX) != 0 && !holdsFile;
  if (sticky) {
    return false;
  }
  const auto otherGroup = [group](gid_t named) { return named != 0 && named != group; };
  const auto otherUser = [user](uid_t named) { return named != 0 && named != user; };
  const FolderAcl::Writers& acl = folder.aclWriters;
  const bool groupsMayWrite = ((status.st_mode & S_IWGRP) != 0 && otherGroup(status.st_gid)) ||
                              std::any_of(acl.users.begin(), acl.users.end(), otherUser) ||
                              std::any_of(acl.groups.begin(), acl.groups.end(), otherGroup);
  return (status.st_mode & S_IWOTH) != 0 || (groupsMayWrite && status.st_uid != user);
}

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<PathFolder> folders(const std::string& folder, const std::string& realFolder) {
  std::vector<PathFolder> path;
  const auto add = [&path](const std::string& name, bool followed) {
    struct stat status {};
    const bool seen =
        std::any_of(path.begin(), path.end(), [&name](const PathFolder& known) { return known.name == name; });
    if (!seen && (followed ? ::stat(name.c_str(), &status) : ::lstat(name.c_str(), &status)) == 0 &&
        (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
      path.push_back({name, status, S_ISDIR(status.st_mode) ? FolderAcl::of(name, followed) : FolderAcl::Writers{}});
    }
  };
  for (const auto& [walked, followed] : {std::pair{folder, false}, std::pair{realFolder, true}}) {
    if (walked.starts_with('/')) {
      for (const std::string& prefix : prefixes(walked)) {
        add(prefix, followed);
      }
    }
  }
  return path;
}

std::optional<std::string> openFolder(const std::string& path, uid_t owner, uid_t user, gid_t group) {
  const std::string folder = folderOf(path);
  const std::string realFolder = realPathOf(folder);
  // Where the file itself is, when a link at the path leads elsewhere.
  const std::string fileFolder = folderOf(realPathOf(path));
  std::vector<PathFolder> walked = folders(folder, realFolder);
  for (PathFolder& more : folders(fileFolder, fileFolder)) {
    if (std::none_of(walked.begin(), walked.end(), [&more](const PathFolder& known) { return known.name == more.name; })) {
      walked.push_back(std::move(more));
    }
  }
  for (const PathFolder& walkedFolder : walked) {
    const std::string& name = walkedFolder.name;
    const bool holdsFile = name == folder || name == realFolder || name == fileFolder;
    if (othersMayWrite(walkedFolder, holdsFile, user, owner, group)) {
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace FilePlace
