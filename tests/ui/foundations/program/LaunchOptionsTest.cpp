/*
 * Checks how LaunchOptions::parse turns a list of launch arguments and a working folder into
 * options, warnings and left-over arguments. Most checks are case tables: a case gives the
 * arguments and a change to a default LaunchOptions, and the two are compared whole. Other tests
 * cover help, version and unknown options; the usage problem that refuses a launch; the
 * seven-field constructor; how the app's and the collector's database paths are chosen; and
 * collector request names. They also check when an acting collector request is refused, and the
 * lexical path standardization that derived paths go through.
 */
#include "ui/foundations/program/LaunchOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "desktop/PathText.h"
#include "platform/HomeFolder.h"

namespace launch_options_test {

// Each warning is compared as a whole string, so these texts must match the parser's wording
// exactly, word for word.
const std::string kCollectorWarning =
    "--collector needs one of: status, check, start, pause, resume, restart, uninstall, uninstall-all";
const std::string kDatabaseWarning = "--db needs the path of a database; using the default database";
const std::string kUserDatabaseWarning =
    "--user-db needs the path of a database; keeping statuses next to the database";
const std::string kSecondsWarning = "--debug-close-window-after needs a number of seconds";
const std::string kAgentWarning = "--debug-agent needs a plist file name; managing the shipped collector";

// A case names only the fields that differ from a default LaunchOptions; because equality compares
// every field, each case also proves that all other fields stay at their defaults. The working
// folder "/Users/me/src" is what relative paths resolve against.
TEST(LaunchOptionsTest, ParsesEveryOptionWithItsValuesAndWarnings) {
  // "~" is the home folder every derived path uses.
  const std::string home = platform::homeFolder();
  using Edit = std::function<void(LaunchOptions&)>;
  // One parse input and the edit that turns a default LaunchOptions into the expected result.
  struct Case {
    std::vector<std::string> arguments;
    Edit expected;  // applied to the defaults
  };
  const std::vector<Case> cases = {
      {{}, [](LaunchOptions&) {}},
      // --open-window
      {{"--open-window"}, [](LaunchOptions& o) { o.openSection = AppSection::now; }},
      {{"--open-window", "--debug-log"},
       [](LaunchOptions& o) {
         o.openSection = AppSection::now;
         o.debugLog = true;
       }},
      {{"--open-window", "Today"}, [](LaunchOptions& o) { o.openSection = AppSection::timeline; }},
      {{"--open-window", "Week"}, [](LaunchOptions& o) { o.openSection = AppSection::week; }},
      {{"--open-window", "SETTINGS"}, [](LaunchOptions& o) { o.opensSettings = true; }},
      {{"--open-window", "findings", "--open-window", "settings"},
       [](LaunchOptions& o) {
         // The section and the settings flag are separate fields, so a later "--open-window
         // settings" keeps the section set before it.
         o.openSection = AppSection::findings;
         o.opensSettings = true;
       }},
      {{"--open-window", "settings", "--open-window", "week"},
       [](LaunchOptions& o) {
         // In the reverse order the settings flag also survives a later section, so both orders
         // give the same two fields.
         o.opensSettings = true;
         o.openSection = AppSection::week;
       }},
      {{"--open-window", "foo", "--db", "/x.sqlite"},
       [](LaunchOptions& o) {
         // An unknown section is kept as written and parsing goes on, so the "--db" after it still
         // takes effect.
         o.unknownSection = "foo";
         o.databasePath = "/x.sqlite";
       }},
      {{"--open-window", "Foo", "--open-window", ""}, [](LaunchOptions& o) { o.unknownSection = "Foo"; }},
      {{"--open-window", "", "--open-window", "week"},
       [](LaunchOptions& o) {
         // An empty section counts as unknown, and the first unknown one is the one kept (the case
         // above keeps "Foo" over a later ""). A later known section still sets openSection beside
         // it.
         o.unknownSection = "";
         o.openSection = AppSection::week;
       }},
      // --db and --user-db
      {{"--db", ""}, [](LaunchOptions& o) { o.warnings = {kDatabaseWarning}; }},
      {{"--db", "", "/after"},
       [](LaunchOptions& o) {
         // The empty value is consumed by "--db", so "/after" is not taken as a path and is left
         // over for the caller.
         o.warnings = {kDatabaseWarning};
         o.otherArguments = {"/after"};
       }},
      {{"--db", "-v"},
       [](LaunchOptions& o) {
         // A word that begins with "-" is not taken as the value, so "--db" warns and "-v" is left
         // over.
         o.warnings = {kDatabaseWarning};
         o.otherArguments = {"-v"};
       }},
      {{"--db"}, [](LaunchOptions& o) { o.warnings = {kDatabaseWarning}; }},
      {{"--db=", "/after"},
       [](LaunchOptions& o) {
         // In the "--db=" form the value is the empty text after "="; the next word is never taken
         // in its place.
         o.warnings = {kDatabaseWarning};
         o.otherArguments = {"/after"};
       }},
      {{"--user-db", ""}, [](LaunchOptions& o) { o.warnings = {kUserDatabaseWarning}; }},
      {{"--user-db="}, [](LaunchOptions& o) { o.warnings = {kUserDatabaseWarning}; }},
      {{"--db=../data/q.sqlite", "--user-db=/u.sqlite"},
       [](LaunchOptions& o) {
         // Relative paths resolve against the working folder and drop their dot segments:
         // "../data/q.sqlite" from "/Users/me/src" gives "/Users/me/data/q.sqlite". Absolute paths
         // stay as written.
         o.databasePath = "/Users/me/data/q.sqlite";
         o.userDatabasePath = "/u.sqlite";
       }},
      {{"--db", "../data/./q.sqlite"}, [](LaunchOptions& o) { o.databasePath = "/Users/me/data/q.sqlite"; }},
      {{"--db", "~/q.sqlite"}, [home](LaunchOptions& o) { o.databasePath = home + "/q.sqlite"; }},
      {{"--db", "~"}, [home](LaunchOptions& o) { o.databasePath = home; }},
      {{"--db", "~root/q.sqlite"},
       [](LaunchOptions& o) { o.databasePath = platform::homeFolderOfUser("root").value() + "/q.sqlite"; }},
      {{"--db", "~no-such-user-qm/q.sqlite"},
       [](LaunchOptions& o) { o.databasePath = "/Users/me/src/~no-such-user-qm/q.sqlite"; }},
      {{"--db", "/a.sqlite", "--db", "/b.sqlite"}, [](LaunchOptions& o) { o.databasePath = "/b.sqlite"; }},
      {{"--db", "/a.sqlite", "--db", ""},
       [](LaunchOptions& o) {
         // A later empty "--db" only warns; the earlier path stays, while two good values keep the
         // last one (the case above).
         o.databasePath = "/a.sqlite";
         o.warnings = {kDatabaseWarning};
       }},
      {{"--db", "//a/../../b//c/./", "--user-db", "notes/u.sqlite"},
       [](LaunchOptions& o) {
         // Tracing "//a/../../b//c/./": doubled slashes collapse, "a" then ".." returns to the
         // root, the second ".." stays at the root, and "." and the trailing slash drop, which
         // leaves "/b/c".
         o.databasePath = "/b/c";
         o.userDatabasePath = "/Users/me/src/notes/u.sqlite";
       }},
      // --collector
      {{"--collector", "Start"}, [](LaunchOptions& o) { o.warnings = {kCollectorWarning}; }},
      {{"--collector", "stop"}, [](LaunchOptions& o) { o.warnings = {kCollectorWarning}; }},
      {{"--collector"}, [](LaunchOptions& o) { o.warnings = {kCollectorWarning}; }},
      {{"--collector", "uninstall-all"}, [](LaunchOptions& o) { o.collectorCommand = CollectorRequest::uninstallAll; }},
      {{"--collector", "status"}, [](LaunchOptions& o) { o.collectorCommand = CollectorRequest::status; }},
      // --debug-close-window-after
      {{"--debug-close-window-after", "2.5"}, [](LaunchOptions& o) { o.closeWindowAfterSeconds = 2.5; }},
      {{"--debug-close-window-after", "0"}, [](LaunchOptions& o) { o.closeWindowAfterSeconds = 0.0; }},
      {{"--debug-close-window-after", "1e3"}, [](LaunchOptions& o) { o.closeWindowAfterSeconds = 1000.0; }},
      {{"--debug-close-window-after", "0x1p1"}, [](LaunchOptions& o) { o.closeWindowAfterSeconds = 2.0; }},
      {{"--debug-close-window-after", "inf"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", "nan"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", "5s"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", " 2"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", "2,5"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", "1e999"}, [](LaunchOptions& o) { o.warnings = {kSecondsWarning}; }},
      {{"--debug-close-window-after", "-1"},
       [](LaunchOptions& o) {
         // "-1" begins with "-", so it is not read as a value even though it is a number; the
         // option warns and "-1" is left over.
         o.warnings = {kSecondsWarning};
         o.otherArguments = {"-1"};
       }},
      // --debug-agent
      {{"--debug-agent", "test.plist"}, [](LaunchOptions& o) { o.debugAgentPlist = "test.plist"; }},
      {{"--debug-agent", "test.PLIST"}, [](LaunchOptions& o) { o.warnings = {kAgentWarning}; }},
      {{"--debug-agent", "dir/test.plist"}, [](LaunchOptions& o) { o.warnings = {kAgentWarning}; }},
      {{"--debug-agent", "agent"}, [](LaunchOptions& o) { o.warnings = {kAgentWarning}; }},
      // switches, unknown words, and the order of warnings
      {{"--debug-show-popover", "--debug-ignore-occlusion", "--leave-collector", "--debug-log"},
       [](LaunchOptions& o) {
         // Each switch sets its own flag and takes no value, so their order does not matter.
         o.showsPopover = true;
         o.ignoresOcclusion = true;
         o.leavesCollector = true;
         o.debugLog = true;
       }},
      {{"--debug-log", "yes", "--DEBUG-LOG"},
       [](LaunchOptions& o) {
         // A switch never takes the following word, so "yes" is left over; option names match by
         // case, so "--DEBUG-LOG" is left over too.
         o.debugLog = true;
         o.otherArguments = {"yes", "--DEBUG-LOG"};
       }},
      {{"--verbose", "yes"}, [](LaunchOptions& o) { o.otherArguments = {"--verbose", "yes"}; }},
      {{"stray", "--dbx=/x.sqlite", "-psn_0_1234"},
       [](LaunchOptions& o) { o.otherArguments = {"stray", "--dbx=/x.sqlite", "-psn_0_1234"}; }},
      // links are left to the caller, also after an option that took no value
      {{"quillmere://section/week", "--open-window", "now", "--debug-log", "quillmere://settings"},
       [](LaunchOptions& o) {
         // "now" is consumed as the section, and "--debug-log" takes nothing, so both links reach
         // otherArguments in their order.
         o.openSection = AppSection::now;
         o.debugLog = true;
         o.otherArguments = {"quillmere://section/week", "quillmere://settings"};
       }},
      {{"--user-db", "--collector", "nope", "--db", "-"},
       [](LaunchOptions& o) {
         // Warnings accumulate in argument order. "--user-db" does not swallow the "--collector"
         // after it, "nope" is consumed as a bad collector value, and a lone "-" is not taken as a
         // path, so it is left over.
         o.warnings = {kUserDatabaseWarning, kCollectorWarning, kDatabaseWarning};
         o.otherArguments = {"-"};
       }},
  };
  for (const Case& c : cases) {
    LaunchOptions expected;
    c.expected(expected);
    // Bracketing each argument makes empty ones visible in a failure message, for example "[--db]
    // [] ".
    std::string shown;
    for (const std::string& argument : c.arguments) {
      shown += "[" + argument + "] ";
    }
    EXPECT_EQ(LaunchOptions::parse(c.arguments, "/Users/me/src"), expected) << shown;
  }
}

// "--help", "-h" and "--version" are switches; every other word that begins
// with "-" (a lone "-" aside) is an option the app does not know, links and
// stray words are not.
TEST(LaunchOptionsTest, HelpVersionAndOptionsTheAppDoesNotKnow) {
  // The expected help and version flags, and the unknown options in argument order.
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
    std::vector<std::string> unknown;
  };
  // Only "--verbose", "-v" and "--dbx=..." are unknown here; "yes" is a stray word, not an option,
  // and "--db=/x.sqlite" is known.
  const Case cases[] = {
      {{"--help"}, true, false, {}},
      {{"-h", "--db", "/x.sqlite"}, true, false, {}},
      {{"--version"}, false, true, {}},
      {{"--version", "--help", "--bogus"}, true, true, {"--bogus"}},
      {{"--verbose", "yes", "-v", "--dbx=/x.sqlite", "--db=/x.sqlite"}, false, false, {"--verbose", "-v", "--dbx=/x.sqlite"}},
      // "-1" is no value candidate, so it stands as an option of its own.
      {{"--debug-close-window-after", "-1"}, false, false, {"-1"}},
      {{"quillmere://section/week", "stray", "-", "--HELP"}, false, false, {"--HELP"}},
      {{"--open-window", "week", "--debug-log", "quillmere://settings"}, false, false, {}},
      // Qt's own options and their values are the application object's.
      {{"-platform", "offscreen", "-reverse", "-style", "fusion", "-stylesheets"}, false, false, {"-stylesheets"}},
  };
  for (const Case& c : cases) {
    const LaunchOptions options = LaunchOptions::parse(c.arguments, "/");
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(options.printsHelp, c.help);
    EXPECT_EQ(options.printsVersion, c.version);
    EXPECT_EQ(options.unknownOptions(), c.unknown);
    // The usage problem names only the first unknown option, and there is none when the list is
    // empty.
    EXPECT_EQ(options.usageProblem(),
              c.unknown.empty() ? std::nullopt : std::optional<std::string>("unknown option '" + c.unknown[0] + "'"));
  }
  // The version text ends with a newline.
  EXPECT_EQ(LaunchOptions::versionText(), "Quillmere 0.1.6\n");
}

// A section the app does not know refuses the launch as an unknown option
// does, the option first when there are both.
TEST(LaunchOptionsTest, AnUnknownSectionIsAUsageProblem) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> problem;
  };
  // The first unknown section is the one named, an empty section counts as unknown, and an unknown
  // option outranks an unknown section. "--open-window" alone is no problem.
  const Case cases[] = {
      {{"--open-window", "bogus"}, "unknown section 'bogus' for --open-window"},
      {{"--open-window", "Bogus", "--open-window", "nope"}, "unknown section 'Bogus' for --open-window"},
      {{"--open-window", ""}, "unknown section '' for --open-window"},
      {{"--open-window", "bogus", "--verbose"}, "unknown option '--verbose'"},
      {{"--open-window", "today"}, std::nullopt},
      {{"--open-window"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(LaunchOptions::parse(c.arguments, "/").usageProblem(), c.problem);
  }
}

TEST(LaunchOptionsTest, TheSevenFieldConstructorLeavesTheOthersAtTheirDefaults) {
  // The arguments in order: section, database path, user database path, debug log, seconds before
  // closing the window, ignoring occlusion, warnings.
  const LaunchOptions options(AppSection::week, "/x.sqlite", "/u.sqlite", true, 3.0, true, {"w"});
  LaunchOptions expected;
  expected.openSection = AppSection::week;
  expected.databasePath = "/x.sqlite";
  expected.userDatabasePath = "/u.sqlite";
  expected.debugLog = true;
  expected.closeWindowAfterSeconds = 3.0;
  expected.ignoresOcclusion = true;
  expected.warnings = {"w"};
  EXPECT_EQ(options, expected);
  EXPECT_FALSE(options.opensSettings || options.showsPopover || options.leavesCollector);
  EXPECT_EQ(options.debugAgentPlist, std::nullopt);
  EXPECT_EQ(options.collectorCommand, std::nullopt);
}

TEST(LaunchOptionsTest, DatabasePathsForTheAppAndForTheManagedCollector) {
  // The home folder passed in is what the default path is built from, under
  // ".local/share/Quillmere".
  const std::string home = "/nonexistent/me";
  const std::string standard = "/nonexistent/me/.local/share/Quillmere/quillmere.sqlite";
  const std::map<std::string, std::string> withVariable{{"QUILLMERE_DB", "/env.sqlite"}};
  const std::map<std::string, std::string> emptyVariable{{"QUILLMERE_DB", ""}};

  const LaunchOptions none = LaunchOptions::parse({}, "/");
  // The app uses "--db" first, then a non-empty QUILLMERE_DB, then the default under the home
  // folder. An empty variable counts as unset.
  EXPECT_EQ(none.resolvedDatabasePath({}, home), standard);
  EXPECT_EQ(none.resolvedDatabasePath(withVariable, home), "/env.sqlite");
  EXPECT_EQ(none.resolvedDatabasePath(emptyVariable, home), standard);
  // The managed collector uses the "--db" path only when "--debug-agent" is also given; otherwise
  // it uses the default, even over "--db".
  EXPECT_EQ(none.collectorDatabasePath(home), standard);

  const LaunchOptions database = LaunchOptions::parse({"--db", "/x.sqlite"}, "/");
  EXPECT_EQ(database.resolvedDatabasePath(withVariable, home), "/x.sqlite");
  EXPECT_EQ(database.collectorDatabasePath(home), standard);

  const LaunchOptions agent = LaunchOptions::parse({"--debug-agent", "t.plist"}, "/");
  EXPECT_EQ(agent.collectorDatabasePath(home), standard);

  const LaunchOptions both = LaunchOptions::parse({"--db", "/x.sqlite", "--debug-agent", "t.plist"}, "/");
  EXPECT_EQ(both.collectorDatabasePath(home), "/x.sqlite");
}

TEST(LaunchOptionsTest, CollectorRequestsByExactRawValue) {
  // The raw names in the order CollectorRequests::all must list them.
  const std::vector<std::pair<CollectorRequest, const char*>> raw = {
      {CollectorRequest::status, "status"},   {CollectorRequest::check, "check"},
      {CollectorRequest::start, "start"},     {CollectorRequest::pause, "pause"},
      {CollectorRequest::resume, "resume"},   {CollectorRequest::restart, "restart"},
      {CollectorRequest::uninstall, "uninstall"}, {CollectorRequest::uninstallAll, "uninstall-all"},
  };
  ASSERT_EQ(CollectorRequests::all.size(), raw.size());
  for (size_t index = 0; index < raw.size(); ++index) {
    EXPECT_EQ(CollectorRequests::all[index], raw[index].first);
    EXPECT_EQ(toString(raw[index].first), raw[index].second);
    EXPECT_EQ(parseCollectorRequest(raw[index].second), raw[index].first);
  }
  // Parsing is exact: a different case, a spelling without the hyphen, or an empty name gives no
  // request.
  EXPECT_EQ(parseCollectorRequest("Status"), std::nullopt);
  EXPECT_EQ(parseCollectorRequest("uninstallAll"), std::nullopt);
  EXPECT_EQ(parseCollectorRequest(""), std::nullopt);
}

// A collector request that acts is refused where "--db" or "--user-db" came
// without a path, naming the first such option; "status" only reads and
// keeps the default, as a launch does.
TEST(LaunchOptionsTest, ARequestThatActsNeedsThePathOfEveryPathOptionGiven) {
  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> option;
  };
  // The first path option that lacks a value is named, whether its value is empty, missing, given
  // as "--db=", or replaced by an option word such as "--debug-log".
  const Case cases[] = {
      {{"--db", ""}, "--db"},
      {{"--db"}, "--db"},
      {{"--db", "--debug-log"}, "--db"},
      {{"--db="}, "--db"},
      {{"--user-db", ""}, "--user-db"},
      {{"--user-db"}, "--user-db"},
      {{"--db=/x.sqlite", "--user-db="}, "--user-db"},
      {{"--db", "/x.sqlite", "--user-db", ""}, "--user-db"},
      // A later good value does not make up for a missing one.
      {{"--db", "", "--db", "/x.sqlite"}, "--db"},
      {{"--user-db", "", "--db"}, "--user-db"},
      {{"--db", "/x.sqlite", "--user-db", "/u.sqlite"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.paths));
    EXPECT_EQ(LaunchOptions::parse(c.paths, "/").optionWithoutPath(), c.option);
    // A launch keeps the default with its warning.
    EXPECT_EQ(LaunchOptions::parse(c.paths, "/").collectorRequestProblem(), std::nullopt);
    for (const CollectorRequest request : CollectorRequests::all) {
      std::vector<std::string> arguments{"--collector", std::string(toString(request))};
      // The collector option comes first, and the path options of the case follow it.
      arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
      const std::optional<std::string> problem = LaunchOptions::parse(arguments, "/").collectorRequestProblem();
      // "status" only reads, so it is never refused; every other request is refused when any path
      // option lacked its path.
      if (!c.option || request == CollectorRequest::status) {
        EXPECT_EQ(problem, std::nullopt) << toString(request);
      } else {
        EXPECT_EQ(problem, *c.option + " needs the path of a database; --collector " +
                               std::string(toString(request)) + " was not run");
      }
    }
  }
}

// Standardization works on the text only: "..." and "..b" are plain names, and ".." above the root
// stays at the root.
TEST(LaunchPathsTest, StandardizationIsLexical) {
  struct Case {
    const char* path;
    const char* standardized;
  };
  const Case cases[] = {
      {"/", "/"},         {"//", "/"},          {"/..", "/"},           {"/../a", "/a"},
      {"/a/b/", "/a/b"},  {"/a/./b", "/a/b"},   {"/a/b/../../..", "/"}, {"/a/b/..", "/a"},
      {"/a//b", "/a/b"},  {"/a/.../b", "/a/.../b"}, {"/a/..b", "/a/..b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathText::standardizedAbsolute(c.path), c.standardized) << c.path;
  }
  // A relative path is joined to the base before standardizing, so "../../../x" from "/a" stops at
  // the root and gives "/x".
  EXPECT_EQ(LaunchPaths::normalized("../../../x", "/a"), "/x");
  EXPECT_EQ(LaunchPaths::normalized("x", "/"), "/x");
}

}  // namespace launch_options_test
