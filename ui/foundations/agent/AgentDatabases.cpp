/*
 * Builds the shell text that names the collector and user-state databases for a coding agent. `of`
 * decides which of the two must be named, and the other methods turn those choices into a command
 * or instruction lines, each path quoted by ShellQuoting::singleQuoted.
 */
#include "ui/foundations/agent/AgentDatabases.h"

#include "core/findings/UserStateLocation.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace {

// "QUILLMERE_USER_DB=" and the quoted path: an assignment the shell makes
// for the one command it stands before.
std::string userStateAssignment(const std::string& path) {
  return std::string(UserStateLocation::databaseEnvironmentVariable) + "=" + ShellQuoting::singleQuoted(path);
}

}  // namespace

AgentDatabases AgentDatabases::of(const std::string& databasePath, bool isDefaultDatabase,
                                  const std::string& userStatePath) {
  AgentDatabases databases;
  // The default database stays none, so no --db argument is ever written for it.
  if (!isDefaultDatabase) {
    databases.database = databasePath;
  }
  // Where the tool, told of the database alone, keeps the notes.
  if (userStatePath != UserStateLocation::databasePath(databasePath, std::nullopt, {})) {
    databases.userState = userStatePath;
  }
  return databases;
}

std::string AgentDatabases::databaseArgument() const {
  return database ? " --db " + ShellQuoting::singleQuoted(*database) : std::string();
}

std::string AgentDatabases::command(std::string_view arguments) const {
  // The assignment goes before "quillmere", so it applies to that one command only; with both
  // named the result reads "<assignment> quillmere <arguments> --db '<path>'".
  std::string text = userState ? userStateAssignment(*userState) + " " : std::string();
  return text + "quillmere " + std::string(arguments) + databaseArgument();
}

std::vector<std::string> AgentDatabases::everyCommandLines() const {
  std::vector<std::string> lines;
  if (database) {
    lines.push_back("Pass --db " + ShellQuoting::singleQuoted(*database) + " to every quillmere command.");
  }
  // Each line is added only for a database that is named, so with neither named the list is empty.
  if (userState) {
    lines.push_back("Put " + userStateAssignment(*userState) +
                    " before every quillmere command: the Quillmere app keeps its notes there.");
  }
  return lines;
}
