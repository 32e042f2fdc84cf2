/*
 * Picks where the user-state database and the captures folder live: a non-empty explicit path
 * wins, then a non-empty environment variable, then a fixed name placed in the folder of the base
 * path, built with the string helpers folderOf and appending.
 */
#include "core/findings/UserStateLocation.h"

namespace UserStateLocation {

namespace {

std::string locate(const std::string& basePath, const std::optional<std::string>& explicitPath,
                   const std::map<std::string, std::string>& environment, std::string_view variable,
                   std::string_view name) {
  // An empty explicit path or empty variable counts as unset and falls through, so base
  // "/d/c.sqlite" with neither gives "/d/" plus the name.
  if (explicitPath && !explicitPath->empty()) {
    return *explicitPath;
  }
  const auto found = environment.find(std::string(variable));
  if (found != environment.end() && !found->second.empty()) {
    return found->second;
  }
  return appending(folderOf(basePath), name);
}

}  // namespace

std::string databasePath(const std::string& basePath, const std::optional<std::string>& explicitPath,
                         const std::map<std::string, std::string>& environment) {
  return locate(basePath, explicitPath, environment, databaseEnvironmentVariable, databaseFileName);
}

std::string capturesDirectory(const std::string& basePath, const std::optional<std::string>& explicitPath,
                              const std::map<std::string, std::string>& environment) {
  return locate(basePath, explicitPath, environment, capturesEnvironmentVariable, capturesFolderName);
}

std::string folderOf(std::string_view path) {
  // Trailing slashes do not make a component, except a path of slashes only.
  size_t end = path.size();
  // Stopping at one character keeps "///" as "/", which then yields "/".
  while (end > 1 && path[end - 1] == '/') {
    --end;
  }
  const std::string_view trimmed = path.substr(0, end);
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) {
    return "";
  }
  size_t folderEnd = slash;
  // Runs of slashes before the last component collapse too: "/x//y" gives "/x".
  while (folderEnd > 0 && trimmed[folderEnd - 1] == '/') {
    --folderEnd;
  }
  return folderEnd == 0 ? "/" : std::string(trimmed.substr(0, folderEnd));
}

std::string appending(std::string_view folder, std::string_view name) {
  if (folder.empty()) {
    return std::string(name);
  }
  std::string path(folder);
  // Skips the separator when the folder already ends in one, so "/" and "u" give "/u".
  if (path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

}  // namespace UserStateLocation
