#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/collector-support/CollectorLockHolder.h"
#include "ui/foundations/services/Trash.h"

// What an uninstall will remove, worked out before anything is touched, so
// that the user confirms exactly what happens. It names only what is there.
struct UninstallPlan {
  // Quillmere's systemd user service is installed.
  bool removesService = false;
  // The app opens at login (its autostart entry is there).
  bool removesLoginItem = false;
  // The command-line link is the app's (installed or replaceable).
  bool removesCommandLineLink = false;
  // Display paths ("~/…") of the app's installed guide files, Claude Code first.
  std::vector<std::string> guides;
  // The script-installed collector is present.
  bool removesLegacyAgent = false;
  // The collector database and its folder (absolute).
  std::string databasePath;
  std::string dataFolder;
  // The statuses and notes the app reads: its user-state database (absolute;
  // empty: the one beside the database).
  std::string userStatePath;
  // The data folder goes to the Trash whole: it is there and bears
  // Quillmere's own name.
  bool trashesDataFolder = false;
  // The files of Quillmere's that go one by one (absolute paths, in the order
  // RecordedFiles names them): from a data folder that does not go whole,
  // its files; and the user-state database's files where they lie outside a
  // folder that goes whole...
  std::vector<std::string> dataFiles;
  // The folders of Quillmere's that go one by one, from the default data
  // folder while it does not go whole: the agent's and the captures' folders
  // where each is a folder of the user's own (absolute paths, by name). Each
  // goes whole, whatever it holds, as it would with the data folder...
  std::vector<std::string> dataFolders;
  // ...and those of Quillmere's names that stay, each with why ("a link").
  struct KeptFile {
    std::string path;
    std::string reason;
    friend bool operator==(const KeptFile&, const KeptFile&) = default;
  };
  std::vector<KeptFile> keptDataFiles;
  // The user-state database beside the database when the app reads another
  // one: Quillmere's own file by name in the data folder, it goes with the
  // recorded history (in the folder that goes whole, or among dataFiles).
  // None when nothing of it goes or it is the one the app reads.
  std::optional<std::string> unusedUserState;
  // The pause marker, when something is at its path: the uninstall removes it
  // (or moves it with the data) when it is the user's own file, else leaves
  // it in place for the reason given here.
  struct Marker {
    std::string path;
    std::optional<std::string> keptBecause;
    friend bool operator==(const Marker&, const Marker&) = default;
  };
  std::optional<Marker> pauseMarker;
  // A collector that records into the database while the app's service runs
  // none (one started in a terminal): the data moves only once it stopped,
  // which the uninstall does first when it is the user's own collector.
  std::optional<CollectorLockHolder::Holder> outsideCollector;
  // The collector's log folder (absolute), while something of the log is
  // there to move: none while there is no such folder (a collector run in a
  // terminal logs there instead) or it holds nothing of Quillmere's.
  std::optional<std::string> logFolder;
  // The log folder goes to the Trash whole: it is a folder of the user's that
  // holds nothing but the collector's log files. Anyone may call a folder
  // "Quillmere", and $XDG_STATE_HOME may be any folder...
  bool trashesLogFolder = false;
  // ...else only the log files of the user's own in it go (absolute paths);
  // one of their names that is not (a link) stays, among keptDataFiles.
  std::vector<std::string> logFiles;
  // The folders the plan looked in (absolute), each as it was then: an item
  // of the plan moves only from the very folder it was seen in.
  struct LookedFolder {
    std::string path;
    Trash::Folder folder;
    friend bool operator==(const LookedFolder&, const LookedFolder&) = default;
  };
  std::vector<LookedFolder> folders;

  // The lines of the confirmation's list.
  std::vector<std::string> items(bool deletingData) const;
  // The line of the list about what holds the database (the refusal, or the
  // collector from outside that is stopped first); none without such a
  // holder or while the data stays.
  std::optional<std::string> holderLine(bool deletingData) const;
  // Why nothing may be uninstalled: the data would go while a collector that
  // Quillmere may not stop records into it. None otherwise.
  std::optional<std::string> refusal(bool deletingData) const;
  // Why Uninstall is not offered, said beside the button: the pid that keeps
  // it (refusal). None while it is offered.
  std::optional<std::string> blockedNote(bool deletingData) const;
  // The sentence above the list; it says so when the list is empty.
  std::string heading(bool deletingData) const;
  // The checkbox that also moves the recorded data to the Trash.
  std::string deleteDataTitle() const;
  // The sentence under the list.
  std::string closingNote(bool deletingData) const;
  // The database the plan is for is a file that is not Quillmere's, which
  // stays as it is (kept as not a Quillmere database).
  bool databaseNotOurs() const;
  // The database stays for what it is: not Quillmere's, or not told, its
  // folder changing as the plan looked at it.
  bool databaseKept() const;
  // The folder the item at `path` was seen in; none where the plan did not
  // look in its folder.
  std::optional<Trash::Folder> folderOf(const std::string& path) const;

  friend bool operator==(const UninstallPlan&, const UninstallPlan&) = default;

 private:
  // The user-state database the app reads.
  std::string notesPath() const;
  // It lies outside the data folder (and so is named on its own).
  bool notesApart() const;

  // "<what> go(es) to the Trash from <folder>: <names>. Nothing else there moves."
  std::string filesLine(const std::vector<std::string>& paths, const std::string& folder) const;
};
