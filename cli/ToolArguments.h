#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of the `quillmere` tool: one command, its arguments and
// the options, which may stand anywhere after the program name ("--" ends
// the options, so a note may begin with "--").
struct ToolArguments {
  enum class Command { agentGuide, status, findings, finding, note, resolve, query };

  // Absent with --help or --version alone.
  std::optional<Command> command;
  // The command's own arguments: the finding id, the note's text, the SQL.
  std::vector<std::string> values;
  bool json = false;
  std::optional<std::string> databasePath;
  std::optional<std::string> author;
  bool help = false;
  bool version = false;

  // Throws ToolError (usage) with a sentence that names the problem. --help
  // and --version win over a missing or unknown command and wrong arguments,
  // not over an unknown option or an option without its value.
  static ToolArguments parse(const std::vector<std::string>& arguments);

  // The help text; `defaultDatabase` is where the tool reads without --db
  // and $QUILLMERE_DB.
  static std::string usage(const std::string& defaultDatabase);

  friend bool operator==(const ToolArguments&, const ToolArguments&) = default;
};

// "agent-guide", "status", "findings", "finding", "note", "resolve", "query".
std::string_view toString(ToolArguments::Command command);
std::optional<ToolArguments::Command> parseToolCommand(std::string_view text);
