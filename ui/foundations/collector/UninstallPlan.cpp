#include "ui/foundations/collector/UninstallPlan.h"
#include "base/SystemWords.h"
#include "ui/foundations/collector/RecordedFiles.h"

namespace {

constexpr const char* moveAppNote = "Then move Quillmere itself to the Trash.";

// A path of the data folder by its name there; any other path in full.
std::string shown(const std::string& path, const std::string& folder) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size())
                                                                                      : path;
}

}  // namespace

std::vector<std::string> UninstallPlan::items(bool deletingData) const {
  std::vector<std::string> lines;
  if (removesService) {
    lines.push_back("The background collector: it stops and its " SYSTEM_WORD_USER_SERVICE " is removed.");
  }
  if (removesLoginItem) {
    lines.push_back("Open at login.");
  }
  if (removesCommandLineLink) {
    lines.push_back("The quillmere command in ~/.local/bin.");
  }
  for (const std::string& guide : guides) {
    lines.push_back("The agent guide at " + guide + ".");
  }
  if (removesLegacyAgent) {
    lines.push_back("The collector installed by the developer script.");
  }
  if (deletingData) {
    if (const std::optional<std::string> refused = refusal(true)) {
      lines.push_back(*refused);
    } else if (outsideCollector) {
      lines.push_back("The collector recording from outside Quillmere (pid " + std::to_string(*outsideCollector->pid) +
                      "): it is stopped first, after it wrote what it holds.");
    }
    if (trashesDataFolder) {
      lines.push_back("Recorded history, statuses and notes: " + dataFolder + " goes to the Trash.");
    } else if (!dataFiles.empty()) {
      lines.push_back("Recorded history, statuses and notes go to the Trash from " + dataFolder + ": " +
                      RecordedFiles::compactNames(dataFiles) + ". Nothing else there moves.");
    }
    if (!keptDataFiles.empty()) {
      std::string kept;
      for (const KeptFile& file : keptDataFiles) {
        kept += (kept.empty() ? "" : ", ") + shown(file.path, dataFolder) + " (" + file.reason + ")";
      }
      lines.push_back("Not moved, as Quillmere never follows a link or moves what is not its own: " + kept +
                      ".");
    }
    if (logFolder) {
      lines.push_back("The collector's log: " + *logFolder + " goes to the Trash.");
    }
  }
  return lines;
}

std::optional<std::string> UninstallPlan::refusal(bool deletingData) const {
  if (!deletingData || !outsideCollector || (outsideCollector->pid && !outsideCollector->unstoppable)) {
    return std::nullopt;
  }
  return CollectorLockHolder::stopAdvice(databasePath, *outsideCollector);
}

std::string UninstallPlan::heading(bool deletingData) const {
  return items(deletingData).empty() ? "Nothing of Quillmere is installed besides the app itself." : "This removes:";
}

std::string UninstallPlan::deleteDataTitle() const {
  return logFolder ? "Also move recorded history and the log to the Trash" : "Also move recorded history to the Trash";
}

std::string UninstallPlan::closingNote(bool deletingData) const {
  if (deletingData) {
    return moveAppNote;
  }
  if (!logFolder) {
    return "Recorded history stays in " + dataFolder + "; installing Quillmere again picks it up. " + moveAppNote;
  }
  return "Recorded history stays in " + dataFolder + " and the log in " + *logFolder +
         "; installing Quillmere again picks them up. " + moveAppNote;
}

std::string UninstalledFile::line() const {
  switch (kind) {
    case Kind::movedToTrash:
      return "moved to the Trash: " + path;
    case Kind::removed:
      return "removed: " + path;
    case Kind::leftInPlace:
      return "left in place: " + path + " (" + reason + ")";
  }
  return path;
}
