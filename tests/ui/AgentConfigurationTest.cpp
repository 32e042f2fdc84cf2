// The app's collector configuration, the older script-installed collector
// and the app's location.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "desktop/CollectorAgentConfiguration.h"
#include "desktop/CollectorFileError.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "ui/foundations/collector/AppLocation.h"
#include "ui/foundations/collector/LegacyCollector.h"

namespace agent_configuration_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

// Wraps a body in a property-list document whose top-level element is a single dict.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// Builds a ProgramArguments key holding a string array, with one string element per value, in
// order.
std::string arguments(const std::vector<std::string>& values) {
  std::string body = "<key>ProgramArguments</key><array>";
  for (const std::string& value : values) {
    body += "<string>" + value + "</string>";
  }
  return body + "</array>\n";
}

// The message AppLocation::problem is expected to return for any place outside an applications
// folder.
const std::string locationMessage =
    "Move Quillmere to the Applications folder and open it from there, then start recording. The collector stays "
    "tied to the place it was started from.";

// Only a text Label in the bundle's LaunchAgents property list is used. A numeric label, no label,
// an unparseable file or no file at all each give the default label.
TEST(CollectorAgentConfigurationTest, LabelFromTheBundlesPropertyList) {
  EXPECT_EQ(CollectorAgentConfiguration::defaultLabel, "app.quillmere.Quillmere.collector");
  EXPECT_EQ(CollectorAgentConfiguration::defaultPlistName, "app.quillmere.Quillmere.collector.plist");
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string label;
  };
  const Case cases[] = {
      {"a text label", plist("<key>Label</key><string>dev.test.collector</string>\n"), "dev.test.collector"},
      {"a numeric label", plist("<key>Label</key><integer>7</integer>\n"), CollectorAgentConfiguration::defaultLabel},
      {"no label", plist(arguments({"quillmered"})), CollectorAgentConfiguration::defaultLabel},
      {"not a property list", "Label = x", CollectorAgentConfiguration::defaultLabel},
      {"no file", std::nullopt, CollectorAgentConfiguration::defaultLabel},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string bundle = (dir / "Quillmere.app").string();
    if (c.file) {
      writeFile(dir / "Quillmere.app/Contents/Library/LaunchAgents/test.plist", *c.file);
    }
    // The bundle path ends in a slash, yet the expected helper paths contain no double slash, so
    // make has to drop it; the last field is expected to be empty.
    const auto configuration = CollectorAgentConfiguration::make(bundle + "/", "test.plist", "/data/q.sqlite");
    EXPECT_EQ(configuration, (CollectorAgentConfiguration{"test.plist", c.label,
                                                           bundle + "/Contents/Helpers/quillmered",
                                                           bundle + "/Contents/Helpers/quillmere", "/data/q.sqlite",
                                                           ""}))
        << c.name;
  }
}

// The marker sits next to the database's resolved path: dir/link/q.sqlite gives
// canonical(dir/real)/q.sqlite.paused.
TEST(CollectorAgentConfigurationTest, PauseMarkerOfTheResolvedDatabase) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const auto configuration =
      CollectorAgentConfiguration::make((dir / "Q.app").string(), "x.plist", (dir / "link/q.sqlite").string());
  EXPECT_EQ(configuration.pauseMarkerPath(), (fs::canonical(dir / "real") / "q.sqlite.paused").string());
}

// With home /h, an empty label or an empty agents folder falls back to the default, but an empty
// link folder stays empty. The property list path is the agents folder plus the label plus .plist,
// as in /agents/dev.x.plist.
TEST(LegacyCollectorTest, FromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    LegacyCollector expected;
  };
  const Case cases[] = {
      {{}, {"app.quillmere.collector", "/h/Library/LaunchAgents/app.quillmere.collector.plist", "/h/.local/bin"}},
      {{{"QUILLMERE_AGENT_LABEL", ""}, {"QUILLMERE_LAUNCH_AGENTS", ""}},
       {"app.quillmere.collector", "/h/Library/LaunchAgents/app.quillmere.collector.plist", "/h/.local/bin"}},
      {{{"QUILLMERE_AGENT_LABEL", "dev.x"}, {"QUILLMERE_LAUNCH_AGENTS", "/agents"}, {"QUILLMERE_LINK_DIR", "/bin2"}},
       {"dev.x", "/agents/dev.x.plist", "/bin2"}},
      {{{"QUILLMERE_LINK_DIR", ""}}, {"app.quillmere.collector", "/h/Library/LaunchAgents/app.quillmere.collector.plist", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LegacyCollector::make(c.environment, "/h"), c.expected);
  }
  // The older collector and the app's collector must use different labels.
  EXPECT_NE(LegacyCollector::defaultLabel, CollectorAgentConfiguration::defaultLabel);
}

