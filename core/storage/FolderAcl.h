#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whom a folder's access ACL lets add, remove or rename the names in it
// besides its owner and everyone else (whom the mode's other bits speak for):
// the owning group, the named users and the named groups whose entry, under
// the ACL's mask, holds both the write and the search permission (write
// alone lets nobody reach a name in the folder). With an ACL, the group bits
// of the folder's mode are the mask, not the owning group's permission. The
// ACL is the file's "system.posix_acl_access" extended attribute, whose value
// is a version (2, four bytes) and then one entry of eight bytes for each
// user, group, mask and the rest: a tag (two bytes), a permission (two bytes)
// and a user or group id (four bytes), each little-endian.
namespace FolderAcl {

struct Writers {
  bool owningGroup = false;
  std::vector<uid_t> users;
  std::vector<gid_t> groups;

  friend bool operator==(const Writers&, const Writers&) = default;
};

// The writers an attribute value names, or none for a value that is no
// access ACL of that form: another version, a length that is not a whole
// number of entries, an unknown tag, no entry for the owning group.
std::optional<Writers> parse(std::string_view value);

// The writers of the file at `path` (a link itself, not what it leads to,
// unless `followLinks`): none where the file system keeps no ACLs, where the
// file has none or one of another form (its mode bits say it all), or where
// it cannot be read.
std::optional<Writers> of(const std::string& path, bool followLinks);

}  // namespace FolderAcl
