// The prompt the app copies for a coding agent, and the evidence command
// lines of a finding's detail, run as written with the real `quillmere`
// tool: through the PATH and through the fallback path the prompt names, on
// the default database and on another one. A note left that way reaches the
// app's findings model.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"
#include "tests/ui/DatabaseStatuses.h"
#include "core/findings/UserStateStore.h"
#include "ui/foundations/agent/AgentDatabases.h"
#include "ui/foundations/agent/AgentGuideFile.h"
#include "ui/foundations/agent/AgentWorkspace.h"
#include "ui/foundations/collector/CommandLineLink.h"
#include "ui/features/findings/FindingsModel.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/foundations/services/UserStateService.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace agent_prompt_commands_test {

namespace fs = std::filesystem;
using namespace tool_testing;

// Whether a text between backquotes is a command of the tool: "quillmere …",
// or that with the notes' variable set before it.
bool isToolCommand(const std::string& text) {
  return text.starts_with("quillmere ") || text.starts_with("QUILLMERE_USER_DB=");
}

// The command with its "quillmere" word, after any assignment before it,
// replaced by `tool`.
std::string runBy(const std::string& command, const std::string& tool) {
  const size_t at = command.starts_with("quillmere ") ? 0 : command.find(" quillmere ") + 1;
  return command.substr(0, at) + tool + command.substr(at + std::string("quillmere").size());
}

// The `quillmere …` commands between backquotes, with the prompt's
// placeholders filled in as an agent fills them in.
std::vector<std::string> promptCommands(const std::string& prompt, const std::string& id) {
  std::vector<std::string> commands;
  size_t open = prompt.find('`');
  while (open != std::string::npos) {
    const size_t close = prompt.find('`', open + 1);
    if (close == std::string::npos) {
      break;
    }
    std::string command = prompt.substr(open + 1, close - open - 1);
    if (isToolCommand(command)) {
      for (const auto& [placeholder, value] : {std::pair<std::string, std::string>{"<id>", id},
                                               {"<text>", "Checked: the drain was a test recording."},
                                               {"<what you found and changed>", "Nothing to change."},
                                               {"<your name>", "Codex"}}) {
        for (size_t at = command.find(placeholder); at != std::string::npos; at = command.find(placeholder)) {
          command.replace(at, placeholder.size(), value);
        }
      }
      commands.push_back(command);
    }
    open = prompt.find('`', close + 1);
  }
  return commands;
}

// The path in the prompt's last line, as written ("$HOME/…").
std::string fallbackPath(const std::string& prompt) {
  const std::string lead = "If `quillmere` is not on the PATH, it is at \"";
  const size_t start = prompt.find(lead);
  if (start == std::string::npos) {
    return {};
  }
  const size_t from = start + lead.size();
  return prompt.substr(from, prompt.find('"', from) - from);
}

template <typename Start>
void finish(Start start) {
  bool over = false;
  start([&over] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 120000));
}

class AgentPromptCommandsTest : public testing::Test {
 protected:
  AgentPromptCommandsTest() {
    // The tool on the PATH, and the link that the Settings window makes.
    fs::create_directories(dir / "bin");
    fs::create_symlink(toolPath, dir / "bin/quillmere");
    CommandLineLink::make(toolPath, home.string()).install();
  }

  // Runs one command line through the shell, as an agent's terminal does.
  void runAsWritten(const std::string& command, const std::vector<std::string>& environment) {
    const testing_support::ChildProcess::Result result =
        testing_support::ChildProcess::run({{"/bin/sh", "-c", command}, environment, {}}, std::chrono::seconds(120));
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    EXPECT_FALSE(result.output.empty()) << command;
  }

