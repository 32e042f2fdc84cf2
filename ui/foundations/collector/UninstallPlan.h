#pragma once

#include <string>
#include <vector>

// What an uninstall will remove, worked out before anything is touched, so
// that the user confirms exactly what happens.
struct UninstallPlan {
  // The command-line link is the app's (installed or replaceable).
  bool removesCommandLineLink = false;
  // Display paths ("~/…") of the app's installed guide files, Claude Code first.
  std::vector<std::string> guides;
  // The script-installed collector is present.
  bool removesLegacyAgent = false;
  // The folder of the collector database (absolute).
  std::string dataFolder;
  // The collector's log folder (absolute).
  std::string logFolder;

  // The lines of the confirmation's list.
  std::vector<std::string> items(bool deletingData) const;
  // The sentence under the list.
  std::string closingNote(bool deletingData) const;

  friend bool operator==(const UninstallPlan&, const UninstallPlan&) = default;
};
