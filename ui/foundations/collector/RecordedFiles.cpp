/*
 * Decides which files and folders the uninstall may move: standing and folderReason classify a
 * stat result, candidates lists the database, companion, lock, marker and user-state paths, and
 * holdsOnlyOwnFiles and holdsOnlyLogFiles check a folder's listing against those names before the
 * folder goes whole. compactNames turns paths into short text, folding each database's companions
 * into one phrase.
 */
#include "ui/foundations/collector/RecordedFiles.h"

#include <algorithm>

#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/CollectorPause.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreLocation.h"
#include "desktop/PathText.h"
#include "ui/foundations/agent/AgentWorkspace.h"

namespace RecordedFiles {

namespace {

std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A path with no slash is its own name; one ending in a slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The database at `path` and the files SQLite keeps beside it.
void addWithCompanions(std::vector<std::string>& paths, const std::string& path) {
  // A database given the user-state database's name is one file, named once.
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) {
    return;
  }
  paths.push_back(path);
  for (const std::string_view suffix : DatabasePathCheck::companionSuffixes) {
    paths.push_back(path + std::string(suffix));
  }
}

// The suffix that makes `name` a companion of `main`, or none.
std::optional<std::string> companionSuffix(const std::string& name, const std::string& main) {
  // The name must be strictly longer than the main name and begin with it, so the main name is
  // never its own companion.
  if (name.size() <= main.size() || name.compare(0, main.size(), main) != 0) {
    return std::nullopt;
  }
  const std::string suffix = name.substr(main.size());
  for (const std::string_view known : DatabasePathCheck::companionSuffixes) {
    if (suffix == known) {
      return suffix;
    }
  }
  // The lock path made from an empty database path is compared as a suffix, as is the pause
  // marker's suffix.
  if (suffix == CollectorLock::lockPath("") || suffix == CollectorPause::markerSuffix) {
    return suffix;
  }
  return std::nullopt;
}

// The agent's folder and the captures' folder, which lie in the data folder.
bool isFolderName(const std::string& name) {
  return name == AgentWorkspace::folderName || name == StoreLocation::capturesFolderName;
}

// Why what is at the name of one of those folders is not Quillmere's own
// kind there, a folder of the user's; empty where it is.
std::string_view folderReason(const struct stat& status, uid_t user) {
  // A folder of another user gives anotherUsersFolder; a regular file of the user's own still
  // stays, as "not a folder", and anything else gives its file reason, such as "a link".
  if (S_ISDIR(status.st_mode)) {
    return status.st_uid == user ? std::string_view() : anotherUsersFolder;
  }
  const Standing asFile = standing(status, user);
  return asFile == Standing::moves ? std::string_view("not a folder") : reason(asFile);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) {
      // Parts "x", "y", "z" give "x", then ", y", then " and z": only the last joint is " and ".
      text += index + 1 == parts.size() ? " and " : ", ";
    }
    text += parts[index];
  }
  return text;
}

}  // namespace

Standing standing(const std::optional<struct stat>& status, uid_t user) {
  if (!status) {
    return Standing::missing;
  }
  if (S_ISLNK(status->st_mode)) {
    return Standing::link;
  }
  if (!S_ISREG(status->st_mode)) {
    return Standing::notAFile;
  }
  return status->st_uid == user ? Standing::moves : Standing::otherOwner;
}

std::string_view reason(Standing standing) {
  switch (standing) {
    case Standing::link:
      return "a link";
    case Standing::notAFile:
      return "not a file";
    case Standing::otherOwner:
      return "another user's file";
    case Standing::missing:
    case Standing::moves:
      return "";
  }
  return "";
}

std::vector<std::string> logFiles(const std::string& folder) {
  return {PathText::appending(folder, StoreLocation::logFileName)};
}

bool holdsOnlyLogFiles(const std::vector<FolderListing::Entry>& entries, uid_t user) {
  // Listing the log files for an empty folder gives their bare names; an empty listing passes, and
  // each entry must be a regular file of the user's own with one of those names.
  const std::vector<std::string> own = logFiles("");
  return std::all_of(entries.begin(), entries.end(), [&own, user](const FolderListing::Entry& entry) {
    return standing(entry.status, user) == Standing::moves &&
           std::any_of(own.begin(), own.end(),
                       [&entry](const std::string& path) { return lastComponent(path) == entry.name; });
  });
}

