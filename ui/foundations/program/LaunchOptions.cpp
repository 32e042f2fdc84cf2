/*
 * Turns the launch's argument words into a LaunchOptions value in one left-to-right pass and
 * answers questions about it afterwards. parse lets an option that takes a value swallow the next
 * word unless it begins with "-", and turns every bad or missing value into a warning text instead
 * of failing. The later checks (mistypesCollectorRequest, optionWithoutPath,
 * collectorRequestProblem) find those problems again by comparing whole warning strings with what
 * collectorWarning and pathWarning build, so parse must push exactly those texts. Database paths
 * go through LaunchPaths::normalized, which expands a leading tilde and makes the path absolute
 * against the given current directory.
 */
#include "ui/foundations/program/LaunchOptions.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "base/CLocale.h"
#include "base/UnicodeText.h"
#include "core/findings/QuillmereInfo.h"
#include "core/storage/StoreLocation.h"
#include "desktop/PathText.h"
#include "platform/HomeFolder.h"

namespace {

// Copies a view into a string so the option constants can be joined with "+" to literals.
std::string text(std::string_view view) { return std::string(view); }

// A bare file name ending in ".plist": "agent.plist" passes, while "dir/agent.plist" and "x.plis"
// fail; ".plist" alone passes too.
bool isPlistName(std::string_view value) {
  constexpr std::string_view suffix = ".plist";
  return value.size() >= suffix.size() && value.substr(value.size() - suffix.size()) == suffix &&
         value.find('/') == std::string_view::npos;
}

// A finite, non-negative number of seconds, the whole text read in the "C" locale.
std::optional<double> seconds(std::string_view value) {
  const auto number = CLocale::parseDouble(value);
  // NaN and infinity parse as numbers but are refused here, as is anything below 0; 0 itself is
  // kept.
  if (!number || !std::isfinite(*number) || *number < 0) {
    return std::nullopt;
  }
  return number;
}

// "--open-window" with a value: lower-cased, then settings, today or a
// section; any other value is kept (the first one) to refuse the launch.
void openWindow(LaunchOptions& options, const std::string& value) {
  // Lowered so that "Settings" or "TODAY" match, while an unknown value is kept with its original
  // spelling for the message.
  const std::string lowered = UnicodeText::lowerCased(value);
  if (lowered == "settings") {
    options.opensSettings = true;
  } else if (lowered == "today") {
    options.openSection = AppSection::timeline;
  } else if (const auto section = parseAppSection(lowered)) {
    options.openSection = *section;
  } else if (!options.unknownSection) {
    options.unknownSection = value;
  }
}

// "--db" or "--user-db" for the option alone or joined to its value by "=".
std::optional<std::string_view> databaseOptionOf(std::string_view argument) {
  // "--db" and "--db=x" match "--db", but "--dbx" does not, because the character after the prefix
  // must be "=".
  for (const std::string_view option : {LaunchOptions::databaseOption, LaunchOptions::userDatabaseOption}) {
    if (argument.starts_with(option) && (argument.size() == option.size() || argument[option.size()] == '=')) {
      return option;
    }
  }
  return std::nullopt;
}

}  // namespace

