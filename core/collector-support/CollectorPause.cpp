#include "core/collector-support/CollectorPause.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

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

bool isPaused(const std::string& databasePath) {
  struct stat info {};
  return ::lstat(markerPath(databasePath).c_str(), &info) == 0;
}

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
