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
// entries, read as it moves, are all Quillmere's (any entries, without a
// rule for them: the agent's and the captures' folders go with whatever
// they hold).
Trash::Check ownFolder(uid_t user,
                       std::function<bool(const std::vector<FolderListing::Entry>&)> holdsOnlyOwn = nullptr) {
  return [user, holdsOnlyOwn = std::move(holdsOnlyOwn)](const Trash::Found& found) -> std::optional<std::string> {
    if (S_ISLNK(found.status.st_mode)) {
      return "now a link";
    }
    if (!S_ISDIR(found.status.st_mode) || found.status.st_uid != user) {
      return "now not a folder of the user's own";
    }
    if (holdsOnlyOwn && (!found.entries || !holdsOnlyOwn(*found.entries))) {
      return "now holding files that are not Quillmere's";
    }
    return std::nullopt;
  };
}

}  // namespace

UninstallReport move(FileManager& files, const UninstallPlan& plan, uid_t user) {
  UninstallReport report;
  // Each item is looked at again as it moves, in the folder it moves from:
  // what changed since the plan was shown never moves in its place.
  const auto trash = [&](const std::string& path, const Trash::Check& check) {
    try {
      if (files.trashItem(path, check, plan.folderOf(path))) {
        report.movedToTrash(path);
      }
    } catch (const Trash::Refusal& refusal) {
      report.leftInPlace(path, refusal.reason(), refusal.description());
    } catch (const std::exception& error) {
      report.failed(error.what());
    }
  };
  for (const UninstallPlan::KeptFile& file : plan.keptDataFiles) {
    report.leftInPlace(file.path, file.reason,
                       file.reason == QuillmereDatabases::unsettledReason
                           ? Trash::Refusal::notMoved(file.path, QuillmereDatabases::unsettledClause)
                           : Trash::Refusal::declined(file.path, file.reason).description());
  }
  for (const std::string& path : plan.dataFiles) {
    trash(path, ownFile(user));
  }
  for (const std::string& path : plan.dataFolders) {
    trash(path, ownFolder(user));
  }
  if (plan.trashesDataFolder) {
    trash(plan.dataFolder, ownFolder(user, [&plan, user](const std::vector<FolderListing::Entry>& entries) {
            return RecordedFiles::holdsOnlyOwnFiles(entries, plan.dataFolder, plan.databasePath, plan.userStatePath,
                                                    user);
          }));
  }
  if (plan.logFolder && plan.trashesLogFolder) {
    trash(*plan.logFolder, ownFolder(user, [user](const std::vector<FolderListing::Entry>& entries) {
            return RecordedFiles::holdsOnlyLogFiles(entries, user);
          }));
  }
  for (const std::string& path : plan.logFiles) {
    trash(path, ownFile(user));
  }
  return report;
}

}  // namespace DataTrashing
