// The menu-bar app Quillmere: a tray icon with its popover, the main window,
// Settings and the first-run window. Launched with "--collector <request>"
// it runs that one request against the collector without any window (and
// without needing a display), prints its report and exits with its status;
// "--help" and "--version" need no display either.

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/CollectorCommand.h"
#include "app/shell/CollectorControllerFactory.h"
#include "app/shell/DisplayProbe.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/program/GraphicalSession.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "app/shell/LinkHandOff.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/SingleApp.h"
#include "app/shell/Updates.h"
#include "base/LineEscapes.h"
#include "core/collector-support/StoreMove.h"
#include "core/findings/UserStateLocation.h"
#include "core/storage/StoreLocation.h"
#include "design/AppIcon.h"
#include "design/DesignStyle.h"
#include "design/DesktopAppearance.h"
#include "platform/HomeFolder.h"
#include "platform/linux/HeapRelease.h"

namespace {

// The app's own line on standard error, "Quillmere: <message>": the paths,
// arguments and names it quotes are escaped, so the message stays on its line
// and holds no terminal control.
void printLine(std::string_view message) {
  std::fputs(("Quillmere: " + LineEscapes::escaped(message) + "\n").c_str(), stderr);
}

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

// The launch's first lines: the user-state and collector databases, the
// window asked for, and every problem with the arguments.
void logLaunch(const LaunchOptions& options, const std::string& databasePath,
               const std::map<std::string, std::string>& environment) {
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
}

// The socket of single-instance and link hand-off, saying in the log and on
// standard error when the folder under /tmp was passed over and when no
// folder could be had (single-instance is then off).
LinkHandOff::SocketPlace singleInstanceSocket(const std::map<std::string, std::string>& environment) {
  LinkHandOff::SocketPlace place = LinkHandOff::socketPlace(environment);
  if (place.problem.empty()) {
    return place;
  }
  const std::string message =
      place.path ? "single instance: " + place.problem + "; using " + *place.path + " instead"
                 : "single instance is off: no private folder for its socket: " + place.problem +
                       "; a second launch will start a second app";
  DebugLog::log([&] { return message; });
  printLine(message);
  return place;
}

// What the launch made for single-instance goes with it, however it ends
// once it has claimed: the lock file where it made it (while it still holds
// the lock), then the socket's folder where it made it and that is left
// empty. The app's socket is closed before, with the app.
class SingleInstanceLeftovers {
 public:
  SingleInstanceLeftovers(const LinkHandOff::SocketPlace& place, std::optional<InstanceLock>& instance)
      : place_(place), instance_(instance) {}
  SingleInstanceLeftovers(const SingleInstanceLeftovers&) = delete;
  SingleInstanceLeftovers& operator=(const SingleInstanceLeftovers&) = delete;
  ~SingleInstanceLeftovers() {
    if (instance_) {
      instance_->removeMadeFile();
    }
    LinkHandOff::removeMadeFolder(place_);
  }

