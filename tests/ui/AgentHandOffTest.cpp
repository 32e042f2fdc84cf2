// The hand-off to coding agents over a fake desktop and clipboard, with the
// user defaults in memory and the workspace in a temporary folder.

#include "ui/foundations/agent/AgentHandOff.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "ui/foundations/program/DebugLog.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/agent/AgentWorkspace.h"
#include "ui/foundations/services/UserDefaults.h"

namespace agent_hand_off_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Agent = AgentHarness;

// Stands in for the desktop. A URL is resolved to the app registered for the text before its first
// colon. Each URL and app it is asked to open is recorded in order. Icons and versions are
// answered from maps keyed by the app's desktop path.
class FakeWorkspace final : public AppWorkspace {
 public:
  // Applications by the scheme they open.
  std::map<std::string, WorkspaceApp> handlers;
  std::map<std::string, std::string> icons;
  std::map<std::string, std::string> versions;
  // The value openURL returns. Setting it to false makes each link fail while the URL is still
  // recorded.
  bool linksOpen = true;
  std::vector<std::string> openedURLs;
  std::vector<std::string> openedApps;

  std::optional<WorkspaceApp> applicationToOpen(const std::string& url) const override {
    const auto found = handlers.find(url.substr(0, url.find(':')));
    return found == handlers.end() ? std::nullopt : std::optional<WorkspaceApp>(found->second);
  }
  bool openURL(const std::string& url) override {
    openedURLs.push_back(url);
    return linksOpen;
  }
  bool openApplication(const std::string& appPath) override {
    openedApps.push_back(appPath);
    return true;
  }
  std::optional<std::string> icon(const std::string& appPath) const override {
    const auto found = icons.find(appPath);
    return found == icons.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::string version(const std::string& appPath) const override {
    const auto found = versions.find(appPath);
    // An app with no listed version reports "0". vsCodeTakesAgentLinks rejects "0", so such an app
    // counts as too old for agent links.
    return found == versions.end() ? "0" : found->second;
  }
};

// Records each text put on the clipboard, in order, so a test can check both what was copied and
// how often.
class FakePasteboard final : public Pasteboard {
 public:
  std::vector<std::string> texts;
  void setText(const std::string& text) override { texts.push_back(text); }
};

class AgentHandOffTest : public ::testing::Test {
 protected:
  // The debug log is switched on for each test so the lines that messages() checks get written. It
  // is switched off again so the setting does not outlast the fixture.
  AgentHandOffTest() { DebugLog::setEnabled(true); }
  ~AgentHandOffTest() override { DebugLog::setEnabled(false); }

  // The hand-off is built on first use, over the fakes and the in-memory defaults, with home as
  // its folder. Its clock lambda reads the fixture's now field, so a test that advances now moves
  // the hand-off's time as well.
  AgentHandOff& handOff() {
    if (!handOff_) {
      handOff_ = std::make_unique<AgentHandOff>(
          workspace, pasteboard, defaults,
          AgentHandOff::Options{home.path().string(), [this] { return now; }});
    }
    return *handOff_;
  }

  // An application whose program exists.
  WorkspaceApp app(const std::string& id) {
    // The empty file makes the program exist, which detection requires. For example, app("codex")
    // yields "/apps/codex.desktop" with its program at home/programs/codex.
    const fs::path program = home / ("programs/" + id);
    writeFile(program, "");
    return WorkspaceApp{"/apps/" + id + ".desktop", id, program.string()};
  }

  // The agent folder the tests expect, home/data/Agent, sits beside this file.
  std::string database() const { return (home / "data/user.sqlite").string(); }

  // The messages of the debug lines written so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
      // Keeps the text after the first "] " and drops one trailing character. A line such as "[…]
      // agents: zed" plus its ending becomes "agents: zed".
      const size_t start = line.find("] ");
      result.push_back(line.substr(start + 2, line.size() - start - 3));
    }
    return result;
  }

  TempDir home;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  UserDefaults defaults;
  // A fixed clock that the tests move forward by adding durations.
  Date now = dateFromUnixSeconds(1'800'000'000);
  std::vector<std::string> lines;
  // Routes each debug line into lines for the fixture's life, with the log's own clock fixed to an
  // empty Date. It is declared after lines, so it is destroyed before the vector it writes into.
  DebugLog::OutputPin pin{DebugLog::Output{[] { return Date{}; },
                                           [this](std::string_view line) { lines.emplace_back(line); }}};
  // Declared last, so it is destroyed first, before the log pin and the fakes it was given.
  std::unique_ptr<AgentHandOff> handOff_;
};