// Sets only the listed fields; every other member keeps its default (no flags, no collector
// request, no unknown section).
LaunchOptions::LaunchOptions(std::optional<AppSection> openSection, std::optional<std::string> databasePath,
                             std::optional<std::string> userDatabasePath, bool debugLog,
                             std::optional<double> closeWindowAfterSeconds, bool ignoresOcclusion,
                             std::vector<std::string> warnings)
    : openSection(openSection),
      databasePath(std::move(databasePath)),
      userDatabasePath(std::move(userDatabasePath)),
      debugLog(debugLog),
      closeWindowAfterSeconds(closeWindowAfterSeconds),
      ignoresOcclusion(ignoresOcclusion),
      warnings(std::move(warnings)) {}

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& arguments, const std::string& currentDirectory) {
  LaunchOptions options;
  size_t position = 0;
  while (position < arguments.size()) {
    const std::string& argument = arguments[position];
    // A word that begins with "-" is never a value: it is read as an argument of its own.
    const bool hasCandidate = position + 1 < arguments.size() && !arguments[position + 1].starts_with('-');
    // Empty when there is no candidate, so a value option without one ends up with an empty value
    // and a warning.
    const std::string candidate = hasCandidate ? arguments[position + 1] : std::string();
    // Options that take a value consume their candidate whether it is acceptable or not.
    size_t step = 1;
    // The step becomes 2 only when a candidate exists: for ["--db", "--debug-log"], "--db" gets no
    // path and warns, and "--debug-log" is then read on its own.
    const auto consumeValue = [&] { step = hasCandidate ? 2 : 1; };

    if (argument == openWindowOption) {
      consumeValue();
      if (hasCandidate) {
        openWindow(options, candidate);
      } else {
        // "--open-window" with no value opens on the now section.
        options.openSection = AppSection::now;
      }
    } else if (const std::optional<std::string_view> pathOption = databaseOptionOf(argument)) {
      // "--db <path>", or "--db=<path>" as the tool and the collector take it.
      const bool joined = argument.size() > pathOption->size();
      // The joined form takes no following word, so in "--db=a b" the "b" is read as its own
      // argument.
      if (!joined) {
        consumeValue();
      }
      // "--db=" gives an empty path, as does an explicit empty word after "--db", since an empty
      // word does not begin with "-".
      const std::string path = joined ? argument.substr(pathOption->size() + 1) : candidate;
      // A repeated option overwrites the earlier path, while a later empty one only adds a warning
      // and leaves the earlier path in place.
      if (!path.empty()) {
        (*pathOption == databaseOption ? options.databasePath : options.userDatabasePath) =
            LaunchPaths::normalized(path, currentDirectory);
      } else {
        options.warnings.push_back(pathWarning(*pathOption));
      }
    } else if (argument == debugAgentOption) {
      consumeValue();
      // The candidate is consumed even when it is not a plist name, so "--debug-agent foo"
      // swallows "foo" and warns.
      if (hasCandidate && isPlistName(candidate)) {
        options.debugAgentPlist = candidate;
      } else {
        options.warnings.push_back(text(debugAgentOption) +
                                   " needs a plist file name; managing the shipped collector");
      }
    } else if (argument == collectorOption) {
      consumeValue();
      // An unknown request name is consumed and becomes the exact collectorWarning text, which
      // mistypesCollectorRequest looks for later.
      if (const auto request = hasCandidate ? parseCollectorRequest(candidate) : std::nullopt) {
        options.collectorCommand = *request;
      } else {
        options.warnings.push_back(collectorWarning());
      }
    } else if (argument == closeWindowAfterOption) {
      consumeValue();
      if (const auto number = hasCandidate ? seconds(candidate) : std::nullopt) {
        options.closeWindowAfterSeconds = *number;
      } else {
        options.warnings.push_back(text(closeWindowAfterOption) + " needs a number of seconds");
      }
    } else if (argument == showPopoverOption) {
      options.showsPopover = true;
    } else if (argument == debugLogOption) {
      options.debugLog = true;
    } else if (argument == ignoreOcclusionOption) {
      options.ignoresOcclusion = true;
    } else if (argument == leaveCollectorOption) {
      options.leavesCollector = true;
    } else if (argument == helpOption || argument == shortHelpOption) {
      options.printsHelp = true;
    } else if (argument == versionOption) {
      options.printsVersion = true;
    } else {
      // Everything else lands here in order, links and Qt options alike; a Qt option's value such
      // as "offscreen" after "-platform" arrives as a separate word, because "-platform" is not
      // recognised here and takes a step of 1.
      options.otherArguments.push_back(argument);
    }
    position += step;
  }
  return options;
}

