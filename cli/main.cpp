// quillmere: the command-line tool that coding agents and people run to read
// what Quillmere recorded, its findings and their notes, and to leave notes.
// It needs no display and reads the database the app reads.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "cli/ToolArguments.h"
#include "cli/ToolCommands.h"
#include "cli/ToolError.h"
#include "cli/ToolText.h"
#include "core/findings/QuillmereInfo.h"
#include "core/findings/UserStateLocation.h"
#include "core/storage/ResourceShortage.h"
#include "core/storage/StoreLocation.h"
#include "platform/Accounts.h"
#include "platform/HomeFolder.h"
#include "platform/ProcessEnvironment.h"

namespace {

// The author of notes and statuses without --author, as the app writes its own.
std::string loginName() {
  const std::string name = platform::machineAccounts().userName(::getuid()).value_or("");
  return name.empty() ? "user" : name;
}

// A database takes three file descriptors (the file, its -wal and -shm), a
// note or a resolution two databases. Without them SQLite would say no more
// than "unable to open database file"; the tool says what ran out first.
constexpr int descriptorsNeeded = 6;

int fail(const ToolError& error) {
  std::cerr << ToolText::errorLine(error.what());
  if (error.kind() == ToolError::Kind::usage) {
    std::cerr << "run 'quillmere --help' for usage\n";
  }
  return error.status();
}

// The command line's work; `command` is the command once it is known.
int runCommandLine(int argc, char** argv, std::optional<ToolArguments::Command>& command) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const std::map<std::string, std::string> environment = platform::processEnvironment();
  const std::string home = platform::homeFolder();
  ToolArguments parsed;
  try {
    parsed = ToolArguments::parse(arguments);
  } catch (const ToolError& error) {
    return fail(error);
  }
  command = parsed.command;
  if (parsed.help) {
    std::map<std::string, std::string> withoutOverride = environment;
    withoutOverride.erase(std::string(StoreLocation::environmentVariable));
    std::cout << ToolArguments::usage(StoreLocation::databasePath(withoutOverride, home)) << "\n" << std::flush;
    return 0;
  }
  if (parsed.version) {
    std::cout << "quillmere " << QuillmereInfo::version << "\n" << std::flush;
    return 0;
  }

  if (const auto shortage = ResourceShortage::freeDescriptorShortage(descriptorsNeeded)) {
    return fail(ToolError::file(*shortage));
  }

  // The databases exactly as the app resolves them: --db, else QUILLMERE_DB,
  // else the default; the user state beside it unless QUILLMERE_USER_DB says.
  ToolCommands::Context context;
  context.databasePath = parsed.databasePath.value_or(StoreLocation::databasePath(environment, home));
  context.userStatePath = UserStateLocation::databasePath(context.databasePath, std::nullopt, environment);
  context.now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  context.timeZone = TimeZone::current();
  context.author = loginName();
  try {
    ToolCommands::run(parsed, context, std::cout, std::cerr);
  } catch (const ToolError& error) {
    std::cout << std::flush;
    return fail(error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << ToolText::errorLine(error.what());
    return 70;
  }
  std::cout << std::flush;
  return std::cout ? 0 : 74;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<ToolArguments::Command> command;
  try {
    return runCommandLine(argc, argv, command);
  } catch (const std::bad_alloc&) {
    std::cout << std::flush;
    std::cerr << ToolText::errorLine(command ? "out of memory while running 'quillmere " +
                                                   std::string(toString(*command)) + "'"
                                             : std::string("out of memory"));
    return 70;
  }
}
