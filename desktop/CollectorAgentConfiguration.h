#pragma once

#include <string>

// Where the collector of this app bundle lives, which property list in the
// bundle describes its background service, the service's label, which
// database it records into, and the statuses and notes the app keeps beside
// that history.
struct CollectorAgentConfiguration {
  // The app's reverse-DNS identifier followed by ".collector".
  static const std::string defaultLabel;
  // The default label followed by ".plist".
  static const std::string defaultPlistName;
  // The folder of the bundle that holds the service's property list.
  static constexpr const char* agentsFolder = "Contents/Library/LaunchAgents";

  std::string plistName;
  std::string label;
  std::string collectorPath;
  std::string commandLinePath;
  std::string databasePath;
  // The user-state database the app reads ("--user-db", else
  // QUILLMERE_USER_DB); empty: the one beside the database.
  std::string userStatePath;

  // Reads the label from the bundle's property list; the default label when
  // the list cannot be read or has no text "Label". Never fails.
  static CollectorAgentConfiguration make(const std::string& bundlePath, const std::string& plistName,
                                          const std::string& databasePath);

  // The property list of `plistName` inside a bundle.
  static std::string plistPath(const std::string& bundlePath, const std::string& plistName);

  // The pause marker of the configuration's database.
  std::string pauseMarkerPath() const;

  friend bool operator==(const CollectorAgentConfiguration&, const CollectorAgentConfiguration&) = default;
};
