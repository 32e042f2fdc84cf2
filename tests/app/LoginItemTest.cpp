/*
 * Checks the login item that starts the app when the user logs in. It covers the state returned
 * after switching the item on or off, and the one log line written when the autostart folder
 * cannot be made. It also checks which launch arguments the entry passes on, and how the app
 * bundle maps to its executable three folders down.
 */
#include "app/shell/LoginItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/foundations/program/AppBundle.h"
#include "ui/foundations/program/DebugLog.h"
#include "tests/support/TempDir.h"

namespace login_item_test {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(LoginItemTest, SwitchingReturnsTheStateReadAfterwardsAndLogsFailures) {
  TempDir dir;
  // The desktop file lives under a temporary folder, so switching the item on writes only inside
  // the test's own directory.
  const AutostartEntry entry((dir / "autostart/q.desktop").string(), "/opt/Quillmere.app/Contents/MacOS/Quillmere");
  // Switching on and then off must each report the state read back afterwards, not the state that
  // was asked for.
  EXPECT_EQ(setLoginItem(true, entry), LoginItemState::enabled);
  EXPECT_EQ(setLoginItem(false, entry), LoginItemState::disabled);

  // A file where the autostart folder goes.
  writeFile(dir / "blocked", "x");
  // Here the autostart folder would have to sit inside the regular file written just above, so
  // creating it fails.
  const AutostartEntry blocked((dir / "blocked/autostart/q.desktop").string(), "/opt/Quillmere");
  std::vector<std::string> lines;
  // Logging is on only around the pinned output, so the one failing call is the only thing that
  // can be captured.
  DebugLog::setEnabled(true);
  {
    // For this scope the pin replaces the log's clock with a default Date and sends each line into
    // `lines`.
    DebugLog::OutputPin pin({[] { return Date(); }, [&](std::string_view line) { lines.emplace_back(line); }});
    setLoginItem(true, blocked);
  }
  DebugLog::setEnabled(false);
  // Exactly one line is expected. It names the folder that could not be made, followed by the
  // system's error text.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] login item: " + (dir / "blocked/autostart").string() + ": Not a directory"),
            std::string::npos)
      << lines[0];
}

// At login the app opens the databases it was started with now.
TEST(LoginItemTest, TheEntryStartsTheAppWithTheDatabasesItWasStartedWith) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines command;
    Lines arguments;
  };
  // Options unrelated to databases are dropped. A relative user database is resolved against "/w",
  // so "u.sqlite" becomes "/w/u.sqlite", and --db is written before --user-db whatever order they
  // came in.
  const Case cases[] = {
      {{}, {}},
      {{"--debug-log", "--open-window", "week"}, {}},
      {{"--db", "/data/My q.sqlite"}, {"--db", "/data/My q.sqlite"}},
      {{"--user-db", "u.sqlite", "--db", "/d/q.sqlite"}, {"--db", "/d/q.sqlite", "--user-db", "/w/u.sqlite"}},
  };
  for (const Case& c : cases) {
    const LaunchOptions options = LaunchOptions::parse(c.command, "/w");
    EXPECT_EQ(LoginItem::launchArguments(options), c.arguments) << testing::PrintToString(c.command);
  }
}

TEST(LoginItemTest, TheBundleIsThreeFoldersAboveTheProgram) {
  EXPECT_EQ(AppBundle::ofExecutable("/opt/Quillmere.app/Contents/MacOS/Quillmere"), "/opt/Quillmere.app");
  EXPECT_EQ(AppBundle::executable("/opt/Quillmere.app"), "/opt/Quillmere.app/Contents/MacOS/Quillmere");
}

}  // namespace login_item_test
