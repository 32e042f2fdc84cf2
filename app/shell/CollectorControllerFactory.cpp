/*
 * Builds the app's collector controller from launch options, a home folder and a context of
 * process-wide services. `process()` fills that context from the running bundle, the process
 * environment, the standard file manager and user defaults, a system clock, and a maker of
 * systemd-backed service layers. `makeCollectorController` resolves the database and builds the
 * agent configuration, including the user-state path. It then picks the legacy script-installed
 * collector to look for. Under a debug agent property list, it keeps the link and guide files in a
 * folder beside the database. Everything is then handed to one controller that waits on the
 * context's clock and works on the shared thread pool.
 */
#include "app/shell/CollectorControllerFactory.h"

#include <unistd.h>

#include "ui/foundations/program/AppBundle.h"
#include "ui/foundations/program/DebugLog.h"
#include "core/findings/AppLink.h"
#include "core/findings/UserStateLocation.h"
#include "core/storage/StoreLocation.h"
#include "desktop/BackgroundRunner.h"
#include "desktop/CollectorAgentConfiguration.h"
#include "desktop/PathText.h"
#include "desktop/linux/SystemdCollectorSystem.h"
#include "ui/foundations/collector/AppLocation.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/collector/LegacyCollector.h"
#include "ui/foundations/live/SystemLiveClock.h"
#include "ui/foundations/services/UserDefaults.h"

// Cuts the bundle identifier at its last dot. For an identifier with no dot, `find_last_of` gives
// npos, so `substr` returns the whole identifier.
std::string testLabelPrefix() {
  const std::string identifier(AppLink::bundleIdentifier);
  return identifier.substr(0, identifier.find_last_of('.'));
}

CollectorControllerContext CollectorControllerContext::process() {
  CollectorControllerContext context;
  context.bundlePath = AppBundle::path();
  context.environment = processEnvironment();
  context.fileManager = &FileManager::standard();
  context.defaults = &UserDefaults::standard();
  context.clock = std::make_shared<SystemLiveClock>();
  // Each call makes a new systemd service layer whose systemctl calls are written to the debug
  // log; it records into `databasePath`.
  context.makeSystem = [](const std::string& plistName, const std::string& bundlePath,
                          const std::string& databasePath) {
    SystemdCollectorSystem::Options options;
    options.tool.log = &DebugLog::systemctl;
    options.databasePath = databasePath;
    return std::make_shared<SystemdCollectorSystem>(plistName, bundlePath, std::move(options));
  };
  return context;
}

std::unique_ptr<CollectorController> makeCollectorController(const LaunchOptions& options, const std::string& home) {
  return makeCollectorController(options, home, CollectorControllerContext::process());
}

std::unique_ptr<CollectorController> makeCollectorController(const LaunchOptions& options, const std::string& home,
                                                             const CollectorControllerContext& context) {
  // A "--debug-agent" property-list name replaces the default one, and its presence switches the
  // rest of this function to the test set-up below.
  const std::string plistName = options.debugAgentPlist.value_or(CollectorAgentConfiguration::defaultPlistName);
  // The database the app reads ("--db", else QUILLMERE_DB, else the default):
  // the one whose lock, pause marker and data the collector commands treat.
  const std::string databasePath = options.resolvedDatabasePath(context.environment, home);
  CollectorAgentConfiguration configuration =
      CollectorAgentConfiguration::make(context.bundlePath, plistName, databasePath);
  // The statuses and notes the app reads beside that history, which an
  // uninstall of the data moves with it.
  configuration.userStatePath =
      UserStateLocation::databasePath(databasePath, options.userDatabasePath, context.environment);

  LegacyCollector legacy;
  std::optional<std::string> filesHome;
  std::optional<std::string> locationProblem;
  // Without a debug agent, the legacy collector is looked for where a script installs it for
  // `home`, and the app's own location is checked. `filesHome` stays none here, and with a debug
  // agent `locationProblem` stays none.
  if (!options.debugAgentPlist) {
    legacy = LegacyCollector::make({}, home);
    locationProblem = AppLocation::linuxProblem(context.bundlePath, home);
  } else {
    const auto label = context.environment.find("QUILLMERE_AGENT_LABEL");
    const std::string databaseFolder = PathText::folder(configuration.databasePath);
    // A label from QUILLMERE_AGENT_LABEL that is set, not empty and not the legacy default lets
    // LegacyCollector read the environment. An unset or default label would point the test at the
    // real script-installed collector.
    if (label != context.environment.end() && !label->second.empty() &&
        label->second != LegacyCollector::defaultLabel) {
      legacy = LegacyCollector::make(context.environment, home);
    } else {
      // A place of its own beside the test database, where no script ever
      // installed anything.
      const std::string folder = PathText::appending(databaseFolder, "no-script-agent");
      legacy.label = testLabelPrefix() + ".test.no-script-agent";
      legacy.plistPath = PathText::appending(folder, "agent.plist");
      legacy.linkDirectory = folder;
    }
    // With a debug agent, the home for the controller's files sits in the database's folder, so a
    // test database in /tmp/t gives /tmp/t/home.
    filesHome = PathText::appending(databaseFolder, "home");
  }

  DebugLog::log([&] {
    return "collector: " + configuration.label + " from " + configuration.plistName + ", database " +
           configuration.databasePath;
  });

  // The service records where the controller looks.
  const std::string serviceDatabase =
      configuration.databasePath == StoreLocation::defaultDatabasePath(context.environment, home) ? std::string() : configuration.databasePath;
  // The default database goes to the service as an empty string, meaning the collector's own
  // default; any other path, such as one from "--db", is passed as it is.
  std::shared_ptr<CollectorSystem> system =
      context.makeSystem(configuration.plistName, context.bundlePath, serviceDatabase);
  return std::make_unique<CollectorController>(std::move(configuration), std::move(legacy), home, filesHome,
                                               locationProblem, std::move(system), *context.fileManager,
                                               *context.defaults, CollectorController::sleepOn(context.clock),
                                               ThreadPoolRunner::shared());
}
