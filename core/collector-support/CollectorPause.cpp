#include "core/collector-support/CollectorPause.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "core/storage/DatabasePathCheck.h"

namespace CollectorPause {

namespace {

std::optional<std::string> realPath(const std::string& path) {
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
  if (slash == std::string::npos || slash + 1 == databasePath.size()) {
    return databasePath;
  }
  const std::string folder = slash == 0 ? "/" : databasePath.substr(0, slash);
  const std::string name = databasePath.substr(slash + 1);
  if (auto resolvedFolder = realPath(folder)) {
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
    const auto* file = refused->as<StoreError::FileSystem>();
    return {Marker::Standing::another, status->st_uid, file->path + ": " + file->message};
  }
  return {Marker::Standing::own, status->st_uid, {}};
}

Marker markerAt(const std::string& markerPath) {
  struct stat info {};
  return marker(markerPath, ::lstat(markerPath.c_str(), &info) == 0 ? std::optional(info) : std::nullopt);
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
