/*
 * Turns the tool's argument list into a ToolArguments in one pass: options are taken wherever they
 * stand, everything else is collected as positionals, and check() then matches the positionals
 * against the command's shape. Errors in the options themselves are thrown during the pass, so
 * they come before --help or --version are honoured. The shape check runs only when neither flag
 * is set. Command names and their text live in one table, which both toString and parseToolCommand
 * search.
 */
#include "cli/ToolArguments.h"

#include <array>
#include <utility>

#include "cli/ToolError.h"
#include "core/reader/DisplayText.h"
#include "core/storage/StoreLocation.h"

namespace {

// One table entry pairs a command with the exact word typed for it.
struct CommandName {
  ToolArguments::Command command;
  std::string_view name;
};

// Must list every Command member. A member left out here would print as "" and could never be
// parsed.
constexpr std::array<CommandName, 7> commandNames{{
    {ToolArguments::Command::agentGuide, "agent-guide"},
    {ToolArguments::Command::status, "status"},
    {ToolArguments::Command::findings, "findings"},
    {ToolArguments::Command::finding, "finding"},
    {ToolArguments::Command::note, "note"},
    {ToolArguments::Command::resolve, "resolve"},
    {ToolArguments::Command::query, "query"},
}};

// What each command takes after its name, for the messages and the check.
struct Shape {
  // The exact number of positionals allowed after the command word, and the phrase naming them in
  // the refusal.
  size_t values;
  std::string_view wanted;
};

Shape shapeOf(ToolArguments::Command command) {
  switch (command) {
    case ToolArguments::Command::agentGuide:
    case ToolArguments::Command::status:
    case ToolArguments::Command::findings:
      return {0, "no arguments"};
    case ToolArguments::Command::finding:
    case ToolArguments::Command::resolve:
      return {1, "one finding id"};
    case ToolArguments::Command::note:
      return {2, "a finding id and the note's text in quotes"};
    case ToolArguments::Command::query:
      return {1, "the SQL as one argument in quotes"};
  }
  // Reached only for a value outside the listed enumerators, since the switch covers every member.
  return {0, "no arguments"};
}

// The refusal of a --db without a path, whether none follows or an empty one.
const std::string databaseNeeded = StoreLocation::pathNeeded("--db");

// An option's value: "--name value" or "--name=value". `missing` is the
// refusal when nothing follows "--name".
std::optional<std::string> valueOf(const std::string& argument, std::string_view name, std::string_view missing,
                                   const std::vector<std::string>& arguments, size_t& index) {
  // An exact match takes the next argument as the value even if it starts with a dash, and
  // advances the caller's index past it; "--db --json" makes "--json" the path.
  if (argument == name) {
    if (index + 1 >= arguments.size()) {
      throw ToolError::usage(std::string(missing));
    }
    return arguments[++index];
  }
  const std::string prefix = std::string(name) + "=";
  // "--db=" yields an empty value rather than nullopt, and check() refuses it with the same
  // message as a missing value.
  if (argument.starts_with(prefix)) {
    return argument.substr(prefix.size());
  }
  // nullopt means the argument is not this option at all, so parse goes on to its next branch.
  return std::nullopt;
}

void check(const ToolArguments& parsed, const std::vector<std::string>& positional) {
  // An option's own error comes before what the command lacks.
  if (parsed.databasePath && parsed.databasePath->empty()) {
    throw ToolError::usage(databaseNeeded);
  }
  // Only options were given, or nothing at all.
  if (positional.empty()) {
    throw ToolError::usage("no command given");
  }
  const std::optional<ToolArguments::Command> command = parseToolCommand(positional.front());
  if (!command) {
    throw ToolError::usage("unknown command '" + positional.front() +
                           "'; the commands are agent-guide, status, findings, finding, note, resolve and query");
  }
  const Shape shape = shapeOf(*command);
  // The positionals include the command word, hence the minus one. For example, "note abc" gives 1
  // against the 2 required, and the message says "note takes a finding id and the note's text in
  // quotes, not 1 argument".
  if (positional.size() - 1 != shape.values) {
    throw ToolError::usage(std::string(toString(*command)) + " takes " + std::string(shape.wanted) + ", not " +
                           std::to_string(positional.size() - 1) + " argument" +
                           (positional.size() == 2 ? "" : "s"));
  }
  // An --author given to any command that writes no note or status is refused rather than silently
  // ignored.
  if (parsed.author && *command != ToolArguments::Command::note && *command != ToolArguments::Command::resolve) {
    throw ToolError::usage("--author applies to note and resolve only");
  }
  if (parsed.json && *command == ToolArguments::Command::agentGuide) {
    throw ToolError::usage("agent-guide prints text only; --json applies to the other commands");
  }
}

}  // namespace