std::string LaunchOptions::resolvedDatabasePath(const std::map<std::string, std::string>& environment,
                                                const std::string& home) const {
  // An explicit "--db" wins; otherwise StoreLocation decides from the given environment and home.
  return databasePath ? *databasePath : StoreLocation::databasePath(environment, home);
}

std::vector<std::string> LaunchOptions::unknownOptions() const {
  // Qt's own options ("-platform offscreen", "-style fusion", ...) are read and
  // taken out by the application object, so they are not unknown; the word
  // after one that takes a value is that value.
  static const std::set<std::string, std::less<>> qtOptionsWithValue = {
      "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
      "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet", "-qmljsdebugger"};
  static const std::set<std::string, std::less<>> qtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                             "-sync"};
  std::vector<std::string> unknown;
  for (size_t index = 0; index < otherArguments.size(); ++index) {
    const std::string& argument = otherArguments[index];
    if (qtOptionsWithValue.contains(argument)) {
      // Skips the Qt option's value: in ["-platform", "offscreen", "-x"] only "-x" is unknown; a
      // trailing "-platform" simply ends the loop.
      ++index;
    } else if (!qtFlags.contains(argument) && argument.starts_with('-') && argument != "-") {
      unknown.push_back(argument);
    }
  }
  return unknown;
}

std::optional<std::string> LaunchOptions::usageProblem() const {
  // Unknown options are checked before the section, so "-x --open-window foo" reports "-x", and
  // only the first unknown option is named.
  if (const std::vector<std::string> unknown = unknownOptions(); !unknown.empty()) {
    return "unknown option '" + unknown.front() + "'";
  }
  if (unknownSection) {
    return "unknown section '" + *unknownSection + "' for " + text(openWindowOption);
  }
  return std::nullopt;
}

std::string LaunchOptions::usage() {
  // The option names in this text are written out, not built from the constants, so renaming a
  // constant leaves the help unchanged.
  return "Usage: Quillmere [--open-window <section>] [--db <path>] [--user-db <path>] [--leave-collector]\n"
         "                 [--debug-log] [--debug-show-popover] [--debug-ignore-occlusion]\n"
         "                 [--debug-close-window-after <seconds>] [--debug-agent <name>.plist] [quillmere://...]...\n"
         "       Quillmere --collector <request> [--db <path>] [--user-db <path>] [--debug-agent <name>.plist]\n"
         "                 [--debug-log]\n"
         "       Quillmere --version | --help\n"
         "\n"
         "The menu-bar app: its icon sits in the system tray, a click opens the popover. A second\n"
         "launch hands its links and the window it asks for to the running app.\n"
         "\n"
         "  --open-window <section>   open the window at launch on now, timeline (or today),\n"
         "                            consumers, findings or week, or open settings\n"
         "  --db <path>               read this collector database instead of $QUILLMERE_DB, or\n"
         "                            when that is not set, the one the collector records into\n"
         "  --user-db <path>          keep the statuses and notes of findings in this database\n"
         "                            instead of the one next to the collector database\n"
         "  --leave-collector         skip the collector check at launch\n"
         "  --collector <request>     run one collector request without a window or a display,\n"
         "                            print a report and exit 0, or 1 when it failed; the requests:\n"
         "                            status, check, start, pause, resume, restart, uninstall,\n"
         "                            uninstall-all\n"
         "  --debug-log               write the app's debug trace to stderr\n"
         "  --debug-show-popover      open the popover about a second after launch\n"
         "  --debug-ignore-occlusion  count the window as visible even when covered\n"
         "  --debug-close-window-after <seconds>\n"
         "                            close the window again that long after it appeared\n"
         "  --debug-agent <name>.plist\n"
         "                            manage the collector service of this name instead of the\n"
         "                            shipped one\n"
         "  --version                 print the version and exit\n"
         "  --help, -h                print this help and exit\n"
         "\n"
         "Exit status: 0, or 1 when a collector request failed; 64 for an option or an\n"
         "--open-window section it does not know, a --collector without one of the requests, or\n"
         "a request other than status with a --db or --user-db without a path.\n";
}

