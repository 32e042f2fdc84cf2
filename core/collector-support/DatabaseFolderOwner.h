#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/storage/FilePlace.h"
#include "core/storage/FolderAcl.h"

// Whose are the folders a collector records into, and who else can replace
// the database there: where another user owns the database's folder or any
// folder above it, that user can remove or replace the database at will
// (renaming the folder below it away and another into its place); where a
// folder, whoever owns it (the user included), lets others add and remove
// names in it without the sticky bit, they can: anyone, the members of a
// group other than root's and the user's own, and other users and such
// groups that its access ACL lets write and search there
// (FilePlace::otherWriters); so can the owner of a link on the path, who
// can make it lead elsewhere. Nothing is refused for it; the collector's log
// and the app's collector status say so.
namespace DatabaseFolderOwner {

// The folder of a database path as given ("." for a bare name).
std::string folderOf(const std::string& databasePath);

// What the folder's status (as stat gives it) and its access ACL (none
// where it has none) let others do to the database, for a process running as
// `user` in the group `group`: "<folder> belongs to another user (uid 65533),
// and anyone can replace the database there" for another user's folder that
// everyone may write and search without the sticky bit, "…, who can replace
// the database there" for any other folder of another user than root; for a
// folder of root's or the user's own without the sticky bit, "<folder>
// belongs to another user (uid 0)" or "<folder> is the user's own", then
// ", and anyone can replace the database there" where everyone may write and
// search it, else the others who may, named: ", and the members of group
// 65533, user 65534 and the members of group 700 can replace the database
// there" (the owning group, then the ACL's named users and groups). None
// where no one else can (root may replace any file; a sticky folder, such
// as /tmp, keeps other users' hands off the user's files).
std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user, gid_t group,
                                const std::optional<FolderAcl::Writers>& acl = std::nullopt);

// A folder on the database's path (or a link on the path as written), its
// status and its ACL's writers.
using PathFolder = FilePlace::PathFolder;

// The same for the database's folder `folder` (whose real path, where links
// lead elsewhere, is `realFolder`) and the folders on its path from the top
// (`path`, the folder itself among them): the first that lets others replace
// the database is named, the folder itself as `note` says, a folder above it
// as "<folder> lies in /srv/shared, which belongs to another user (uid
// 65533), and anyone can replace the database there". A link of another
// user than root is named as "<folder> is reached through /tmp/data, a link
// of another user (uid 65533), who can replace the database there", or
// where it is the folder itself "<folder> is a link of another user (uid
// 65533), …". None where no folder does.
std::optional<std::string> pathNote(const std::string& folder, const std::string& realFolder,
                                    const std::vector<PathFolder>& path, uid_t user, gid_t group);

// The same for the folder of `databasePath` as it is now: the folders and
// links of its path as written (a link on it not followed), then the
// folders of its real path that differ; one that cannot be examined is
// passed over.
std::optional<std::string> noteFor(const std::string& databasePath, uid_t user, gid_t group);

}  // namespace DatabaseFolderOwner