  // Every command of the prompt for the finding and of its detail's queries,
  // through the PATH and through the fallback path; returns how many ran.
  size_t runPromptCommands(FindingsModel& model, const Finding& finding, const std::vector<std::string>& changes) {
    const std::string& id = finding.id;
    const std::string prompt = model.agentPrompt(id, linkedTool());
    std::vector<std::string> commands = promptCommands(prompt, id);
    for (const std::string& topCommand : promptCommands(model.agentPrompt(std::nullopt, linkedTool()), id)) {
      if (std::find(commands.begin(), commands.end(), topCommand) == commands.end()) {
        commands.push_back(topCommand);
      }
    }
    for (const FindingDetail::Query& query : model.detail(finding).queries) {
      commands.push_back(query.command);
    }
    EXPECT_GE(commands.size(), 5u) << prompt;
    const std::string fallback = fallbackPath(prompt);
    EXPECT_EQ(fallback, "$HOME/.local/bin/quillmere") << prompt;

    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    std::vector<std::string> withTool = changes;
    withTool.insert(withTool.end(), {"HOME=" + home.string(), "PATH=" + (dir / "bin").string() + ":" + path});
    std::vector<std::string> withoutTool = changes;
    withoutTool.insert(withoutTool.end(), {"HOME=" + home.string(), "PATH=/usr/bin:/bin"});
    for (const std::string& command : commands) {
      runAsWritten(command, toolEnvironment(withTool));
      // "quillmere …" with the tool named by the fallback path instead.
      runAsWritten(runBy(command, "\"" + fallback + "\""), toolEnvironment(withoutTool));
    }
    return commands.size();
  }

  // The tool as the app names it: the link that Settings made.
  std::string linkedTool() const {
    return ShellQuoting::forDoubleQuotes(CommandLineLink::make(toolPath, home.string()).runnablePath(), home.string());
  }

  testing_support::TempDir dir;
  const fs::path home = dir / "home";
};

