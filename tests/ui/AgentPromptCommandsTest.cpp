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
    if (command.starts_with("quillmere ")) {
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
      runAsWritten("\"" + fallback + "\"" + command.substr(std::string("quillmere").size()),
                   toolEnvironment(withoutTool));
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

TEST_F(AgentPromptCommandsTest, EveryCommandOfTheCopiedPromptRunsAndItsNotesReachTheFindingsModel) {
  for (const bool otherDatabase : {false, true}) {
    SCOPED_TRACE(otherDatabase ? "another database" : "the default database");
    // A recording of its own, with the user state beside it.
    const fs::path database = dir / (otherDatabase ? "other" : "default") / "quillmere.sqlite";
    const fs::path userState = database.parent_path() / "user.sqlite";
    const int64_t lastReading = recordFastDrain(database);
    // The app passes the database to the prompt only when it is not the
    // default one; the tool then finds the default one on its own, which
    // here is the fixture, through QUILLMERE_DB.
    FindingsModel model(std::make_shared<StoreService>(database.string()),
                        AppEnvironment::fixed(dateFromUnixSeconds(unixNow()), TimeZone::utc()),
                        otherDatabase ? std::optional(database.string()) : std::nullopt,
                        std::make_shared<UserStateService>(userState, "tester"));
    finish([&](auto done) { model.refresh(statusWithNewest(lastReading, kMinutes), done); });
    ASSERT_TRUE(model.report().has_value());
    const auto drain = std::find_if(model.report()->findings.begin(), model.report()->findings.end(),
                                    [](const Finding& finding) { return finding.rule == FindingRule::fastDrain; });
    ASSERT_NE(drain, model.report()->findings.end());
    const std::string id = drain->id;
    EXPECT_EQ(model.agentPrompt(id, linkedTool()).find("--db") != std::string::npos, otherDatabase);

    const std::vector<std::string> changes =
        otherDatabase ? std::vector<std::string>{} : std::vector<std::string>{"QUILLMERE_DB=" + database.string()};
    runPromptCommands(model, *drain, changes);

    // The notes left through the prompt's note command, once through the
    // PATH and once through the fallback path, show at the next refresh.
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
}

}  // namespace agent_prompt_commands_test
