#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whose are the folders a collector records into: where another user owns
// the database's folder or any folder above it, that user can remove or
// replace the database there at will (renaming the folder below it away and
// another into its place), and where such a folder is open to all without
// the sticky bit, anyone can. Nothing is refused for it; the collector's log
// and the app's collector status say so.
namespace DatabaseFolderOwner {

// The folder of a database path as given ("." for a bare name).
std::string folderOf(const std::string& databasePath);

// What the folder's status (as stat gives it) lets others do to the
// database, for a process running as `user`: "<folder> belongs to another
// user (uid 65533), and anyone can replace the database there" for another
// user's folder that everyone may write without the sticky bit, "…, who can
// replace the database there" for any other folder of another user than
// root. None for the user's own folder and for root's (root may replace any
// file; its sticky folders, such as /tmp, keep other users' hands off).
std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user);

// A folder on the database's path and its status.
using PathFolder = std::pair<std::string, struct stat>;

// The same for the database's folder `folder` (whose real path, where links
// lead elsewhere, is `realFolder`) and the folders on its path from the top
// (`path`, the folder itself among them): the first that lets others replace
// the database is named, the folder itself as `note` says, a folder above it
// as "<folder> lies in /srv/shared, which belongs to another user (uid
// 65533), and anyone can replace the database there". None where no folder
// does.
std::optional<std::string> pathNote(const std::string& folder, const std::string& realFolder,
                                    const std::vector<PathFolder>& path, uid_t user);

// The same for the folder of `databasePath` as it is now: the folders of its
// path as written (a link on it not followed), then those of its real path
// that differ; a folder that cannot be examined is passed over.
std::optional<std::string> noteFor(const std::string& databasePath, uid_t user);

}  // namespace DatabaseFolderOwner
