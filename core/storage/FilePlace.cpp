/*
 * Finds the first folder on the way to a file where someone other than the user, the file's owner
 * and root could have put a file at that path. openFolder takes the path's folder as written,
 * where it resolves to, and the folder of the resolved file itself. folders walks each absolute
 * one from "/" down through its prefixes, with lstat or stat status and, for directories, the ACL
 * writers from FolderAcl. othersMayWrite then judges each entry in walk order through
 * otherWriters. The walks are merged by name, so a folder seen earlier is not examined again.
 */
#include "core/storage/FilePlace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace FilePlace {

namespace {

// "/", "/a", "/a/b" for the absolute "/a/b".
std::vector<std::string> prefixes(const std::string& folder) {
  // The root is added up front because the cuts start after the first character; for "/a/b", slash
  // 2 gives "/a", then npos gives the whole "/a/b".
  std::vector<std::string> paths = {"/"};
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    // Only prefixes longer than the root are added, and never one equal to the last added.
    if (prefix.size() > 1 && paths.back() != prefix) {
      paths.push_back(prefix);
    }
    // The npos cut is used before the loop ends, so the full path itself is added as the last
    // prefix.
    if (slash == std::string::npos) {
      break;
    }
  }
  return paths;
}

std::string realPathOf(const std::string& path) {
  char real[PATH_MAX] = {};
  // Falls back to the path as given when it cannot be resolved (a missing file or a loop of links,
  // for example), so callers always get a name to compare.
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// Whether someone other than `user`, `owner` and root may make a file in
// (or, for a folder above, rename a folder out of) this folder.
bool othersMayWrite(const PathFolder& folder, bool holdsFile, uid_t user, uid_t owner, gid_t group) {
  const struct stat& status = folder.status;
  // The folder counts as the caller's own when the user, the file's owner or root owns it.
  const bool trusted = status.st_uid == user || status.st_uid == owner || status.st_uid == 0;
  // A link comes from the unfollowed walk and has no permission bits worth checking: only its
  // owner matters, since that owner can make it lead elsewhere.
  if (S_ISLNK(status.st_mode)) {
    return !trusted;
  }
  if (!trusted) {
    return true;
  }
  // The sticky bit exempts only a folder above the file; in the file's own folder others could
  // still make the name first.
  const bool sticky = (status.st_mode & S_ISVTX) != 0 && !holdsFile;
  return !sticky && !otherWriters(status, folder.acl, user, group).empty();
}

}  // namespace

OtherWriters otherWriters(const struct stat& status, const std::optional<FolderAcl::Writers>& acl, uid_t user,
                          gid_t group) {
  // A class adds names only with both write and search; for example mode 0773 counts anyone, 0772
  // does not.
  const auto both = [&status](mode_t write, mode_t search) {
    return (status.st_mode & (write | search)) == (write | search);
  };
  OtherWriters others;
  others.anyone = both(S_IWOTH, S_IXOTH);
  // Root's group and the user's own group are not counted as others.
  const auto otherGroup = [group](gid_t named) { return named != 0 && named != group; };
  // With an ACL, the group bits of the mode are its mask, not the owning
  // group's permission.
  if (otherGroup(status.st_gid) && (acl ? acl->owningGroup : both(S_IWGRP, S_IXGRP))) {
    others.owningGroup = status.st_gid;
  }
  if (!acl) {
    return others;
  }
  // Keeps each id once, in first-seen order.
  const auto add = [](auto& ids, auto id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(id);
    }
  };
  for (const uid_t named : acl->users) {
    // Root and the user are not others; a named file owner still is.
    if (named != 0 && named != user) {
      add(others.users, named);
    }
  }
  for (const gid_t named : acl->groups) {
    // A named entry for the owning group already reported is not listed again.
    if (otherGroup(named) && named != others.owningGroup) {
      add(others.groups, named);
    }
  }
  return others;
}

std::string folderOf(const std::string& path) {
  // For example "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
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
    // A name already walked keeps its first entry, so on shared prefixes the written path's
    // unfollowed status wins over the resolved walk's.
    const bool seen =
        std::any_of(path.begin(), path.end(), [&name](const PathFolder& known) { return known.name == name; });
    if (!seen && (followed ? ::stat(name.c_str(), &status) : ::lstat(name.c_str(), &status)) == 0 &&
        (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
      // ACLs are read for directories only; a link's entry has none.
      path.push_back({name, status, S_ISDIR(status.st_mode) ? FolderAcl::of(name, followed) : std::nullopt});
    }
  };
  for (const auto& [walked, followed] : {std::pair{folder, false}, std::pair{realFolder, true}}) {
    // A relative folder such as "." is not walked at all.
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
    // A folder that directly holds the file under any of the three views is judged without the
    // sticky exemption.
    const bool holdsFile = name == folder || name == realFolder || name == fileFolder;
    if (othersMayWrite(walkedFolder, holdsFile, user, owner, group)) {
      // Walk order makes this the topmost open folder of the written path first, then of the
      // resolved paths.
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace FilePlace
