#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/agent/AgentPrompt.h"

namespace agent_prompt_test {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The installed link, as the app writes it for double quotes.
const std::string linkedTool = "$HOME/.local/bin/quillmere";

const std::string stepThreeFallback =
    "3. Investigate the most severe findings, if there are any: find their causes in my projects, scripts, apps and "
    "settings.";

TEST(AgentPromptTest, WithoutIdFindingsOrPathThePromptHasNineLines) {
  const std::string prompt = AgentPrompt::text(std::nullopt, {}, std::nullopt, linkedTool);
  EXPECT_NE(prompt.back(), '\n');
  const std::vector<std::string> expected{
      "Quillmere records what uses this computer's CPU, energy, memory and disk, and its rules turn that into "
      "findings. "
      "Please help me find and fix the causes.",
      "",
      "1. Run `quillmere agent-guide` and read it: it explains what is measured and how to read findings.",
      "2. Run `quillmere findings --json`.",
      stepThreeFallback,
      "",
      "Say what is measured and what you infer, and propose fixes. Ask before changing anything.",
      "When you are done, leave a note on each finding you worked on with what you found and changed "
      "(`quillmere note <id> \"<text>\" --author <your name>`). Do not resolve or ignore findings unless I ask.",
      "If `quillmere` is not on the PATH, it is at \"$HOME/.local/bin/quillmere\".",
  };
  EXPECT_EQ(linesOf(prompt), expected);
}

TEST(AgentPromptTest, APathIsQuotedIntoEveryCommandAndAskedForBeforeTheLastLine) {
  const std::string db = " --db '/data/it'\\''s.sqlite'";
  const std::vector<std::string> lines = linesOf(AgentPrompt::text("drain-1", {"a"}, "/data/it's.sqlite", linkedTool));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "2. Run `quillmere findings --json" + db + "`.");
  EXPECT_EQ(lines[4], "3. Investigate finding drain-1 (`quillmere finding drain-1 --json" + db +
                          "`): find its cause in my projects, scripts, apps and settings.");
  EXPECT_NE(lines[7].find("--author <your name>" + db + "`). Do not"), std::string::npos);
  EXPECT_EQ(lines[8], "Pass --db '/data/it'\\''s.sqlite' to every quillmere command.");
  EXPECT_EQ(lines[9], "If `quillmere` is not on the PATH, it is at \"$HOME/.local/bin/quillmere\".");
}

TEST(AgentPromptTest, StepThreeNamesTheFindingTheTopFindingsOrNeither) {
  struct Case {
    std::optional<std::string> id;
    std::vector<std::string> top;
    std::string step;
  };
  const std::vector<Case> cases{
      {std::nullopt, {"a", "b"},
       "3. Investigate the top findings (a, b), most severe first: find their causes in my projects, scripts, apps "
       "and settings."},
      // The list is the caller's order, not sorted.
      {std::nullopt, {"z", "a"},
       "3. Investigate the top findings (z, a), most severe first: find their causes in my projects, scripts, apps "
       "and settings."},
      {"x", {"a", "b"},
       "3. Investigate finding x (`quillmere finding x --json`): find its cause in my projects, scripts, apps and "
       "settings."},
      {std::nullopt, {}, stepThreeFallback},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = linesOf(AgentPrompt::text(c.id, c.top, std::nullopt, linkedTool));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], c.step);
  }
}

// The last line names the tool the app found, as given; without one the
// prompt ends with the request to leave notes.
TEST(AgentPromptTest, TheLastLineNamesTheToolGiven) {
  struct Case {
    std::optional<std::string> tool;
    std::string last;
  };
  const Case cases[] = {
      {linkedTool, "If `quillmere` is not on the PATH, it is at \"$HOME/.local/bin/quillmere\"."},
      {"/opt/Quillmere.app/Contents/Helpers/quillmere",
       "If `quillmere` is not on the PATH, it is at \"/opt/Quillmere.app/Contents/Helpers/quillmere\"."},
      {std::nullopt,
       "When you are done, leave a note on each finding you worked on with what you found and changed "
       "(`quillmere note <id> \"<text>\" --author <your name>`). Do not resolve or ignore findings unless I ask."},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = linesOf(AgentPrompt::text(std::nullopt, {}, std::nullopt, c.tool));
    ASSERT_EQ(lines.size(), c.tool ? 9u : 8u);
    EXPECT_EQ(lines.back(), c.last);
  }
}

TEST(AgentPromptTest, AnEmptyPathStillGivesTheDatabaseArgument) {
  const std::vector<std::string> lines = linesOf(AgentPrompt::text(std::nullopt, {}, std::string(), linkedTool));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "2. Run `quillmere findings --json --db ''`.");
  EXPECT_EQ(lines[8], "Pass --db '' to every quillmere command.");
}

TEST(AgentPromptTest, QueryCommandsQuoteTheSqlAndThePath) {
  EXPECT_EQ(AgentPrompt::queryCommand("SELECT 'a'", std::nullopt), "quillmere query 'SELECT '\\''a'\\'''");
  // Dollar signs, double quotes and line breaks stay inside the quotes unchanged.
  EXPECT_EQ(AgentPrompt::queryCommand("SELECT \"$x\"\nFROM t", "/tmp/a b.sqlite"),
            "quillmere query --db '/tmp/a b.sqlite' 'SELECT \"$x\"\nFROM t'");
  EXPECT_EQ(AgentPrompt::queryCommand("", std::string()), "quillmere query --db '' ''");
}

}  // namespace agent_prompt_test