// The databases of each case as the app has them: the collector database,
// which the tool finds by itself as the default one, and the notes file the
// app reads, beside it unless the app was given another (with quotes,
// blanks, a line feed and a "$" in its path, which stay one shell word).
TEST_F(AgentPromptCommandsTest, EveryCommandOfTheCopiedPromptRunsAndItsNotesReachTheFindingsModel) {
  struct Case {
    std::string name;
    fs::path database;
    std::optional<fs::path> notes;
    bool isDefault;
  };
  const Case cases[] = {
      {"the default database", dir / "default/quillmere.sqlite", std::nullopt, true},
      {"another database", dir / "other/quillmere.sqlite", std::nullopt, false},
      {"another database, notes elsewhere", dir / "it's a \"db\"/quillmere.sqlite",
       dir / "my notes\n$HOME/user's.sqlite", false},
      {"the default database, notes elsewhere", dir / "default2/quillmere.sqlite", dir / "notes 'x'/u.sqlite", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recording of its own, with the notes beside it or elsewhere.
    const fs::path& database = c.database;
    const fs::path userState = c.notes.value_or(database.parent_path() / "user.sqlite");
    const int64_t lastReading = recordFastDrain(database);
    // The app names the database only when it is not the default one, and
    // the notes only where they are not beside it; the tool then finds the
    // default one on its own, which here is the fixture, through QUILLMERE_DB.
    FindingsModel model(std::make_shared<StoreService>(database.string()),
                        AppEnvironment::fixed(dateFromUnixSeconds(unixNow()), TimeZone::utc()),
                        AgentDatabases::of(database.string(), c.isDefault, userState.string()),
                        std::make_shared<UserStateService>(userState, "tester"));
    finish([&](auto done) { model.refresh(statusWithNewest(lastReading, kMinutes), done); });
    ASSERT_TRUE(model.report().has_value());
    const auto drain = std::find_if(model.report()->findings.begin(), model.report()->findings.end(),
                                    [](const Finding& finding) { return finding.rule == FindingRule::fastDrain; });
    ASSERT_NE(drain, model.report()->findings.end());
    const std::string id = drain->id;
    const std::string prompt = model.agentPrompt(id, linkedTool());
    EXPECT_EQ(prompt.find("--db") != std::string::npos, !c.isDefault) << prompt;
    EXPECT_EQ(prompt.find("QUILLMERE_USER_DB=") != std::string::npos, c.notes.has_value()) << prompt;

    const std::vector<std::string> changes =
        c.isDefault ? std::vector<std::string>{"QUILLMERE_DB=" + database.string()} : std::vector<std::string>{};
    runPromptCommands(model, *drain, changes);

    // The notes left through the prompt's note command, once through the
    // PATH and once through the fallback path, are in the notes file the
    // app reads, and nowhere else.
    const std::unique_ptr<UserStateStore> stored = UserStateStore::openExisting(userState.string(), database.string());
    ASSERT_NE(stored, nullptr);
    const FindingUserRecord record = stored->userRecord(id, std::nullopt, 50);
    ASSERT_EQ(record.notes.size(), 2u);
    EXPECT_EQ(record.notes.back().text, "Checked: the drain was a test recording.");
    if (c.notes) {
      EXPECT_FALSE(fs::exists(database.parent_path() / "user.sqlite"));
    }
    // They show at the next refresh.
    finish([&](auto done) { model.refresh(statusWithNewest(lastReading, kMinutes), done); });
    ASSERT_EQ(model.states().count(id), 1u);
    EXPECT_EQ(model.states().at(id).noteCount, 2);
    model.setSelectedID(id);
    // The selection also reads the finding's chart: wait for both, so that
    // no read is left running when the model goes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.selectedRecord().has_value() && model.selectedChart().has_value(); }, 60000));
    ASSERT_EQ(model.selectedRecord()->notes.size(), 2u);
    const FindingNote& note = model.selectedRecord()->notes.back();
    EXPECT_EQ(note.text, "Checked: the drain was a test recording.");
    EXPECT_EQ(note.author, "Codex");
    EXPECT_EQ(note.source, "cli");
    // The prompt asks not to resolve: the finding is still open.
    EXPECT_EQ(model.states().at(id).status, FindingStatus::open);
  }
}

// The skill file and the workspace instructions name status and resolve too.
TEST_F(AgentPromptCommandsTest, EveryCommandOfTheGuideFilesRuns) {
  const fs::path database = dir / "default/quillmere.sqlite";
  recordFastDrain(database);
  const testing_support::ChildProcess::Result listed =
      runTool({"findings", "--json"}, toolEnvironment({"QUILLMERE_DB=" + database.string()}));
  ASSERT_EQ(listed.status, 0) << listed.output;
  const std::string id = nlohmann::ordered_json::parse(listed.output)["report"]["findings"][0]["id"];
  std::vector<std::string> commands = promptCommands(AgentGuideFile::content, id);
  const std::vector<std::string> workspace = promptCommands(AgentWorkspace::instructions, id);
  commands.insert(commands.end(), workspace.begin(), workspace.end());
  for (const char* name : {"status", "findings", "finding", "note", "resolve"}) {
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const std::string& command) {
      return command.starts_with("quillmere " + std::string(name));
    })) << name;
  }
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const std::string& command : commands) {
    runAsWritten(command, toolEnvironment({"QUILLMERE_DB=" + database.string(), "HOME=" + home.string(),
                                           "PATH=" + (dir / "bin").string() + ":" + path}));
  }

  // Where the app reads another database and keeps its notes elsewhere, the
  // workspace instructions' commands reach both.
  const fs::path other = dir / "other db/q.sqlite";
  const fs::path notes = dir / "it's notes/user.sqlite";
  recordFastDrain(other);
  const testing_support::ChildProcess::Result otherListed = runTool({"findings", "--json", "--db", other.string()});
  ASSERT_EQ(otherListed.status, 0) << otherListed.output;
  const std::string otherID = nlohmann::ordered_json::parse(otherListed.output)["report"]["findings"][0]["id"];
  const std::vector<std::string> named =
      promptCommands(AgentWorkspace::instructionsFor(AgentDatabases{other.string(), notes.string()}), otherID);
  ASSERT_EQ(named.size(), 4u);
  for (const std::string& command : named) {
    runAsWritten(command, toolEnvironment({"HOME=" + home.string(), "PATH=" + (dir / "bin").string() + ":" + path}));
  }
  const std::unique_ptr<UserStateStore> stored = UserStateStore::openExisting(notes.string(), other.string());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->userRecord(otherID, std::nullopt, 50).notes.size(), 1u);
  EXPECT_FALSE(fs::exists(other.parent_path() / "user.sqlite"));
}

}  // namespace agent_prompt_commands_test
