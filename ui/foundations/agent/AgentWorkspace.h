#pragma once

#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "ui/foundations/agent/AgentDatabases.h"

// The folder an agent is opened in: "Agent" beside the database, with
// instruction files that tell the agent what Quillmere is and which commands
// to run. The app rewrites only files it can tell are its own, by their
// leading marker; anything else there is the user's and stays.
namespace AgentWorkspace {

inline constexpr int version = 1;
// The folder's name, beside the database.
inline constexpr std::string_view folderName = "Agent";
// "<!-- quillmere-agent-workspace v1 -->"
extern const std::string marker;
// The marker line, then the instructions, for the tool's own databases.
extern const std::string instructions;
// The instructions with their commands naming the databases as
// AgentDatabases::command writes them, and the lines that ask for them on
// every command before the closing line; `instructions` for the tool's own.
std::string instructionsFor(const AgentDatabases& databases);
// The instruction files, written in this order.
inline constexpr std::array<std::string_view, 2> fileNames{"CLAUDE.md", "AGENTS.md"};

// The folder of the database file, then "Agent".
std::string folder(const std::string& databasePath);

// Creates the folder (and missing parents, mode 0700) and writes each
// instruction file that is missing or holds other instructions of the app's
// (an older version, or other databases) than instructionsFor(databases),
// through a temporary file renamed into place, with mode 0600; one that
// holds them already gets mode 0600 if it had another.
// A file that cannot be read, is not UTF-8 text, is not a regular file, or
// does not begin with the marker stays as it is. Throws std::filesystem::filesystem_error;
// after a failed write the remaining file is not attempted. A folder that is
// a symbolic link is refused (ELOOP) before anything is made or written; a
// folder of another user, or an instruction file of another user in it, is
// refused (EPERM) before anything is written.
void prepare(const std::string& folder, const AgentDatabases& databases = {});

// Why prepare failed, in words for the person: "a link" for a
// linked folder, "another user's" for another user's folder or file, else the system's words for the error ("Not a directory",
// "Permission denied"). The path is not part of it.
std::string failureReason(const std::exception& error);

}  // namespace AgentWorkspace
