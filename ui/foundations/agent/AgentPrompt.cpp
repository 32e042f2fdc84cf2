/*
 * Builds the prompt and the one-query command line handed to an agent. text() collects the lines:
 * an introduction, three numbered steps, closing requests, the lines from
 * databases.everyCommandLines(), and an optional tool-path line. It joins them with "\n". Each
 * command inside comes from databases.command, so the prompt names the same databases the caller
 * passes.
 */
#include "ui/foundations/agent/AgentPrompt.h"

#include "ui/foundations/text/ShellQuoting.h"
#include "ui/foundations/text/JoinedText.h"
#include "base/SystemWords.h"

namespace AgentPrompt {

std::string text(const std::optional<std::string>& findingID, const std::vector<std::string>& topFindings,
                 const AgentDatabases& databases, const std::optional<std::string>& toolPath) {
  std::vector<std::string> lines;
  lines.push_back("Quillmere records what uses this " SYSTEM_WORD_COMPUTER
                  "'s CPU, energy, memory and disk, and its rules turn that into findings. "
                  "Please help me find and fix the causes.");
  // Empty strings become blank lines once joined.
  lines.emplace_back();
  lines.push_back("1. Run `" + databases.command("agent-guide") +
                  "` and read it: it explains what is measured and how to read findings.");
  lines.push_back("2. Run `" + databases.command("findings --json") + "`.");
  // Step 3 has three forms. A finding id wins even when topFindings is non-empty. Otherwise the
  // top findings are listed in the caller's order, for example {"F1","F2"} gives "(F1, F2)".
  // Otherwise a general request is used.
  if (findingID) {
    lines.push_back("3. Investigate finding " + *findingID + " (`" + databases.command("finding " + *findingID + " --json") +
                    "`): find its cause in my projects, scripts, apps and settings.");
  } else if (!topFindings.empty()) {
    lines.push_back("3. Investigate the top findings (" + joinedText(topFindings, ", ") +
                    "), most severe first: find their causes in my projects, scripts, apps and settings.");
  } else {
    lines.push_back(
        "3. Investigate the most severe findings, if there are any: find their causes in my projects, scripts, apps "
        "and settings.");
  }
  lines.emplace_back();
  lines.push_back("Say what is measured and what you infer, and propose fixes. Ask before changing anything.");
  lines.push_back(
      "When you are done, leave a note on each finding you worked on with what you found and changed "
      "(`" + databases.command("note <id> \"<text>\" --author <your name>") +
      "`). Do not resolve or ignore findings unless I ask.");
  for (std::string& line : databases.everyCommandLines()) {
    lines.push_back(std::move(line));
  }
  // With no toolPath, the prompt ends with the last command line.
  if (toolPath) {
    lines.push_back("If `quillmere` is not on the PATH, it is at \"" + *toolPath + "\".");
  }
  return joinedText(lines, "\n");
}

std::string queryCommand(const std::string& sql, const std::optional<std::string>& databasePath) {
  // A query reads the collector database only, never the notes.
  return "quillmere query" + AgentDatabases{databasePath, std::nullopt}.databaseArgument() + " " +
         ShellQuoting::singleQuoted(sql);
}

}  // namespace AgentPrompt
