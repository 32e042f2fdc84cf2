#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who a file's access ACL lets write besides the owner, the owning group and
// everyone else its mode bits speak for: the named users and named groups
// whose entry, under the ACL's mask, holds the write permission. The ACL is
// the file's "system.posix_acl_access" extended attribute, whose value is a
// version (2, four bytes) and then one entry of eight bytes for each user,
// group, mask and the rest: a tag (two bytes), a permission (two bytes) and
// a user or group id (four bytes), each little-endian.
namespace FolderAcl {

struct Writers {
  std::vector<uid_t> users;
  std::vector<gid_t> groups;

  bool empty() const { return users.empty() && groups.empty(); }
  friend bool operator==(const Writers&, const Writers&) = default;
};

// The writers an attribute value names, or none for a value that is no
// access ACL of that form: another version, a length that is not a whole
// number of entries, an unknown tag.
std::optional<Writers> parse(std::string_view value);

// The writers of the file at `path` (a link itself, not what it leads to,
// unless `followLinks`): none where the file system keeps no ACLs, where the
// file has none (its mode bits say it all), or where it cannot be read.
Writers of(const std::string& path, bool followLinks);

}  // namespace FolderAcl