// An installation as the developer script lays it out, in a temporary home.
class LegacyInstallation : public ::testing::Test {
 protected:
  LegacyInstallation() {
    fs::create_directories(dir / "bin");
    // Only the link folder is set, to dir/bin; the home is the temporary folder, so the property
    // list lands under dir/Library/LaunchAgents.
    legacy = LegacyCollector::make({{"QUILLMERE_LINK_DIR", (dir / "bin").string()}}, dir.path().string());
  }

  // Lays out a script installation: a property list that runs programArguments, the collector, and
  // the tool beside it unless withTool is false.
  void install(const std::vector<std::string>& programArguments, bool withTool = true) {
    writeFile(legacy.plistPath, plist("<key>Label</key><string>app.quillmere.collector</string>\n" +
                                      arguments(programArguments)));
    writeFile(dir / "opt/Quillmere/bin/quillmered", "collector");
    if (withTool) {
      writeFile(dir / "opt/Quillmere/bin/quillmere", "tool");
    }
  }

  std::string collector() const { return (dir / "opt/Quillmere/bin/quillmered").string(); }
  std::string tool() const { return (dir / "opt/Quillmere/bin/quillmere").string(); }

  TempDir dir;
  LegacyCollector legacy;
};

TEST_F(LegacyInstallation, ReadsItsFiles) {
  EXPECT_FALSE(legacy.isInstalled());
  EXPECT_EQ(legacy.files(), (LegacyCollector::Files{legacy.plistPath, {}, std::nullopt, std::nullopt}));

  // Only the first --db value becomes the database, from a.sqlite and b.sqlite, and the tool is
  // listed with the collector. A link in the link folder is listed only when it points at that
  // tool, as the later step shows.
  install({collector(), "--agent", "--db", "/data/a.sqlite", "--db", "/data/b.sqlite"});
  fs::create_symlink(tool(), dir / "bin/quillmere");
  EXPECT_TRUE(legacy.isInstalled());
  EXPECT_EQ(legacy.files(), (LegacyCollector::Files{legacy.plistPath, {collector(), tool()},
                                                    (dir / "bin/quillmere").string(), "/data/a.sqlite"}));

  // A --db with no value gives no database, and a tool that is missing drops out of the file list.
  install({collector(), "--agent", "--db"}, false);
  fs::remove(tool());
  fs::remove(dir / "bin/quillmere");
  // The app's own link is not the older installation's.
  fs::create_symlink("/Applications/Quillmere.app/Contents/Helpers/quillmere", dir / "bin/quillmere");
  EXPECT_EQ(legacy.files(), (LegacyCollector::Files{legacy.plistPath, {collector()}, std::nullopt, std::nullopt}));
}

// Each of these leaves only the property list to remove: a shell as the program, an empty array, a
// non-string element, a string instead of an array, a Program key instead of ProgramArguments, and
// an unparseable file.
TEST_F(LegacyInstallation, UnusableArgumentsGiveThePropertyListAlone) {
  const LegacyCollector::Files alone{legacy.plistPath, {}, std::nullopt, std::nullopt};
  const std::string cases[] = {
      plist(arguments({"/bin/sh", "-c", collector() + " --db /data/a.sqlite"})),
      plist(arguments({})),
      plist("<key>ProgramArguments</key><array><string>" + collector() + "</string><integer>1</integer></array>\n"),
      plist("<key>ProgramArguments</key><string>" + collector() + "</string>\n"),
      plist("<key>Program</key><string>" + collector() + "</string>\n"),
      "not a property list",
  };
  // The collector exists, so it is left out of the list because of how the file is parsed, not
  // because the file is missing.
  writeFile(dir / "opt/Quillmere/bin/quillmered", "collector");
  for (const std::string& file : cases) {
    writeFile(legacy.plistPath, file);
    EXPECT_EQ(legacy.files(), alone) << file;
  }
  // A shell as the program: only the property list goes.
  writeFile(legacy.plistPath, cases[0]);
  LegacyCollector::remove(legacy.files());
  EXPECT_FALSE(fs::exists(legacy.plistPath));
  EXPECT_TRUE(fs::exists(collector()));
}

