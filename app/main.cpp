// The menu-bar app Quillmere. Launched with "--collector <request>" it runs
// that one request against the collector without any window, prints its
// report and exits with its status.

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CollectorCommand.h"
#include "app/CollectorControllerFactory.h"
#include "app/DebugLog.h"
#include "app/LaunchOptions.h"
#include "core/findings/UserStateLocation.h"
#include "platform/HomeFolder.h"

namespace {

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return "/";
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);

  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const LaunchOptions options = LaunchOptions::parse(arguments, currentDirectory());
  DebugLog::setEnabled(options.debugLog);

  const std::string home = platform::homeFolder();
  const std::map<std::string, std::string> environment = processEnvironment();
  const std::string databasePath = options.resolvedDatabasePath(environment, home);

  DebugLog::log([&] {
    return "launch: user state " +
           UserStateLocation::databasePath(databasePath, options.userDatabasePath, environment);
  });
  DebugLog::log([&] {
    return "launch: database " + databasePath + ", window " +
           (options.openSection ? std::string(toString(*options.openSection)) : std::string("closed"));
  });
  for (const std::string& warning : options.warnings) {
    DebugLog::log([&] { return "argument: " + warning; });
  }

  const std::unique_ptr<CollectorController> collector = makeCollectorController(options, home);

  if (!options.collectorCommand) {
    // The windows and the status item come with the app model; until then a
    // launch ends after its start-up.
    return 0;
  }
  const CollectorRequest request = *options.collectorCommand;
  int32_t status = 0;
  QTimer::singleShot(0, &application, [&] {
    runCollectorRequest(request, *collector, [&](int32_t result) {
      status = result;
      QCoreApplication::exit(result);
    });
  });
  application.exec();
  return status;
}
