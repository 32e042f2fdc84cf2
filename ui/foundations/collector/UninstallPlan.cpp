#include "ui/foundations/collector/UninstallPlan.h"
#include "base/SystemWords.h"

namespace {

constexpr const char* moveAppNote = "Then move Quillmere itself to the Trash.";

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
    lines.push_back("Recorded history, statuses and notes: " + dataFolder + " goes to the Trash.");
    if (logFolder) {
      lines.push_back("The collector's log: " + *logFolder + " goes to the Trash.");
    }
  }
  return lines;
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
