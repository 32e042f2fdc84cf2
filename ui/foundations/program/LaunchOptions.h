#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/CollectorRequest.h"

// The app's parsed command line, read once at launch. Every option is
// optional, parsing never fails, words that are not options are ignored, and
// every problem becomes a warning text.
struct LaunchOptions {
  static constexpr std::string_view openWindowOption = "--open-window";
  static constexpr std::string_view databaseOption = "--db";
  static constexpr std::string_view userDatabaseOption = "--user-db";
  static constexpr std::string_view debugLogOption = "--debug-log";
  static constexpr std::string_view closeWindowAfterOption = "--debug-close-window-after";
  static constexpr std::string_view ignoreOcclusionOption = "--debug-ignore-occlusion";
  static constexpr std::string_view showPopoverOption = "--debug-show-popover";
  static constexpr std::string_view debugAgentOption = "--debug-agent";
  static constexpr std::string_view collectorOption = "--collector";
  static constexpr std::string_view leaveCollectorOption = "--leave-collector";
  static constexpr std::string_view helpOption = "--help";
  static constexpr std::string_view shortHelpOption = "-h";
  static constexpr std::string_view versionOption = "--version";
  // The status of a launch with an option or a section the app does not know,
  // and of a collector request refused for its arguments (EX_USAGE).
  static constexpr int unknownOptionStatus = 64;

  // The section the main window opens on at launch.
  std::optional<AppSection> openSection;
  // The first "--open-window" value that names no section, as typed.
  std::optional<std::string> unknownSection;
  // Open the Settings window once at launch.
  bool opensSettings = false;
  // Open the popover about a second after launch.
  bool showsPopover = false;
  // The collector database to read instead of the default one (absolute, standardized).
  std::optional<std::string> databasePath;
  // The user-state database to use instead of the one next to the collector database.
  std::optional<std::string> userDatabasePath;
  // The debug log for the whole run.
  bool debugLog = false;
  // Close the main window again this many seconds after it appeared.
  std::optional<double> closeWindowAfterSeconds;
  // The main window counts as visible even when covered.
  bool ignoresOcclusion = false;
  // The property-list file name of the collector agent to manage instead of the shipped one.
  std::optional<std::string> debugAgentPlist;
  // Run this one collector request and exit.
  std::optional<CollectorRequest> collectorCommand;
  // Skip the collector launch check.
  bool leavesCollector = false;
  // Print the usage ("--help", "-h") or the version ("--version") and exit.
  bool printsHelp = false;
  bool printsVersion = false;
  // Parse problems, in the order they occurred.
  std::vector<std::string> warnings;
  // The words that are neither options nor their values, in order (the
  // links a desktop passes, among others).
  std::vector<std::string> otherArguments;

  LaunchOptions() = default;
  LaunchOptions(std::optional<AppSection> openSection, std::optional<std::string> databasePath,
                std::optional<std::string> userDatabasePath, bool debugLog,
                std::optional<double> closeWindowAfterSeconds, bool ignoresOcclusion,
                std::vector<std::string> warnings);

  // The options of the arguments (without the program's own path); relative
  // paths are resolved against `currentDirectory`, an absolute path.
  static LaunchOptions parse(const std::vector<std::string>& arguments, const std::string& currentDirectory);

  // The database the app reads: databasePath, else QUILLMERE_DB of the
  // environment when set and not empty, else the default path under home.
  std::string resolvedDatabasePath(const std::map<std::string, std::string>& environment,
                                   const std::string& home) const;
  // The database the managed collector records into: databasePath only
  // together with debugAgentPlist, else the default path under home whatever
  // QUILLMERE_DB says.
  std::string collectorDatabasePath(const std::string& home) const;

  // The warning of a "--collector" without one of the requests' names:
  // "--collector needs one of: status, check, …, uninstall-all".
  static std::string collectorWarning();
  // A "--collector" was given without a request it knows.
  bool mistypesCollectorRequest() const;
  // The warning of a "--db" (or else "--user-db") given without a path:
  // "--db needs the path of a database; using the default database".
  static std::string pathWarning(std::string_view option);
  // The first of "--db" and "--user-db" given without a path (none after it,
  // an empty one, "--db=", or an option word after it), as its option text.
  std::optional<std::string> optionWithoutPath() const;
  // Why the collector request is refused: one that may start, stop, pause,
  // move or remove something would otherwise act on the default database,
  // which nobody named, where "--db" or "--user-db" was given without a path:
  // "--db needs the path of a database; --collector uninstall-all was not
  // run". None without a request, for "status", which only reads, and when
  // every path option had its path.
  std::optional<std::string> collectorRequestProblem() const;
  // The other arguments that begin with "-" (a lone "-" aside): options the
  // app does not know, in order.
  std::vector<std::string> unknownOptions() const;
  // Why the launch is refused with the usage (EX_USAGE): "unknown option
  // '-x'" for the first unknown option, else "unknown section 'x' for
  // --open-window"; none when neither.
  std::optional<std::string> usageProblem() const;

  // What "--help" prints: the options and what they do.
  static std::string usage();
  // What "--version" prints: "Quillmere 0.1.6".
  static std::string versionText();

  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

namespace LaunchPaths {
// A "--db" or "--user-db" path made absolute: a leading "~" or "~/" is the
// user's home folder, "~name" that user's (an unknown name stays as written),
// a relative path joins the current directory; then empty and "." components
// go, ".." removes the one before it (never above "/"), and no "/" ends it.
std::string normalized(std::string_view path, const std::string& currentDirectory);
}  // namespace LaunchPaths