TEST_F(AgentHandOffTest, DetectionKeepsAgentsWhoseConditionsHold) {
  // Before any detect call, nothing is installed, there is no detection time, and detection is
  // due.
  EXPECT_TRUE(handOff().installed().empty());
  EXPECT_EQ(handOff().detectedAt(), std::nullopt);
  EXPECT_TRUE(handOff().needsDetection(now));

  workspace->handlers["codex"] = app("codex");
  workspace->handlers["zed"] = app("dev.zed.Zed");
  workspace->icons["/apps/dev.zed.Zed.desktop"] = "zed";
  // Claude Code's program is gone; the Claude handler is another app.
  WorkspaceApp claudeCode = app("claude-code");
  // With its program removed, the claude-cli handler no longer counts as Claude Code.
  fs::remove(*claudeCode.executable);
  workspace->handlers["claude-cli"] = claudeCode;
  workspace->handlers["claude"] = app("com.example.claude-client");

  // Counts installedChanged emissions, which happen only when the set of agents changes.
  QSignalSpy changes(&handOff(), &AgentHandOff::installedChanged);
  handOff().detect();
  EXPECT_EQ(handOff().installed(), (std::vector<Agent>{Agent::codex, Agent::zed}));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(handOff().appPaths().at(Agent::codex), "/apps/codex.desktop");
  EXPECT_EQ(handOff().detectedAt(), now);
  // A detection goes stale after 300 seconds: at 299 it is still fresh, and at 300 it is due
  // again.
  EXPECT_FALSE(handOff().needsDetection(now + std::chrono::seconds(299)));
  EXPECT_TRUE(handOff().needsDetection(now + std::chrono::seconds(300)));
  EXPECT_EQ(messages(), std::vector<std::string>{"agents: codex, zed"});

  const std::vector<AgentChoice> choices = handOff().choices();
  ASSERT_EQ(choices.size(), 2u);
  // Codex has no entry in icons, so its choice has no icon. Zed's icon comes from the map entry
  // for its desktop path.
  EXPECT_EQ(choices[0], (AgentChoice{"codex", "Codex", std::nullopt}));
  EXPECT_EQ(choices[1], (AgentChoice{"zed", "Zed", QString("zed")}));

  // The same agents again notify nobody; other ones do.
  now += std::chrono::seconds(10);
  // Detecting the same agents again moves detectedAt to the new time without emitting a signal.
  handOff().detect();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(handOff().detectedAt(), now);
  writeFile(*claudeCode.executable, "");
  workspace->handlers["claude"] = app(std::string(AgentHarnesses::claudeDesktopAppID));
  handOff().detect();
  // The order follows AgentHarnesses::all, not the handlers map. The map's sorted keys would put
  // claudeApp ("claude") before claudeCode ("claude-cli").
  EXPECT_EQ(handOff().installed(), (std::vector<Agent>{Agent::claudeCode, Agent::claudeApp, Agent::codex, Agent::zed}));
  EXPECT_EQ(changes.count(), 2);

  workspace->handlers.clear();
  handOff().detect();
  EXPECT_TRUE(handOff().installed().empty());
  EXPECT_TRUE(handOff().appPaths().empty());
  // An empty list still logs its prefix, trailing space included.
  EXPECT_EQ(messages().back(), "agents: ");
}

