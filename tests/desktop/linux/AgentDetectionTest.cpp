// Finding the installed coding agents among the desktop files of a temporary
// home's XDG folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/foundations/program/DebugLog.h"
#include "desktop/linux/XdgWorkspace.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/foundations/services/UserDefaults.h"

namespace agent_detection_test {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;
using Agent = AgentHarness;

// Stands in for the clipboard: setText drops the text, so the hand-off can be built and run
// without a desktop session.
class NoPasteboard final : public Pasteboard {
 public:
  void setText(const std::string&) override {}
};

// Builds the hand-off over an XdgWorkspace whose config, data and program folders all lie inside
// the temporary home, so detect() sees only the desktop files and programs each test writes there.
class AgentDetectionTest : public ::testing::Test {
 protected:
  AgentDetectionTest() {
    // detect() reports what it found as an "agents: ..." debug line, which the test reads back
    // through lastLine(); the destructor switches logging off again.
    DebugLog::setEnabled(true);
    XdgWorkspace::Folders folders;
    folders.configHome = (home / ".config").string();
    folders.dataHome = (home / ".local/share").string();
    // The only data folder is the home's usr/share, which is where addApp writes its entries.
    folders.dataDirs = {(home / "usr/share").string()};
    // The folders searched for a program that a desktop entry's Exec names; the Claude Code case
    // below depends on them.
    folders.programDirs = {(home / "bin").string()};
    handOff = std::make_unique<AgentHandOff>(std::make_shared<XdgWorkspace>(folders, nullptr),
                                             std::make_shared<NoPasteboard>(), defaults,
                                             AgentHandOff::Options{home.path().string(), nullptr});
  }
  ~AgentDetectionTest() override { DebugLog::setEnabled(false); }

  // Writes usr/share/applications/<id>.desktop with Exec "<exec> %u", Icon set to the id, and the
  // MimeType list exactly as given, semicolons included.
  void addApp(const std::string& id, const std::string& mimeTypes, const std::string& exec = "true") {
    writeFile(home / "usr/share/applications" / (id + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + " %u\nIcon=" + id +
                  "\nMimeType=" + mimeTypes + "\n");
  }

  // Cuts the line after the first "] " and drops its last character, so "[...] agents: zed" plus
  // one trailing character gives "agents: zed"; `lines` must not be empty.
  std::string lastLine() const {
    const std::string& line = lines.back();
    return line.substr(line.find("] ") + 2, line.size() - line.find("] ") - 3);
  }

  TempDir home;
  UserDefaults defaults;
  std::vector<std::string> lines;
  // While the pin lives, log lines carry a fixed Date{} and are appended to `lines`; it is
  // declared after `lines`, so it is destroyed first and never writes into a destroyed vector.
  DebugLog::OutputPin pin{DebugLog::Output{[] { return Date{}; },
                                           [this](std::string_view line) { lines.emplace_back(line); }}};
  std::unique_ptr<AgentHandOff> handOff;
};

TEST_F(AgentDetectionTest, AgentsFromTheDesktopFiles) {
  // An empty home finds no agent and logs the prefix with nothing after it.
  handOff->detect();
  EXPECT_TRUE(handOff->installed().empty());
  EXPECT_EQ(lastLine(), "agents: ");

  addApp("dev.zed.Zed", "text/plain;x-scheme-handler/zed;");
  handOff->detect();
  EXPECT_EQ(handOff->installed(), std::vector<Agent>{Agent::zed});
  EXPECT_EQ(lastLine(), "agents: zed");
  ASSERT_EQ(handOff->choices().size(), 1u);
  // A choice's icon is the Icon= value of the matched desktop file.
  EXPECT_EQ(handOff->choices()[0].icon, QString("dev.zed.Zed"));

  // A Claude handler counts as the Claude app only by the app's own id.
  addApp("a-claude-client", "x-scheme-handler/claude;");
  handOff->detect();
  EXPECT_EQ(handOff->installed(), std::vector<Agent>{Agent::zed});
  addApp(std::string(AgentHarnesses::claudeDesktopAppID), "x-scheme-handler/claude;");
  handOff->detect();
  EXPECT_EQ(handOff->installed(), std::vector<Agent>{Agent::zed});  // the other client sorts first
  // A mimeapps.list default pointing at the Claude app's own entry makes it the scheme's handler,
  // and only then does claudeApp count.
  writeFile(home / ".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/claude=" +
                                                std::string(AgentHarnesses::claudeDesktopAppID) + ".desktop\n");
  handOff->detect();
  EXPECT_EQ(handOff->installed(), (std::vector<Agent>{Agent::claudeApp, Agent::zed}));
  EXPECT_EQ(lastLine(), "agents: claudeApp, zed");

  // Claude Code needs its program.
  addApp("claude-code-url-handler", "x-scheme-handler/claude-cli;", "claude");
  handOff->detect();
  EXPECT_EQ(handOff->installed(), (std::vector<Agent>{Agent::claudeApp, Agent::zed}));
  // An executable `claude` in the home's bin lets the handler count, and claudeCode comes first in
  // the list.
  writeFile(home / "bin/claude", "#!/bin/sh\n");
  fs::permissions(home / "bin/claude", fs::perms::owner_all);
  handOff->detect();
  EXPECT_EQ(handOff->installed(), (std::vector<Agent>{Agent::claudeCode, Agent::claudeApp, Agent::zed}));
}

}  // namespace agent_detection_test
