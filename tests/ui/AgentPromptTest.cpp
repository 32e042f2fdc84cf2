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
  const std::string prompt = AgentPrompt::text(std::nullopt, {}, {}, linkedTool);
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
  const std::vector<std::string> lines = linesOf(AgentPrompt::text("drain-1", {"a"}, AgentDatabases{"/data/it's.sqlite"}, linkedTool));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "2. Run `quillmere findings --json" + db + "`.");
  EXPECT_EQ(lines[4], "3. Investigate finding drain-1 (`quillmere finding drain-1 --json" + db +
                          "`): find its cause in my projects, scripts, apps and settings.");
  EXPECT_NE(lines[7].find("--author <your name>" + db + "`). Do not"), std::string::npos);
  EXPECT_EQ(lines[8], "Pass --db '/data/it'\\''s.sqlite' to every quillmere command.");
  EXPECT_EQ(lines[9], "If `quillmere` is not on the PATH, it is at \"$HOME/.local/bin/quillmere\".");
}

// Every command that reads findings or leaves a note reaches the databases
// the app reads: the collector database as --db after it, the notes file as
// QUILLMERE_USER_DB before it, each path one single-quoted shell word
// whatever it holds; a line for each asks for it on every command, before
// the last line. The agent guide names the databases it was given.
TEST(AgentPromptTest, TheCommandsCarryTheDatabasesTheAppReads) {
  const std::string askDb = " to every quillmere command.";
  const std::string askNotes = " before every quillmere command: the Quillmere app keeps its notes there.";
  struct Case {
    AgentDatabases databases;
    std::string before;  // before "quillmere"
    std::string after;   // after the command's own arguments
    std::string asks;    // the lines before the last one, each ending in "\n"
  };
  const Case cases[] = {
      {{}, "", "", ""},
      {{"/d/q.sqlite"}, "", " --db '/d/q.sqlite'", "Pass --db '/d/q.sqlite'" + askDb + "\n"},
      {{std::nullopt, "/u/user.sqlite"}, "QUILLMERE_USER_DB='/u/user.sqlite' ", "",
       "Put QUILLMERE_USER_DB='/u/user.sqlite'" + askNotes + "\n"},
      {{"/d/q.sqlite", "/u/user.sqlite"}, "QUILLMERE_USER_DB='/u/user.sqlite' ", " --db '/d/q.sqlite'",
       "Pass --db '/d/q.sqlite'" + askDb + "\nPut QUILLMERE_USER_DB='/u/user.sqlite'" + askNotes + "\n"},
      // A quote, blanks, double quotes, a line feed, "$", ";" and a backquote
      // stay inside single quotes; a single quote is closed, escaped and
      // opened again.
      {{"/d/it's \"a\" db.sqlite", "/u/new\nline; $HOME `id`/user's.sqlite"},
       "QUILLMERE_USER_DB='/u/new\nline; $HOME `id`/user'\\''s.sqlite' ", " --db '/d/it'\\''s \"a\" db.sqlite'",
       "Pass --db '/d/it'\\''s \"a\" db.sqlite'" + askDb + "\nPut QUILLMERE_USER_DB='/u/new\nline; $HOME `id`/user'\\''s.sqlite'" +
           askNotes + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + "quillmere" + c.after);
    const std::string command = "`" + c.before + "quillmere ";
    const std::string expected =
        "Quillmere records what uses this computer's CPU, energy, memory and disk, and its rules turn that into "
        "findings. Please help me find and fix the causes.\n\n"
        "1. Run " + command + "agent-guide" + c.after +
        "` and read it: it explains what is measured and how to read findings.\n"
        "2. Run " + command + "findings --json" + c.after + "`.\n"
        "3. Investigate finding x (" + command + "finding x --json" + c.after +
        "`): find its cause in my projects, scripts, apps and settings.\n\n"
        "Say what is measured and what you infer, and propose fixes. Ask before changing anything.\n"
        "When you are done, leave a note on each finding you worked on with what you found and changed (" + command +
        "note <id> \"<text>\" --author <your name>" + c.after +
        "`). Do not resolve or ignore findings unless I ask.\n" + c.asks +
        "If `quillmere` is not on the PATH, it is at \"$HOME/.local/bin/quillmere\".";
    EXPECT_EQ(AgentPrompt::text("x", {}, c.databases, linkedTool), expected);
  }
  // The notes are named where they are not beside the database, whichever
  // database that is.
  EXPECT_EQ(AgentDatabases::of("/d/q.sqlite", false, "/d/user.sqlite"), (AgentDatabases{"/d/q.sqlite"}));
  EXPECT_EQ(AgentDatabases::of("/d/q.sqlite", true, "/d/user.sqlite"), AgentDatabases{});
  EXPECT_EQ(AgentDatabases::of("/d/q.sqlite", true, "/u/user.sqlite"),
            (AgentDatabases{std::nullopt, "/u/user.sqlite"}));
  EXPECT_EQ(AgentDatabases::of("/d/q.sqlite", false, "/d/notes.sqlite"),
            (AgentDatabases{"/d/q.sqlite", "/d/notes.sqlite"}));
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
    const std::vector<std::string> lines = linesOf(AgentPrompt::text(c.id, c.top, {}, linkedTool));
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
    const std::vector<std::string> lines = linesOf(AgentPrompt::text(std::nullopt, {}, {}, c.tool));
    ASSERT_EQ(lines.size(), c.tool ? 9u : 8u);
    EXPECT_EQ(lines.back(), c.last);
  }
}

TEST(AgentPromptTest, AnEmptyPathStillGivesTheDatabaseArgument) {
  const std::vector<std::string> lines = linesOf(AgentPrompt::text(std::nullopt, {}, AgentDatabases{std::string()}, linkedTool));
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