TEST_F(AgentHandOffTest, VSCodeAgentsByExtensionFolderAndVersion) {
  workspace->handlers["vscode"] = app("code");
  workspace->versions["/apps/code.desktop"] = "1.139";
  handOff().detect();
  // VS Code at 1.139 with no Claude extension yields no agent.
  EXPECT_TRUE(handOff().installed().empty());

  // A folder named anthropic.claude-code-<version>… under home/.vscode/extensions makes the Claude
  // extension count, whatever the VS Code version.
  fs::create_directories(home / ".vscode/extensions/anthropic.claude-code-2.0.1-linux-x64");
  handOff().detect();
  EXPECT_EQ(handOff().installed(), std::vector<Agent>{Agent::vsCodeClaude});

  // Fixes the edge cases of the version check. A leading "v" and "1..150" pass. "1", "0", an empty
  // string and "1.14x" fail.
  for (const auto& [version, counts] : std::vector<std::pair<std::string, bool>>{
           {"1.140.2", true}, {"2.0", true}, {"1.140", true}, {"v1.140.0", true}, {"1..150", true},
           {"1.139.9", false}, {"1", false}, {"0", false}, {"", false}, {"1.14x", false}}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(AgentHandOff::vsCodeTakesAgentLinks(version), counts);
  }
  workspace->versions["/apps/code.desktop"] = "1.140.2";
  handOff().detect();
  // At 1.140.2, VS Code takes agent links, so Copilot joins the Claude extension.
  EXPECT_EQ(handOff().installed(), (std::vector<Agent>{Agent::vsCodeClaude, Agent::vsCodeCopilot}));

  // An extension of another name does not count.
  fs::remove_all(home / ".vscode/extensions/anthropic.claude-code-2.0.1-linux-x64");
  // A name that only starts like the extension's ("claude-codex") does not match it.
  fs::create_directories(home / ".vscode/extensions/anthropic.claude-codex-1.0");
  handOff().detect();
  EXPECT_EQ(handOff().installed(), std::vector<Agent>{Agent::vsCodeCopilot});
}

TEST_F(AgentHandOffTest, PreferredAgentReadsTheStoredChoice) {
  EXPECT_EQ(handOff().preferredAgent(), std::nullopt);
  workspace->handlers["codex"] = app("codex");
  workspace->handlers["zed"] = app("zed");
  handOff().detect();
  // With no stored choice, the first installed agent is preferred.
  EXPECT_EQ(handOff().preferredAgent(), Agent::codex);
  defaults.setString("agentHarness", "zed");
  EXPECT_EQ(handOff().preferredAgent(), Agent::zed);
  defaults.setString("agentHarness", "cursor");
  // A stored agent that is not installed falls back to the first installed one.
  EXPECT_EQ(handOff().preferredAgent(), Agent::codex);
}

TEST_F(AgentHandOffTest, WithoutAnAgentThePromptIsCopied) {
  const std::string prompt = "Look at finding 42 ✓";
  // Nothing is detected, so the prompt is only copied, and the notice says so.
  EXPECT_EQ(handOff().open(prompt, std::nullopt, database(), {}),
            (AgentHandOff::Outcome{std::nullopt, "No agent found: prompt copied"}));
  EXPECT_EQ(pasteboard->texts, std::vector<std::string>{prompt});
  // With no agent chosen, no choice is stored and no agent folder is made.
  EXPECT_FALSE(defaults.contains("agentHarness"));
  EXPECT_TRUE(workspace->openedURLs.empty());
  EXPECT_FALSE(fs::exists(home / "data/Agent"));
  // Characters are counted, not bytes. The prompt is 19 ASCII characters plus "✓", which makes 20
  // characters but 22 bytes.
  EXPECT_EQ(messages(), std::vector<std::string>{"copied 20 characters"});
}

TEST_F(AgentHandOffTest, AnOpenedLinkReturnsTheAgent) {
  workspace->handlers["codex"] = app("codex");
  handOff().detect();
  // Drops the detection line so that only the open's own message is checked.
  lines.clear();
  const std::string prompt = "Why is the fan loud?";
  EXPECT_EQ(handOff().open(prompt, std::nullopt, database(), {}), (AgentHandOff::Outcome{Agent::codex, std::nullopt}));
  const std::string folder = (home / "data/Agent").string();
  const std::string link = *AgentHarnesses::deepLink(Agent::codex, prompt, folder);
  EXPECT_EQ(workspace->openedURLs, std::vector<std::string>{link});
  EXPECT_TRUE(pasteboard->texts.empty());
  // The agent that opened is stored by its raw value as the new choice.
  EXPECT_EQ(defaults.stringValue("agentHarness"), "codex");
  // With no databases given, the folder gets the default instructions.
  EXPECT_EQ(readFile(home / "data/Agent/AGENTS.md"), AgentWorkspace::instructions);
  // The logged count is the length of the deep link, not of the prompt.
  EXPECT_EQ(messages(), std::vector<std::string>{"agents: opened codex (" + std::to_string(link.size()) + " characters)"});

  // A named agent is used even when it is not installed; a link the desktop
  // cannot open falls back to the clipboard, with no app to start.
  workspace->linksOpen = false;
  lines.clear();
  // Zed was never detected, so it has no app path. When its link fails, the prompt is copied and
  // nothing is started, yet zed is still stored as the choice.
  EXPECT_EQ(handOff().open(prompt, Agent::zed, database(), {}), (AgentHandOff::Outcome{std::nullopt, "Prompt copied"}));
  EXPECT_EQ(workspace->openedURLs.back(), *AgentHarnesses::deepLink(Agent::zed, prompt, folder));
  EXPECT_EQ(pasteboard->texts, std::vector<std::string>{prompt});
  EXPECT_TRUE(workspace->openedApps.empty());
  EXPECT_EQ(defaults.stringValue("agentHarness"), "zed");
  EXPECT_EQ(messages(), (std::vector<std::string>{"copied 20 characters", "agents: copied the prompt for zed"}));

  // The folder's instructions name the databases the prompt names.
  const AgentDatabases databases{"/elsewhere/q.sqlite", "/notes/user.sqlite"};
  // Given databases, both AGENTS.md and CLAUDE.md are rewritten with instructions that name them.
  handOff().open(prompt, Agent::codex, database(), databases);
  EXPECT_EQ(readFile(home / "data/Agent/AGENTS.md"), AgentWorkspace::instructionsFor(databases));
  EXPECT_EQ(readFile(home / "data/Agent/CLAUDE.md"), AgentWorkspace::instructionsFor(databases));
}

