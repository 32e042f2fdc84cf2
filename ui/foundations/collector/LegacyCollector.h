#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// A collector that a developer script installed as a background service of
// its own, with its programs copied into a folder of the script's choice and
// the command-line tool linked onto the PATH. The app finds it, stops it and
// removes its files, keeping the database it recorded into.
struct LegacyCollector {
  static const std::string defaultLabel;

  std::string label;
  std::string plistPath;
  std::string linkDirectory;

  // What belongs to one installation.
  struct Files {
    std::string plist;
    // The collector and the command-line tool the script copied, only those
    // that exist, in that order.
    std::vector<std::string> binaries;
    // The PATH link, only when it points at the copied tool.
    std::optional<std::string> link;
    // The database named by the installation's "--db" argument.
    std::optional<std::string> databasePath;

    friend bool operator==(const Files&, const Files&) = default;
  };

  // From QUILLMERE_AGENT_LABEL, QUILLMERE_LAUNCH_AGENTS and
  // QUILLMERE_LINK_DIR in `environment`, else the defaults under `home`.
  static LegacyCollector make(const std::map<std::string, std::string>& environment, const std::string& home);

  // A file exists at the property list's path.
  bool isInstalled() const;
  // Reads the installation's files. Never fails: an unreadable property list
  // gives an installation of the list alone.
  Files files() const;
  // Deletes the files, each failure ignored; throws CollectorFileError when
  // the property list is still there afterwards. The database is never
  // touched.
  static void remove(const Files& files);

  friend bool operator==(const LegacyCollector&, const LegacyCollector&) = default;
};