 private:
  const LinkHandOff::SocketPlace& place_;
  std::optional<InstanceLock>& instance_;
};

// Why a launch asking for `asked` opened nothing: one app per user, and the
// running one shows another database (or would not say which).
std::string otherDatabaseRefusal(const std::string& asked, const SingleApp::Claim& claim) {
  const std::string running = claim.outcome == SingleApp::Outcome::otherDatabase
                                  ? "already running with the database " + claim.runningDatabase
                                  : "already running, and it did not say which database it shows";
  return running + ", so " + asked + " was not opened; quit Quillmere first to open it";
}

// Moves the default database from an earlier version's place once, when the
// app reads the default one; the outcome's line goes to stderr.
void moveDefaultFiles(const LaunchOptions& options, const std::string& home,
                      const std::map<std::string, std::string>& environment) {
  const auto given = environment.find(std::string(StoreLocation::environmentVariable));
  if (options.databasePath || (given != environment.end() && !given->second.empty())) {
    return;
  }
  const StoreMove::Outcome outcome = StoreMove::moveDefaultFiles(environment, home);
  if (!outcome.logLine.empty()) {
    printLine(outcome.logLine);
    DebugLog::log([&] { return "launch: " + outcome.logLine; });
  }
}

// The appearance colours resolve for, as the debug log names it.
void logAppearance(Appearance appearance) {
  DebugLog::log([appearance] {
    switch (appearance) {
      case Appearance::light:
        return std::string("appearance: light");
      case Appearance::dark:
        return std::string("appearance: dark");
      case Appearance::lightContrast:
        return std::string("appearance: light, increased contrast");
      case Appearance::darkContrast:
        return std::string("appearance: dark, increased contrast");
    }
    return std::string("appearance: light");
  });
}

int runCollectorCommand(int argc, char** argv, const LaunchOptions& options, const std::string& home,
                        const std::map<std::string, std::string>& environment) {
  QCoreApplication application(argc, argv);
  moveDefaultFiles(options, home, environment);
  logLaunch(options, options.resolvedDatabasePath(environment, home), environment);
  const std::unique_ptr<CollectorController> collector = makeCollectorController(options, home);
  // The update glue exists from the start, in this mode too.
  Updates::shared();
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

}  // namespace

int main(int argc, char** argv) {
  platform::returnLargeBuffersWhenFreed();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const LaunchOptions options = LaunchOptions::parse(arguments, currentDirectory());
  DebugLog::setEnabled(options.debugLog);
  const std::string home = platform::homeFolder();
  const std::map<std::string, std::string> environment = processEnvironment();

  // The usage, the version, and options and sections the app does not know
  // are answered before anything that needs a display.
  if (options.printsHelp || options.printsVersion) {
    std::fputs((options.printsHelp ? LaunchOptions::usage() : LaunchOptions::versionText()).c_str(), stdout);
    return 0;
  }
  if (const std::optional<std::string> problem = options.usageProblem()) {
    printLine(*problem);
    std::fputs(("\n" + LaunchOptions::usage()).c_str(), stderr);
    return LaunchOptions::unknownOptionStatus;
  }
  // A one-shot command needs no display; a mistyped one runs nothing.
  if (options.mistypesCollectorRequest()) {
    return CollectorCommand::refuseMistypedRequest(STDERR_FILENO);
  }
  // A request that acts, on a database or notes file whose option came
  // without a path, touches nothing rather than the default ones.
  if (const std::optional<std::string> problem = options.collectorRequestProblem()) {
    printLine(*problem);
    return LaunchOptions::unknownOptionStatus;
  }
  if (options.collectorCommand) {
    return runCollectorCommand(argc, argv, options, home, environment);
  }
  // A link of the app's own that it cannot open is refused in one line, by
  // the app's first launch and by a later one alike, before it is handed on.
  if (const std::optional<std::string> problem = QuillmereApp::unknownLinkProblem(options)) {
    printLine(*problem);
    return LaunchOptions::unknownOptionStatus;
  }

  // Nothing names a display: said before anything is made.
  const std::optional<std::vector<GraphicalSession::Display>> displays =
      GraphicalSession::displays(environment, options.otherArguments);
  if (displays && displays->empty()) {
    printLine(GraphicalSession::refusal({}));
    return 1;
  }

  // One app per user: the launch that takes the instance lock is the app;
  // a later one hands its links, and the window its options ask for, to the
  // running one and ends, without a display of its own: a burst of launches
  // then makes no X connections that come and go while the app connects. An
  // app that is still starting gets 20 s to listen.
  LinkHandOff::SocketPlace place = singleInstanceSocket(environment);
  std::optional<InstanceLock> instance;
  const SingleInstanceLeftovers leftovers(place, instance);
  if (place.path) {
    const QCoreApplication claiming(argc, argv);
    const std::vector<std::string> links = QuillmereApp::handOverLinks(options);
    SingleApp::Claim claim = SingleApp::claim(*place.path, links, options.databasePath, instance, 20000);
    // The socket's folder went as the app that made it quit: it is made
    // again, a few times at most, so that this launch does not run beside
    // the next one.
    for (int again = 0; claim.outcome == SingleApp::Outcome::folderGone && again < 3; ++again) {
      place = singleInstanceSocket(environment);
      if (!place.path) {
        break;
      }
      claim = SingleApp::claim(*place.path, links, options.databasePath, instance, 20000);
    }
    switch (claim.outcome) {
      case SingleApp::Outcome::app:
      case SingleApp::Outcome::folderGone:
        break;
      case SingleApp::Outcome::handedOver:
        DebugLog::log([&] { return "links: handed " + std::to_string(links.size()) + " to the running Quillmere"; });
        return 0;
      case SingleApp::Outcome::notAnswered:
        std::fprintf(stderr, "Quillmere is already running but did not answer at %s.\n",
                     LineEscapes::escaped(*place.path).c_str());
        return 1;
      case SingleApp::Outcome::otherDatabase:
      case SingleApp::Outcome::databaseUntold:
        printLine(otherDatabaseRefusal(*options.databasePath, claim));
        return 1;
    }
  }

  // Without a display server that answers, or with an X display whose
  // server lacks the screen named, Qt would abort; one line says which were
  // asked instead (the instance lock's file and the socket's folder go
  // again where this launch made them). The probe's X connection stays open
  // until Qt has its own.
  DisplayProbe display;
  if (const std::optional<std::string> problem =
          GraphicalSession::problem(displays, [&display](const GraphicalSession::Display& tried) { return display.ask(tried); })) {
    printLine(*problem);
    return 1;
  }
  QApplication application(argc, argv);
  display.release();
  // A menu-bar app: closing its last window does not end it.
  application.setQuitOnLastWindowClosed(false);
  // Every window's icon, and the first-run header's.
  application.setWindowIcon(AppIcon::icon());
  QGuiApplication::setDesktopFileName(QString::fromLatin1(AppIcon::name));
  DesignStyle::install();
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");

  moveDefaultFiles(options, home, environment);
  logLaunch(options, options.resolvedDatabasePath(environment, home), environment);
  // From the first window on, colours follow the desktop's light or dark mode
  // and its contrast, and change with them while the app runs.
  DesktopAppearance appearance;
  logAppearance(appearance.appearance());
  QObject::connect(&appearance, &DesktopAppearance::appearanceChanged, &appearance, &logAppearance);
  QuillmereApp app(QuillmereApp::Launch{options, home, environment, place.path});
  return application.exec();
}