ToolArguments ToolArguments::parse(const std::vector<std::string>& arguments) {
  ToolArguments parsed;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // A lone "-" and everything after "--" are positional, so a note may start with a dash.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      parsed.help = true;
    } else if (argument == "--version") {
      parsed.version = true;
    } else if (argument == "--json") {
      parsed.json = true;
    } else if (std::optional<std::string> path = valueOf(argument, "--db", databaseNeeded, arguments, index)) {
      parsed.databasePath = std::move(path);
    } else if (std::optional<std::string> author = valueOf(argument, "--author", "--author needs a value", arguments, index)) {
      parsed.author = std::move(author);
    } else if (argument.starts_with("--")) {
      throw ToolError::usage("unknown option '" + argument + "'");
    } else {
      // "-5 % CPU": a value that begins with a dash, not an option.
      positional.push_back(argument);
    }
  }
  // With --help or --version the positionals are never checked, and command stays empty.
  if (parsed.help || parsed.version) {
    return parsed;
  }
  check(parsed, positional);
  // check() has already proved that the first positional parses, so command always holds a value
  // here.
  parsed.command = parseToolCommand(positional.front());
  parsed.values.assign(positional.begin() + 1, positional.end());
  return parsed;
}

// The exit statuses listed here match those in the agent guide's workflow section; both texts must
// change together.
std::string ToolArguments::usage(const std::string& defaultDatabase) {
  return "usage: quillmere <command> [arguments] [--db <path>] [--json]\n"
         "\n"
         "Reads what Quillmere recorded on this computer and the findings its rules make of it,\n"
         "and keeps notes and statuses on findings where the Quillmere app shows them.\n"
         "\n"
         "Commands:\n"
         "  agent-guide            what is measured, the workflow, how to read findings, the database guide\n"
         "  status                 the database: first and last reading, tiers, size, whether a collector\n"
         "                         records to it\n"
         "  findings               the findings of the last 7 days with their status and notes\n"
         "  finding <id>           one finding in full: evidence, advice, queries, status history and notes\n"
         "  note <id> \"<text>\"     leaves a note on a finding (--author <name>, else the login name)\n"
         "  resolve <id>           marks a finding resolved (--author <name>, else the login name)\n"
         "  query \"<sql>\"          runs one read-only SQL statement on the database (at most 1000 rows,\n"
         "                         3 s and 256 MB of temporary files); the result is tab-separated\n"
         "                         with a header line\n"
         "\n"
         "Options:\n"
         "  --db <path>            the collector database; else $QUILLMERE_DB, else\n"
         "                         " + DisplayText::escaped(defaultDatabase) + "\n"
         "  --json                 prints the result as JSON (all commands but agent-guide)\n"
         "  --author <name>        who writes the note or the resolution\n"
         "  --help, --version\n"
         "\n"
         "Notes and statuses are kept in the user-state database beside the collector database\n"
         "(user.sqlite), or at $QUILLMERE_USER_DB.\n"
         "\n"
         "Exit status: 0 done; 64 a command line it does not understand; 65 a refused query or note,\n"
         "a finding id that is not among the findings of the last 7 days, or a file that is not a\n"
         "Quillmere database or that a newer Quillmere wrote; 74 a database that is missing or cannot\n"
         "be read or written. A command that fails changes nothing.";
}

// A linear search of the table, returning "" for a value the table lacks.
std::string_view toString(ToolArguments::Command command) {
  for (const CommandName& entry : commandNames) {
    if (entry.command == command) {
      return entry.name;
    }
  }
  return "";
}

// Only an exact, case-sensitive match of the whole word counts, so "Status" or "stat" is unknown.
std::optional<ToolArguments::Command> parseToolCommand(std::string_view text) {
  for (const CommandName& entry : commandNames) {
    if (entry.name == text) {
      return entry.command;
    }
  }
  return std::nullopt;
}