TEST_F(AgentHandOffTest, AnOverlongPromptIsCopiedAndTheAppStarted) {
  workspace->handlers["claude-cli"] = app("claude-code");
  handOff().detect();
  lines.clear();
  const std::string prompt(6000, 'x');
  // 6000 characters exceed the 5000 that a Claude Code link allows, so no link is built. The
  // prompt is copied, and the detected app is started by its desktop path.
  EXPECT_EQ(handOff().open(prompt, Agent::claudeCode, database(), {}).agent, std::nullopt);
  EXPECT_TRUE(workspace->openedURLs.empty());
  EXPECT_EQ(pasteboard->texts, std::vector<std::string>{prompt});
  EXPECT_EQ(workspace->openedApps, std::vector<std::string>{"/apps/claude-code.desktop"});
  EXPECT_EQ(defaults.stringValue("agentHarness"), "claudeCode");
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"copied 6000 characters", "agents: copied the prompt for claudeCode"}));
}

// A folder that cannot be prepared stops the hand-off: no agent is opened in
// it or started, the choice and the clipboard stay, and the notice says why.
TEST_F(AgentHandOffTest, AWorkspaceFailureStopsTheHandOff) {
  workspace->handlers["zed"] = app("zed");
  handOff().detect();
  const fs::path shared = home / "shared";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string reason;
  };
  // Two ways the folder can fail. One is a link to a folder anyone may write, which is refused as
  // "a link". The other is a file where the data folder should be, which gives the system's "Not a
  // directory".
  const std::vector<Case> cases{
      {"a link to a folder anyone may write",
       [&] {
         fs::create_directories(shared);
         fs::permissions(shared, fs::perms::all);
         fs::create_directories(home / "data");
         fs::create_directory_symlink(shared, home / "data/Agent");
       },
       "a link"},
      {"a file where the data folder should be", [&] { writeFile(home / "data", "not a folder"); }, "Not a directory"},
  };
  const std::string folder = (home / "data/Agent").string();
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Each case starts from a fresh data folder and no shared folder.
    fs::remove_all(home / "data");
    fs::remove_all(shared);
    item.arrange();
    lines.clear();
    // The failure is the same with no agent named and with a named agent.
    for (const std::optional<Agent> agent : {std::optional<Agent>(), std::optional<Agent>(Agent::claudeCode)}) {
      EXPECT_EQ(handOff().open("hi", agent, database(), {}),
                (AgentHandOff::Outcome{std::nullopt, "Agent folder: " + item.reason}));
    }
    EXPECT_TRUE(workspace->openedURLs.empty());
    EXPECT_TRUE(workspace->openedApps.empty());
    EXPECT_TRUE(pasteboard->texts.empty());
    EXPECT_FALSE(defaults.contains("agentHarness"));
    // Nothing is written through the link into the shared folder.
    EXPECT_FALSE(fs::exists(shared / "AGENTS.md"));
    const std::vector<std::string> logged = messages();
    // One message per open call, and each starts with the folder it could not prepare.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("agents: cannot prepare " + folder + ": ")) << logged[0];
  }
}

}  // namespace agent_hand_off_test