// Remove deletes the property list, both programs, the emptied program folder and the link, but
// leaves the link folder and the database.
TEST_F(LegacyInstallation, RemoveDeletesItsFilesAndKeepsTheDatabase) {
  install({collector(), "--db", (dir / "data/q.sqlite").string()});
  writeFile(dir / "data/q.sqlite", "history");
  fs::create_symlink(tool(), dir / "bin/quillmere");
  LegacyCollector::remove(legacy.files());
  EXPECT_FALSE(fs::exists(legacy.plistPath));
  EXPECT_FALSE(fs::exists(dir / "opt/Quillmere/bin"));
  // symlink_status looks at the link itself; exists would follow the link to the already deleted
  // tool and report false even if the link had been left.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "bin/quillmere")));
  EXPECT_TRUE(fs::exists(dir / "bin"));
  EXPECT_EQ(testing_support::readFile(dir / "data/q.sqlite"), "history");

  // A folder that holds other files stays, and so does a link elsewhere.
  install({collector()});
  writeFile(dir / "opt/Quillmere/bin/notes.txt", "mine");
  fs::create_symlink("/usr/local/bin/quillmere", dir / "bin/quillmere");
  LegacyCollector::remove(legacy.files());
  EXPECT_FALSE(fs::exists(collector()));
  EXPECT_FALSE(fs::exists(tool()));
  EXPECT_TRUE(fs::exists(dir / "opt/Quillmere/bin/notes.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "bin/quillmere"));
}

// The property list in a folder the user may not change: only its survival is
// reported, with its path.
TEST_F(LegacyInstallation, APropertyListThatStaysIsReported) {
  install({collector()});
  const fs::path agents = fs::path(legacy.plistPath).parent_path();
  // The temporary folder is opened to everyone so the unprivileged process can reach it, and the
  // agents folder is made read-only so the property list cannot be unlinked; 0755 is restored
  // afterwards so cleanup works.
  fs::permissions(dir.path(), fs::perms::all);
  ::chmod(agents.c_str(), 0555);
  const LegacyCollector::Files files = legacy.files();
  const int status = testing_support::runUnprivileged([&] {
    try {
      LegacyCollector::remove(files);
    } catch (const CollectorFileError& error) {
      // Status 0 means the expected error, 2 a different message, and 1 no error at all.
      return error.description() == "Could not remove " + legacy.plistPath + "." ? 0 : 2;
    }
    return 1;
  });
  ::chmod(agents.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(legacy.plistPath));
}

// The app may live in /Applications or in the home's Applications folder, written with the home
// path or a tilde. Paths are judged after .. is resolved, and mounted volumes, translocated copies
// and the bare folder are refused.
TEST(AppLocationTest, ApplicationsFoldersOnAMac) {
  const std::string home = "/Users/me";
  const std::pair<std::string, bool> cases[] = {
      {"/Applications/Quillmere.app", true},
      {"/Users/me/Applications/Quillmere.app", true},
      {"~/Applications/Quillmere.app", true},
      {"/Applications/../Users/me/Downloads/Quillmere.app", false},
      {"/Users/me/Downloads/Quillmere.app", false},
      {"/Volumes/Quillmere/Quillmere.app", false},
      {"/private/var/folders/x/T/AppTranslocation/ABC/d/Quillmere.app", false},
      {"/Applications/AppTranslocation/Quillmere.app", false},
      {"/Applications", false},
  };
  for (const auto& [path, fine] : cases) {
    EXPECT_EQ(AppLocation::problem(path, home), fine ? std::nullopt : std::optional(locationMessage)) << path;
  }
}

// Removable mounts and temporary folders are refused after . and .. are resolved; prefixes match
// whole path parts, so /home/me/tmp and /var/tmpfiles pass.
TEST(AppLocationTest, RemovableAndTemporaryPlacesOnLinux) {
  const std::string home = "/home/me";
  const std::pair<std::string, bool> cases[] = {
      {"/home/me/Applications/Quillmere.app", true},
      {"/home/me/src/quillmere/build/Quillmere.app", true},
      {"/opt/Quillmere.app", true},
      {"/media/me/usb/Quillmere.app", false},
      {"/run/media/me/usb/Quillmere.app", false},
      {"/mnt/share/Quillmere.app", false},
      {"/tmp/Quillmere.app", false},
      {"/var/tmp/x/Quillmere.app", false},
      {"/home/me/../../tmp/./Quillmere.app", false},
      {"/home/me/tmp/Quillmere.app", true},
      {"/var/tmpfiles/Quillmere.app", true},
  };
  for (const auto& [path, fine] : cases) {
    EXPECT_EQ(AppLocation::linuxProblem(path, home),
              fine ? std::nullopt : std::optional<std::string>(AppLocation::linuxMessage))
        << path;
  }
}

}  // namespace agent_configuration_test
