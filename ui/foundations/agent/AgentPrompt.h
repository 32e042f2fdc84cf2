#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/agent/AgentDatabases.h"

// The texts handed to a coding agent: the prompt that asks it to look into
// findings with the `quillmere` command-line tool, and the command line that
// runs one evidence query (which reads the collector database alone). Every
// value is quoted for a POSIX shell in single quotes
// (ShellQuoting::singleQuoted), the tool's path escaped for double quotes, so
// paths and SQL never change what the shell runs.
namespace AgentPrompt {

// The prompt's lines joined with "\n", none trailing. A finding id wins over
// the top findings; the top findings keep the caller's order. The commands
// name the databases as AgentDatabases::command writes them, and a line for
// each database named asks for it on every command
// (AgentDatabases::everyCommandLines), so that what the agent writes reaches
// the notes the app shows. The tool's path,
// written to stand between double quotes (ShellQuoting::forDoubleQuotes),
// ends the prompt with where the tool is when it is not on the PATH.
std::string text(const std::optional<std::string>& findingID, const std::vector<std::string>& topFindings,
                 const AgentDatabases& databases, const std::optional<std::string>& toolPath);

// "quillmere query", the database argument, " ", and the quoted SQL.
std::string queryCommand(const std::string& sql, const std::optional<std::string>& databasePath);

}  // namespace AgentPrompt
