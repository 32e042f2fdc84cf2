#pragma once

#include <optional>
#include <string>
#include <vector>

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
  // The folder of the collector database (absolute).
  std::string dataFolder;
  // The data folder goes to the Trash whole: it is there and bears
  // Quillmere's own name.
  bool trashesDataFolder = false;
  // Otherwise the files of Quillmere's that go (absolute paths, in the order
  // RecordedFiles names them)...
  std::vector<std::string> dataFiles;
  // ...and those of Quillmere's names that stay, each with why ("a link").
  struct KeptFile {
    std::string path;
    std::string reason;
    friend bool operator==(const KeptFile&, const KeptFile&) = default;
  };
  std::vector<KeptFile> keptDataFiles;
  // The collector's log folder (absolute); none while there is no such folder
  // (a collector run in a terminal logs there instead).
  std::optional<std::string> logFolder;

  // The lines of the confirmation's list.
  std::vector<std::string> items(bool deletingData) const;
  // The sentence above the list; it says so when the list is empty.
  std::string heading(bool deletingData) const;
  // The checkbox that also moves the recorded data to the Trash.
  std::string deleteDataTitle() const;
  // The sentence under the list.
  std::string closingNote(bool deletingData) const;

  friend bool operator==(const UninstallPlan&, const UninstallPlan&) = default;
};
