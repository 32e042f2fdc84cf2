/*
 * Turns an UninstallPlan's facts into the confirmation's sentences. items builds the list, and
 * heading, closingNote, blockedNote and deleteDataTitle supply the text around it. When data is
 * being deleted, refusal and holderLine decide first whether an outside collector blocks the
 * uninstall or is stopped. The data paths are grouped by folder, and each group gets one line
 * naming its files compactly. notesPath and notesApart decide whether statuses and notes are named
 * with the history or on their own. Every method only reads the plan's fields.
 */
#include "ui/foundations/collector/UninstallPlan.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/SystemWords.h"
#include "core/storage/StoreLocation.h"
#include "desktop/PathText.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/collector/RecordedFiles.h"

namespace {

constexpr const char* moveAppNote = "Then move Quillmere itself to the Trash.";

// A path of the data folder by its name there; any other path in full.
std::string shown(const std::string& path, const std::string& folder) {
  // For the root the prefix is "/" itself, not "//". With folder "/d", "/d/q.sqlite" shows as
  // "q.sqlite", while "/e/x" and "/d/" itself (the size check) show in full.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size())
                                                                                      : path;
}

// The files that go one by one from one folder.
struct FolderFiles {
  std::string folder;
  std::vector<std::string> paths;
};

// Folders keep their first-seen order, and paths keep their order within each group. For example,
// /a/x, /b/y, /a/z give {/a: x, z} then {/b: y}, so the lines follow dataFiles' order.
std::vector<FolderFiles> byFolder(const std::vector<std::string>& paths) {
  std::vector<FolderFiles> groups;
  for (const std::string& path : paths) {
    const std::string folder = PathText::folder(path);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&folder](const FolderFiles& files) { return files.folder == folder; });
    if (group == groups.end()) {
      groups.push_back({folder, {}});
      group = std::prev(groups.end());
    }
    group->paths.push_back(path);
  }
  return groups;
}

}  // namespace

std::string UninstallPlan::notesPath() const {
  // An empty userStatePath means the file named StoreLocation::userStateFileName inside the data
  // folder.
  return userStatePath.empty() ? PathText::appending(dataFolder, StoreLocation::userStateFileName) : userStatePath;
}

bool UninstallPlan::notesApart() const {
  const std::string notes = notesPath();
  // Apart means it is neither directly in the data folder nor carried along inside a data folder
  // that goes whole. For example, /d/sub/u.sqlite is not apart while /d goes whole, but it is
  // apart when /d does not.
  return PathText::folder(notes) != dataFolder && !(trashesDataFolder && RecordedFiles::isInside(notes, dataFolder));
}

std::string UninstallPlan::filesLine(const std::vector<std::string>& paths, const std::string& folder) const {
  const std::string notes = notesPath();
  const auto ofNotes = [&notes](const std::string& path) { return RecordedFiles::isFileOf(path, notes); };
  const bool holdsNotes = std::any_of(paths.begin(), paths.end(), ofNotes);
  // With no paths, all_of is true and the line would say only statuses and notes; byFolder never
  // yields an empty group.
  const bool holdsHistory = !std::all_of(paths.begin(), paths.end(), ofNotes);
  const std::string what = holdsHistory && holdsNotes ? "Recorded history, statuses and notes go"
                           : holdsHistory             ? "Recorded history goes"
                                                      : "Statuses and notes go";
  return what + " to the Trash from " + folder + ": " + RecordedFiles::compactNames(paths) +
         ". Nothing else there moves.";
}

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
    // The line about the database's holder comes first among the data lines.
    if (const std::optional<std::string> holder = holderLine(true)) {
      lines.push_back(*holder);
    }
    // The user-state database beside the database that the app does not
    // read goes with the history, and is said to, after its folder's line.
    const std::string unusedFolder = unusedUserState ? PathText::folder(*unusedUserState) : std::string();
    // Called after each folder's line, so the note about the unused user-state database follows
    // the line of the folder it lies in.
    const auto sayUnused = [&](const std::string& folder) {
      if (unusedUserState && folder == unusedFolder) {
        lines.push_back("The " + shown(*unusedUserState, folder) + " in " + folder +
                        " holds statuses and notes that this app does not read (it reads " + notesPath() +
                        "); it goes to the Trash with the recorded history.");
      }
    };
    if (trashesDataFolder) {
      lines.push_back((notesApart() ? "Recorded history: " : "Recorded history, statuses and notes: ") + dataFolder +
                      " goes to the Trash.");
      sayUnused(dataFolder);
    }
    std::vector<std::string> oneByOne = dataFiles;
    // The folders follow the files, so a group that shares a folder names its files first.
    oneByOne.insert(oneByOne.end(), dataFolders.begin(), dataFolders.end());
    for (const FolderFiles& files : byFolder(oneByOne)) {
      lines.push_back(filesLine(files.paths, files.folder));
      sayUnused(files.folder);
    }
    if (!keptDataFiles.empty()) {
      std::string kept;
      for (const KeptFile& file : keptDataFiles) {
        // Entries are comma-separated, and each is shown by its name when it lies in the data
        // folder.
        kept += (kept.empty() ? "" : ", ") + shown(file.path, dataFolder) + " (" + file.reason + ")";
      }
      lines.push_back("Not moved, as Quillmere never follows a link or moves what is not its own: " + kept +
                      ".");
    }
    // With a log folder that neither goes whole nor has files to move, no log line is written.
    if (logFolder && trashesLogFolder) {
      lines.push_back("The collector's log: " + *logFolder + " goes to the Trash.");
    } else if (logFolder && !logFiles.empty()) {
      lines.push_back("The collector's log goes to the Trash from " + *logFolder + ": " +
                      RecordedFiles::compactNames(logFiles) + ". Nothing else there moves.");
    }
  }
  return lines;
}

