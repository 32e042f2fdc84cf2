#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ProcessEnvironment.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/LiveClock.h"

class CollectorSystem;
class FileManager;
class UserDefaults;

// What the factory takes from the process; tests give their own.
struct CollectorControllerContext {
  std::string bundlePath;
  std::map<std::string, std::string> environment;
  FileManager* fileManager = nullptr;
  UserDefaults* defaults = nullptr;
  // Waits of the controller.
  std::shared_ptr<LiveClock> clock;
  // Makes the service layer for a property-list name, a bundle and the
  // database its service records into (empty: the collector's default).
  std::function<std::shared_ptr<CollectorSystem>(const std::string& plistName, const std::string& bundlePath,
                                                 const std::string& databasePath)>
      makeSystem;

  // The running bundle, this process's environment, the standard file
  // manager and user defaults, the continuous clock and the systemd service.
  static CollectorControllerContext process();
};

// This process's environment as a map.
using platform::processEnvironment;

// The label prefix of test set-ups: the app's identifier without its last
// part ("app.quillmere").
std::string testLabelPrefix();

// The app's one collector controller: the bundle's agent (or the one named by
// "--debug-agent"), the database the app reads (as LaunchOptions resolves it
// from "--db" and QUILLMERE_DB), the older script-installed collector to
// look for, and the home folder for the link and guides. Writes the debug-log
// line "collector: <label> from <plist>, database <path>".
std::unique_ptr<CollectorController> makeCollectorController(const LaunchOptions& options, const std::string& home);
std::unique_ptr<CollectorController> makeCollectorController(const LaunchOptions& options, const std::string& home,
                                                             const CollectorControllerContext& context);
