#include "ui/foundations/collector/DataTrashing.h"

#include <exception>
#include <optional>

#include "desktop/CollectorFileError.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/collector/RecordedFiles.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/Trash.h"

namespace DataTrashing {

Outcome move(FileManager& files, const UninstallPlan& plan, uid_t user) {
  Outcome outcome;
  const auto stays = [&outcome](const std::string& path, const std::string& reason, bool fails) {
    outcome.done.push_back({UninstalledFile::Kind::leftInPlace, path, reason});
    if (fails) {
      outcome.failures.push_back(path + " was not moved to the Trash: it is " + reason + ".");
    }
  };
  const auto trash = [&](const std::string& path) {
    try {
      files.trashItem(path);
      outcome.done.push_back({UninstalledFile::Kind::movedToTrash, path, {}});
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
  // Each file is looked at again: what changed since the plan was shown
  // never moves in its place.
  for (const std::string& path : plan.dataFiles) {
    const RecordedFiles::Standing standing = RecordedFiles::standing(files.status(path), user);
    if (standing == RecordedFiles::Standing::moves) {
      trash(path);
    } else if (standing != RecordedFiles::Standing::missing) {
      stays(path, "now " + std::string(RecordedFiles::reason(standing)), true);
    }
  }
  if (plan.trashesDataFolder && files.exists(plan.dataFolder)) {
    const std::optional<std::vector<std::string>> entries = files.folderEntries(plan.dataFolder);
    if (entries && RecordedFiles::holdsOnlyOwnFiles(*entries, plan.dataFolder, plan.databasePath,
                                                    plan.userStatePath)) {
      trash(plan.dataFolder);
    } else {
      stays(plan.dataFolder, "now holding files that are not Quillmere's", true);
    }
  }
  if (plan.logFolder && RecordedFiles::isOwnFolder(*plan.logFolder) && files.exists(*plan.logFolder)) {
    trash(*plan.logFolder);
  }
  return outcome;
}

}  // namespace DataTrashing
