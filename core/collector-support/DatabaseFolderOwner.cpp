#include "core/collector-support/DatabaseFolderOwner.h"

namespace DatabaseFolderOwner {

std::string folderOf(const std::string& databasePath) {
  const size_t slash = databasePath.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : databasePath.substr(0, slash);
}

std::optional<std::string> note(const std::string& folder, const struct stat& status, uid_t user) {
  if (status.st_uid == user) {
    return std::nullopt;
  }
  const bool openToAll = (status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0;
  if (!openToAll && status.st_uid == 0) {
    return std::nullopt;
  }
  return folder + " belongs to another user (uid " + std::to_string(status.st_uid) + ")" +
         (openToAll ? ", and anyone can replace the database there" : ", who can replace the database there");
}

std::optional<std::string> noteFor(const std::string& databasePath, uid_t user) {
  const std::string folder = folderOf(databasePath);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return note(folder, status, user);
}

}  // namespace DatabaseFolderOwner
