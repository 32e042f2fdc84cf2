#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// Whose is the folder a collector records into: where another user owns it,
// that user can remove or replace the database there at will (and, where
// the folder is open to all without the sticky bit, anyone can). Nothing is
// refused for it; the collector's log and the app's collector status say so.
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

// The same for the folder of `databasePath` as it is now; none when it
// cannot be examined.
std::optional<std::string> noteFor(const std::string& databasePath, uid_t user);

}  // namespace DatabaseFolderOwner
