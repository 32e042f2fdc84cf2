/*
 * Builds the login item's arguments and its autostart entry for the running program, and switches
 * that entry on or off, always answering with the state read back afterwards rather than with
 * whether the call succeeded.
 */
#include "app/shell/LoginItem.h"

#include <exception>

#include "ui/foundations/program/AppBundle.h"
#include "ui/foundations/program/DebugLog.h"

namespace LoginItem {

// Only the options that were set are passed, each as option then value; with neither set, the
// entry starts the program bare.
std::vector<std::string> launchArguments(const LaunchOptions& options) {
  std::vector<std::string> arguments;
  if (options.databasePath) {
    arguments.insert(arguments.end(), {std::string(LaunchOptions::databaseOption), *options.databasePath});
  }
  if (options.userDatabasePath) {
    arguments.insert(arguments.end(), {std::string(LaunchOptions::userDatabaseOption), *options.userDatabasePath});
  }
  return arguments;
}

AutostartEntry standardEntry(std::vector<std::string> arguments) {
  return AutostartEntry(AutostartEntry::defaultPath(), AppBundle::executable(AppBundle::path()), std::move(arguments));
}

std::optional<std::string> switchOff() {
  const AutostartEntry entry = standardEntry();
  const LoginItemState before = entry.state();
  // An entry waiting for approval also counts as there, so removing it still reports its path.
  const bool wasThere = before == LoginItemState::enabled || before == LoginItemState::needsApproval;
  if (setLoginItem(false, entry) == LoginItemState::disabled && wasThere) {
    return entry.path();
  }
  return std::nullopt;
}

}  // namespace LoginItem

LoginItemState currentLoginItemState() { return LoginItem::standardEntry().state(); }

LoginItemState setLoginItem(bool enabled) { return setLoginItem(enabled, LoginItem::standardEntry()); }

LoginItemState setLoginItem(bool enabled, const AutostartEntry& entry) {
  try {
    if (enabled) {
      entry.enable();
    } else {
      entry.disable();
    }
  } catch (const std::exception& error) {
    const std::string reason = error.what();
    DebugLog::log([&] { return "login item: " + reason; });
  }
  return entry.state();
}
