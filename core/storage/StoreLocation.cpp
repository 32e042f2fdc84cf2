/*
 * Resolves the default places of the database and the log from a given environment map and home
 * folder, so the rules can be run against any environment; only processEnvironment and the
 * no-argument databasePath read the real process. The folder choice goes through baseFolder, which
 * honours a variable only when it holds an absolute path. defaultDatabasePath is the only step
 * that looks at the disk, and it prefers the older location while only that one has a file.
 */
#include "core/storage/StoreLocation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/HomeFolder.h"

namespace StoreLocation {

namespace {

// A variable missing from the map and one set to an empty string both give an empty text, which
// every caller treats as unset.
std::string set(const std::map<std::string, std::string>& environment, std::string_view name) {
  const auto found = environment.find(std::string(name));
  return found == environment.end() ? std::string() : found->second;
}

// A base folder from its variable when that is absolute, else from home.
std::string baseFolder(const std::map<std::string, std::string>& environment, std::string_view variable,
                       const std::string& home, std::string_view fallback) {
  const std::string configured = set(environment, variable);
  // A relative value is ignored: with home "/home/u" and a data variable of "data", the data
  // folder is /home/u/.local/share/<folderName>.
  const std::filesystem::path base = !configured.empty() && configured.front() == '/'
                                         ? std::filesystem::path(configured)
                                         : std::filesystem::path(home) / fallback;
  // lexically_normal folds "." and ".." segments, so a configured "/x/./y/../z" gives
  // "/x/z/<folderName>".
  return (base / folderName).lexically_normal().string();
}

bool exists(const std::string& path) {
  struct stat status {};
  // lstat, not stat: a symbolic link counts as present even when its target is missing.
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string dataFolder(const std::map<std::string, std::string>& environment, const std::string& home) {
  return baseFolder(environment, dataHomeVariable, home, ".local/share");
}

std::string logFolder(const std::map<std::string, std::string>& environment, const std::string& home) {
  return baseFolder(environment, stateHomeVariable, home, ".local/state");
}

std::string logPath(const std::map<std::string, std::string>& environment, const std::string& home) {
  return (std::filesystem::path(logFolder(environment, home)) / logFileName).string();
}

std::string withStateHome(const std::string& path, const std::map<std::string, std::string>& environment) {
  constexpr std::string_view written = "~/.local/state/";
  const std::string configured = set(environment, stateHomeVariable);
  // Example: "~/.local/state/q/x.log" with a state home of "/s" gives "/s/q/x.log"; with a
  // relative or empty value the path is returned as written, tilde included.
  if (!path.starts_with(written) || configured.empty() || configured.front() != '/') {
    return path;
  }
  return (std::filesystem::path(configured) / path.substr(written.size())).string();
}

std::string currentDatabasePath(const std::map<std::string, std::string>& environment, const std::string& home) {
  return (std::filesystem::path(dataFolder(environment, home)) / databaseFileName).string();
}

std::string previousDatabasePath(const std::string& home) {
  return (std::filesystem::path(home) / "Library/Application Support/Quillmere/quillmere.sqlite")
      .lexically_normal()
      .string();
}

std::string defaultDatabasePath(const std::map<std::string, std::string>& environment, const std::string& home) {
  std::string current = currentDatabasePath(environment, home);
  const std::string previous = previousDatabasePath(home);
  // The previous place wins only while nothing stands at the current place and the old file
  // exists; once anything is at the current place, even a dangling link, that place is used.
  return !exists(current) && exists(previous) ? previous : current;
}

std::string databasePath(const std::map<std::string, std::string>& environment, const std::string& home) {
  // An empty value falls through to the default rather than naming an empty path.
  if (std::string given = set(environment, environmentVariable); !given.empty()) {
    return given;
  }
  return defaultDatabasePath(environment, home);
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> environment;
  // Only these three variables are read, so no other variable can reach the path rules.
  for (const std::string_view name : {environmentVariable, dataHomeVariable, stateHomeVariable}) {
    if (const char* value = std::getenv(std::string(name).c_str()); value != nullptr) {
      environment.emplace(name, value);
    }
  }
  return environment;
}

std::string databasePath() { return databasePath(processEnvironment(), platform::homeFolder()); }

std::string pathNeeded(std::string_view option) { return std::string(option) + " needs the path of a database"; }

}  // namespace StoreLocation