std::optional<std::string> UninstallPlan::holderLine(bool deletingData) const {
  if (const std::optional<std::string> refused = refusal(deletingData)) {
    return refused;
  }
  if (!deletingData || !outsideCollector) {
    return std::nullopt;
  }
  // This is reached only when refusal gave none, which with a holder set means it has a pid and is
  // not unstoppable, so *pid is there.
  return "The collector recording from outside Quillmere (pid " + std::to_string(*outsideCollector->pid) +
         "): it is stopped first, after it wrote what it holds.";
}

std::optional<std::string> UninstallPlan::refusal(bool deletingData) const {
  // A refusal arises only while data is being deleted and the holder has no pid or cannot be
  // stopped.
  if (!deletingData || !outsideCollector || (outsideCollector->pid && !outsideCollector->unstoppable)) {
    return std::nullopt;
  }
  return CollectorLockHolder::stopAdvice(databasePath, *outsideCollector);
}

std::optional<std::string> UninstallPlan::blockedNote(bool deletingData) const {
  if (!refusal(deletingData)) {
    return std::nullopt;
  }
  return "Not while " + CollectorLockHolder::describe(*outsideCollector) +
         " holds the database. Untick the box to uninstall and keep the history.";
}

std::string UninstallPlan::heading(bool deletingData) const {
  // The whole list is built just to tell whether it is empty.
  return items(deletingData).empty() ? "Nothing of Quillmere is installed besides the app itself." : "This removes:";
}

std::string UninstallPlan::deleteDataTitle() const {
  return logFolder ? "Also move recorded history and the log to the Trash" : "Also move recorded history to the Trash";
}

bool UninstallPlan::databaseNotOurs() const {
  return std::any_of(keptDataFiles.begin(), keptDataFiles.end(), [this](const KeptFile& file) {
    // Only notOursReason counts here; databaseKept below also counts unsettledReason.
    return file.path == databasePath && file.reason == QuillmereDatabases::notOursReason;
  });
}

bool UninstallPlan::databaseKept() const {
  return std::any_of(keptDataFiles.begin(), keptDataFiles.end(), [this](const KeptFile& file) {
    return file.path == databasePath &&
           (file.reason == QuillmereDatabases::notOursReason || file.reason == QuillmereDatabases::unsettledReason);
  });
}

std::optional<Trash::Folder> UninstallPlan::folderOf(const std::string& path) const {
  // The same "." rule as UninstallLook uses for a bare name, so the lookup keys match.
  const std::string folder = PathText::folder(path).empty() ? "." : PathText::folder(path);
  const auto looked = std::find_if(folders.begin(), folders.end(),
                                   [&folder](const LookedFolder& seen) { return seen.path == folder; });
  return looked == folders.end() ? std::nullopt : std::optional<Trash::Folder>(looked->folder);
}

std::string UninstallPlan::closingNote(bool deletingData) const {
  if (deletingData) {
    return moveAppNote;
  }
  // What stays and where; a database that is not Quillmere's holds no
  // history of it, and the notes beside it are then named on their own.
  const bool history = !databaseNotOurs();
  const std::string notes = notesPath();
  const bool notesThere =
      notesApart() || (!history && std::any_of(dataFiles.begin(), dataFiles.end(), [&notes](const std::string& path) {
                         return RecordedFiles::isFileOf(path, notes);
                       }));
  struct Kept {
    std::string what;
    bool plural;
    std::string where;
  };
  std::vector<Kept> kept;
  if (history) {
    kept.push_back({"recorded history", false, dataFolder});
  }
  if (notesThere) {
    kept.push_back({"statuses and notes", true, notes});
  }
  if (logFolder) {
    kept.push_back({"the log", false, *logFolder});
  }
  std::string text;
  // For example, history at /d, notes at /n/u.sqlite and a log at /l give "Recorded history stays
  // in /d, statuses and notes in /n/u.sqlite and the log in /l".
  for (size_t index = 0; index < kept.size(); ++index) {
    if (index == 0) {
      text = kept[0].what + (kept[0].plural ? " stay in " : " stays in ") + kept[0].where;
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else {
      text += (index + 1 == kept.size() ? " and " : ", ") + kept[index].what + " in " + kept[index].where;
    }
  }
  if (!text.empty()) {
    // kept is never empty here, since the text is not. A single plural entry such as the notes
    // alone still reads "them".
    const bool several = kept.size() > 1 || kept[0].plural;
    text += std::string("; installing Quillmere again picks ") + (several ? "them" : "it") + " up. ";
  }
  // Said even when nothing else stays, so the text may start with the path.
  if (!history) {
    text += databasePath + " is not a Quillmere database and stays as it is. ";
  }
  return text + moveAppNote;
}
