/*
 * Finds the pause marker that belongs to a database and decides whether it pauses recording. Every
 * spelling of the database path is first resolved to one canonical form, and ".paused" is added to
 * it. What lstat shows at that path is then judged by its owner: by default only the process
 * user's own file or link pauses. Where the database belongs to another user, databaseMarker
 * judges the marker by that user instead. isPaused and message build on these for the collector's
 * checks and its log text.
 */
#include "core/collector-support/CollectorPause.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/storage/DatabasePathCheck.h"

namespace CollectorPause {

namespace {

std::optional<std::string> realPath(const std::string& path) {
  // realpath with a null buffer allocates the result, so free releases it; null means the path
  // could not be resolved.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

}  // namespace

std::string canonicalPath(const std::string& databasePath) {
  if (auto resolved = realPath(databasePath)) {
    return *resolved;
  }
  const auto slash = databasePath.rfind('/');
  // A path with no slash, or one that ends in a slash, has no separate name to re-attach, so it is
  // returned as given.
  if (slash == std::string::npos || slash + 1 == databasePath.size()) {
    return databasePath;
  }
  // A slash at position 0 means a name in the root, so "/db" resolves the folder "/".
  const std::string folder = slash == 0 ? "/" : databasePath.substr(0, slash);
  const std::string name = databasePath.substr(slash + 1);
  if (auto resolvedFolder = realPath(folder)) {
    // Without this, a resolved root would give "//db".
    return *resolvedFolder == "/" ? "/" + name : *resolvedFolder + "/" + name;
  }
  return databasePath;
}

std::string markerPath(const std::string& databasePath) { return canonicalPath(databasePath) + markerSuffix; }

Marker marker(const std::string& markerPath, const std::optional<struct stat>& status) {
  if (!status) {
    return {};
  }
  if (const auto refused = DatabasePathCheck::notOwnToRead(
          markerPath, *status, std::nullopt, "only the user's own pause marker pauses recording, so it is ignored")) {
    // Another user's marker is kept with the refusal's path and text as the line that explains why
    // it is ignored.
    const auto* file = refused->as<StoreError::FileSystem>();
    return {Marker::Standing::another, status->st_uid, file->path + ": " + file->message, std::nullopt};
  }
  return {Marker::Standing::own, status->st_uid, {}, std::nullopt};
}

Marker markerAt(const std::string& markerPath) {
  struct stat info {};
  return marker(markerPath, ::lstat(markerPath.c_str(), &info) == 0 ? std::optional(info) : std::nullopt);
}

Marker databaseMarker(const std::string& databasePath) {
  const std::string path = markerPath(databasePath);
  struct stat database {};
  // Where the database is missing or belongs to this process's user, the plain rule applies.
  if (::stat(databasePath.c_str(), &database) != 0 || database.st_uid == ::geteuid()) {
    return markerAt(path);
  }
  Marker found;
  found.collectorUser = database.st_uid;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return found;
  }
  found.owner = info.st_uid;
  // Here "own" means owned by the database's owner, not by this process.
  if (info.st_uid == database.st_uid) {
    found.standing = Marker::Standing::own;
    return found;
  }
  found.standing = Marker::Standing::another;
  found.ignoredLine = path + ": belongs to uid " + std::to_string(info.st_uid) + ", not to the database's owner (uid " +
                      std::to_string(database.st_uid) +
                      "); only the owner's own pause marker pauses the collector that records to it, so it is ignored";
  return found;
}

bool isPaused(const std::string& databasePath) { return markerAt(markerPath(databasePath)).pauses(); }

std::optional<std::string> message(bool paused, const std::string& markerPath, Point point) {
  if (!paused) {
    return std::nullopt;
  }
  if (point == Point::reading) {
    return "recording was paused by " + markerPath + "; writing what is buffered and exiting";
  }
  return "recording is paused by " + markerPath + "; exiting";
}

}  // namespace CollectorPause
