#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/storage/FolderAcl.h"

// The folders a file lies in, and who besides the user could have put a file
// at its path: in a folder open to all (as /tmp or /var/tmp), anyone can
// make a file at a name nobody holds yet; in another user's folder, that
// user can; in a folder whose access ACL lets named users or groups write,
// they can; above it, whoever may rename the folders on the way can put
// another folder in their place.
namespace FilePlace {

// The folder of a path as given ("." for a bare name).
std::string folderOf(const std::string& path);

// A folder on a path (or a link on the path as written), its status and
// whom its access ACL lets write there (none where it has no ACL: its mode
// bits say it all).
struct PathFolder {
  std::string name;
  struct stat status {};
  std::optional<FolderAcl::Writers> acl;
};

// Who besides its owner, `user`, root, root's group and `group` may add,
// remove or rename the names in a folder: anyone, by the other bits; the
// owning group, by its entry in the access ACL or else by the group bits;
// the ACL's named users and groups. A class counts only with both the write
// and the search permission, under the ACL's mask where one applies (not to
// the other bits), whoever owns the folder.
struct OtherWriters {
  bool anyone = false;
  std::optional<gid_t> owningGroup;
  std::vector<uid_t> users;
  std::vector<gid_t> groups;  // the named groups but the owning group

  bool empty() const { return !anyone && !owningGroup && users.empty() && groups.empty(); }
  friend bool operator==(const OtherWriters&, const OtherWriters&) = default;
};

OtherWriters otherWriters(const struct stat& status, const std::optional<FolderAcl::Writers>& acl, uid_t user,
                          gid_t group);

// The folders and links of `folder` as written, from the top (a link on it
// not followed), then the folders of `realFolder` (where its links lead)
// that differ, each with its ACL's writers; one that cannot be examined is
// passed over. Only an absolute path is walked.
std::vector<PathFolder> folders(const std::string& folder, const std::string& realFolder);

// The first folder on the way to `path` (as written, and where its links
// lead, the file itself included) where a user other than `user`, `owner`
// and root could have put a file at `path` since the folders were made:
// one that another user owns, or, whoever of those three owns it, one that
// otherWriters finds others may write (a named user who owns the file too:
// such a folder is shared, as one its group may write); a folder holding
// the file counts so also with the sticky bit (which keeps others from
// replacing a file, not from making one first), a folder above it only
// without. A link of another user (not root's) on the path as written is
// named too: its owner can make it lead elsewhere. None where no folder
// lets anyone else in.
std::optional<std::string> openFolder(const std::string& path, uid_t owner, uid_t user, gid_t group);

}  // namespace FilePlace
