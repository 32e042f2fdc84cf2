#include "ui/foundations/collector/DataTrashing.h"

#include <sys/stat.h>

#include <exception>
#include <functional>
#include <optional>

#include "desktop/CollectorFileError.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/collector/RecordedFiles.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/Trash.h"

namespace DataTrashing {

namespace {

// A file moves while it is a regular file of the user's own, as it was
// when the plan was made.
Trash::Check ownFile(uid_t user) {
  return [user](const Trash::Found& found) -> std::optional<std::string> {
    const RecordedFiles::Standing standing = RecordedFiles::standing(found.status, user);
    if (standing == RecordedFiles::Standing::moves) {
      return std::nullopt;
    }
    return "now " + std::string(RecordedFiles::reason(standing));
  };
}

// A folder moves whole while it is a folder of the user's own whose
// entries, read as it moves, are all Quillmere's.
Trash::Check ownFolder(uid_t user, std::function<bool(const std::vector<std::string>&)> holdsOnlyOwn) {
  return [user, holdsOnlyOwn = std::move(holdsOnlyOwn)](const Trash::Found& found) -> std::optional<std::string> {
    if (S_ISLNK(found.status.st_mode)) {
      return "now a link";
    }
    if (!S_ISDIR(found.status.st_mode) || found.status.st_uid != user) {
      return "now not a folder of the user's own";
    }
    if (!found.entries || !holdsOnlyOwn(*found.entries)) {
      return "now holding files that are not Quillmere's";
    }
    return std::nullopt;
  };
}

}  // namespace

Outcome move(FileManager& files, const UninstallPlan& plan, uid_t user) {
  Outcome outcome;
  const auto stays = [&outcome](const std::string& path, const std::string& reason, bool fails) {
    outcome.done.push_back({UninstalledFile::Kind::leftInPlace, path, reason});
    if (fails) {
      outcome.failures.push_back(path + " was not moved to the Trash: it is " + reason + ".");
    }
  };
  // Each item is looked at again as it moves, in the folder it moves from:
  // what changed since the plan was shown never moves in its place.
  const auto trash = [&](const std::string& path, const Trash::Check& check) {
    try {
      if (files.trashItem(path, check)) {
        outcome.done.push_back({UninstalledFile::Kind::movedToTrash, path, {}});
      }
    } catch (const Trash::Refusal& refusal) {
      outcome.done.push_back({UninstalledFile::Kind::leftInPlace, path, refusal.reason()});
      outcome.failures.push_back(refusal.description());
    } catch (const std::exception& error) {
      outcome.failures.push_back(error.what());
    }
  };
  for (const UninstallPlan::KeptFile& file : plan.keptDataFiles) {
    stays(file.path, file.reason, file.reason == QuillmereDatabases::notOursReason);
  }
  for (const std::string& path : plan.dataFiles) {
    trash(path, ownFile(user));
  }
  if (plan.trashesDataFolder) {
    trash(plan.dataFolder, ownFolder(user, [&plan](const std::vector<std::string>& names) {
            return RecordedFiles::holdsOnlyOwnFiles(names, plan.dataFolder, plan.databasePath, plan.userStatePath);
          }));
  }
  if (plan.logFolder && plan.trashesLogFolder) {
    trash(*plan.logFolder, ownFolder(user, RecordedFiles::holdsOnlyLogFiles));
  }
  for (const std::string& path : plan.logFiles) {
    trash(path, ownFile(user));
  }
  return outcome;
}

}  // namespace DataTrashing