std::string LaunchOptions::versionText() { return "Quillmere " + std::string(QuillmereInfo::version) + "\n"; }

// Joins the request names from CollectorRequests::all, in that order, with ", ". The whole string
// must stay stable, because mistypesCollectorRequest finds the warning by exact equality.
std::string LaunchOptions::collectorWarning() {
  std::string warning = text(collectorOption) + " needs one of: ";
  for (size_t index = 0; index < CollectorRequests::all.size(); ++index) {
    warning += index == 0 ? "" : ", ";
    warning += toString(CollectorRequests::all[index]);
  }
  return warning;
}

bool LaunchOptions::mistypesCollectorRequest() const {
  return std::find(warnings.begin(), warnings.end(), collectorWarning()) != warnings.end();
}

// Any option other than databaseOption gets the user-database ending.
std::string LaunchOptions::pathWarning(std::string_view option) {
  return StoreLocation::pathNeeded(option) +
         (option == databaseOption ? "; using the default database" : "; keeping statuses next to the database");
}

std::optional<std::string> LaunchOptions::optionWithoutPath() const {
  // The first matching warning is taken, so whichever path option came first on the command line
  // is reported.
  const auto pathless = std::find_if(warnings.begin(), warnings.end(), [](const std::string& warning) {
    return warning == pathWarning(databaseOption) || warning == pathWarning(userDatabaseOption);
  });
  if (pathless == warnings.end()) {
    return std::nullopt;
  }
  // Maps the matched warning back to the option text it was built for.
  return *pathless == pathWarning(databaseOption) ? text(databaseOption) : text(userDatabaseOption);
}

std::optional<std::string> LaunchOptions::collectorRequestProblem() const {
  // Requests that only read are never refused, and neither is a launch without a request.
  if (!collectorCommand || CollectorRequests::onlyReads(*collectorCommand)) {
    return std::nullopt;
  }
  const std::optional<std::string> option = optionWithoutPath();
  // With every path option having its path, the request runs against the named or default
  // database.
  if (!option) {
    return std::nullopt;
  }
  return StoreLocation::pathNeeded(*option) + "; " + text(collectorOption) + " " +
         std::string(toString(*collectorCommand)) + " was not run";
}

std::string LaunchOptions::collectorDatabasePath(const std::string& home) const {
  // "--db" counts here only together with a debug agent; otherwise the default comes from the
  // process's own environment, not from a map passed in.
  if (debugAgentPlist && databasePath) {
    return *databasePath;
  }
  return StoreLocation::defaultDatabasePath(StoreLocation::processEnvironment(), home);
}

namespace LaunchPaths {

namespace {

// The path with a leading "~" or "~name" replaced by that home folder.
std::string expandingTilde(std::string_view path) {
  // No tilde leaves the path unchanged; a relative one is then joined to the current directory by
  // normalized.
  if (!path.starts_with('~')) {
    return std::string(path);
  }
  const size_t slash = path.find('/');
  // The user name is the text between "~" and the first "/", and rest keeps that slash:
  // "~alice/db" gives "alice" and "/db"; "~" gives an empty user and an empty rest, so just the
  // home folder.
  const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  // An empty user means the current user's home folder.
  const std::optional<std::string> home =
      user.empty() ? std::optional<std::string>(platform::homeFolder()) : platform::homeFolderOfUser(std::string(user));
  if (!home) {
    return std::string(path);  // an unknown user: "~name" stays a relative component
  }
  return *home + std::string(rest);
}

}  // namespace

std::string normalized(std::string_view path, const std::string& currentDirectory) {
  const std::string expanded = expandingTilde(path);
  if (expanded.starts_with('/')) {
    return PathText::standardizedAbsolute(expanded);
  }
  // With currentDirectory "/work", "data/../db" becomes "/work/data/../db" and then "/work/db".
  return PathText::standardizedAbsolute(currentDirectory + "/" + expanded);
}

}  // namespace LaunchPaths
