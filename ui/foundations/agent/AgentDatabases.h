#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The databases that texts for a coding agent name, as the `quillmere` tool
// takes them: the collector database as "--db <path>" after the command, the
// user-state database (statuses and notes) as "QUILLMERE_USER_DB=<path>"
// before it. Each is none where the tool finds the app's own without being
// told. Every path is quoted for a POSIX shell in single quotes
// (ShellQuoting::singleQuoted), so that it stays one word whatever it holds.
struct AgentDatabases {
  // The collector database; none for the default one.
  std::optional<std::string> database;
  // The user-state database; none where it is "user.sqlite" beside the
  // collector database, where the tool keeps notes by itself.
  std::optional<std::string> userState;

  // The databases of an app that reads `databasePath` (the default one when
  // `isDefaultDatabase` says so) and keeps its notes in `userStatePath`.
  static AgentDatabases of(const std::string& databasePath, bool isDefaultDatabase,
                           const std::string& userStatePath);

  // " --db " and the quoted path; nothing for the default database. An empty
  // path still gives the argument, with two single quotes.
  std::string databaseArgument() const;
  // "quillmere " and the arguments, then the database argument; with
  // "QUILLMERE_USER_DB=" and the quoted path, and a blank, before it where
  // the notes are elsewhere. The arguments are written as given.
  std::string command(std::string_view arguments) const;
  // The lines that ask for both on every command, each where it is named:
  // "Pass --db <path> to every quillmere command." and "Put
  // QUILLMERE_USER_DB=<path> before every quillmere command: the Quillmere
  // app keeps its notes there."
  std::vector<std::string> everyCommandLines() const;

  friend bool operator==(const AgentDatabases&, const AgentDatabases&) = default;
};
