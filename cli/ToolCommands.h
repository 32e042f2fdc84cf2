#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "base/TimeZone.h"
#include "cli/ToolArguments.h"

// The commands of the `quillmere` tool over the core: the store reader's
// summary, schema guide and guarded query, the findings of the last 7 days
// as the app computes them, and the user state the app shows with them.
namespace ToolCommands {

// How far back `findings` looks, like the app's Findings section: 7 days.
inline constexpr int64_t findingsPeriodSeconds = 604800;
// The most rows `query` prints.
inline constexpr int64_t queryRowLimit = 1000;
// The source the tool writes with its statuses and notes.
inline constexpr const char* source = "cli";

// What a run takes from its process.
struct Context {
  // The collector database, as the app resolves it.
  std::string databasePath;
  // The user-state database, as the app resolves it.
  std::string userStatePath;
  // Unix seconds.
  int64_t now = 0;
  TimeZone timeZone = TimeZone::utc();
  // Whoever writes a note or a status without --author.
  std::string author;
};

// Runs the command of `arguments` (which has one): its result on `out`,
// remarks that are not the result (a query cut at its row limit) on `err`.
// Throws ToolError when it cannot do its job; then it has changed nothing.
void run(const ToolArguments& arguments, const Context& context, std::ostream& out, std::ostream& err);

}  // namespace ToolCommands