NamedEntry namedEntry(const FolderListing::Entry& entry, uid_t user) {
  // An entry whose status could not be read gets the default NamedEntry, as does any name that is
  // neither one of the two folders nor the log file.
  if (!entry.status) {
    return {};
  }
  if (isFolderName(entry.name)) {
    const std::string_view why = folderReason(*entry.status, user);
    return why.empty() ? NamedEntry{NamedEntry::Fate::movesAsFolder, {}} : NamedEntry{NamedEntry::Fate::stays, why};
  }
  if (entry.name == StoreLocation::logFileName) {
    const Standing asFile = standing(entry.status, user);
    return asFile == Standing::moves ? NamedEntry{NamedEntry::Fate::movesAsFile, {}}
                                     : NamedEntry{NamedEntry::Fate::stays, reason(asFile)};
  }
  return {};
}

bool holdsOnlyOwnFiles(const std::vector<FolderListing::Entry>& entries, const std::string& folder,
                       const std::string& databasePath, const std::string& userStatePath, uid_t user) {
  // The names allowed are the log file and the last component of each candidate lying directly in
  // this folder, so a database kept elsewhere adds nothing.
  std::vector<std::string> files = {std::string(StoreLocation::logFileName)};
  for (const std::string& path : candidates(databasePath, userStatePath)) {
    if (PathText::folder(path) == folder) {
      files.push_back(lastComponent(path));
    }
  }
  const auto among = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  return std::all_of(entries.begin(), entries.end(), [&](const FolderListing::Entry& entry) {
    if (isFolderName(entry.name)) {
      // The agent's and captures' folders pass whatever they hold; only their kind and owner are
      // checked.
      return entry.status && folderReason(*entry.status, user).empty();
    }
    // An entry without a status stands as missing, not moves, so it keeps the folder from going.
    return among(files, entry.name) && standing(entry.status, user) == Standing::moves;
  });
}

bool isInside(const std::string& path, const std::string& folder) {
  // The added slash keeps "/a/bc" from counting as inside "/a/b", and the length test keeps the
  // folder itself out.
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  return path.size() > prefix.size() && path.starts_with(prefix);
}

std::string userStateBeside(const std::string& databasePath) {
  return PathText::appending(PathText::folder(databasePath), StoreLocation::userStateFileName);
}

std::vector<std::string> withCompanions(const std::string& path) {
  std::vector<std::string> paths;
  addWithCompanions(paths, path);
  return paths;
}

bool isFileOf(const std::string& path, const std::string& main) {
  const std::vector<std::string> files = withCompanions(main);
  return std::find(files.begin(), files.end(), path) != files.end();
}

std::vector<std::string> candidates(const std::string& databasePath, const std::string& userStatePath) {
  const std::string folder = PathText::folder(databasePath);
  std::vector<std::string> paths;
  addWithCompanions(paths, databasePath);
  // Each database comes before its companions, so in compactNames they join its group instead of
  // starting their own.
  paths.push_back(CollectorLock::lockPath(databasePath));
  // The marker is named after the database's real path: beside a database
  // reached through a link it lies elsewhere, and is no file of this folder.
  const std::string marker = CollectorPause::markerPath(databasePath);
  if (PathText::folder(marker) == folder) {
    paths.push_back(marker);
  }
  addWithCompanions(paths, userStatePath);
  addWithCompanions(paths, userStateBeside(databasePath));
  return paths;
}

std::string compactNames(const std::vector<std::string>& paths) {
  struct Group {
    std::string name;
    std::vector<std::string> suffixes;
  };
  std::vector<Group> groups;
  for (const std::string& path : paths) {
    const std::string name = lastComponent(path);
    bool joined = false;
    for (Group& group : groups) {
      // A name joins the first earlier group it extends by a known suffix; a companion listed
      // before its database would start a group of its own.
      if (const std::optional<std::string> suffix = companionSuffix(name, group.name)) {
        group.suffixes.push_back(*suffix);
        joined = true;
        break;
      }
    }
    if (!joined) {
      groups.push_back({name, {}});
    }
  }
  std::string text;
  for (const Group& group : groups) {
    if (!text.empty()) {
      text += "; ";
    }
    text += group.name;
    if (!group.suffixes.empty()) {
      // A group with one suffix s reads "name and its s file"; with more, listed joins the
      // suffixes and "files" follows.
      text += " and its " + listed(group.suffixes) + (group.suffixes.size() == 1 ? " file" : " files");
    }
  }
  return text;
}

}  // namespace RecordedFiles
