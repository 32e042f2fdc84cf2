#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/LoginItemState.h"
#include "desktop/linux/AutostartEntry.h"
#include "ui/foundations/program/LaunchOptions.h"

// The app's own login item (open at login), as the autostart entry of the
// running bundle's program.
namespace LoginItem {

// What the login item starts the app with: the "--db" and "--user-db" the
// running app was started with, so that at login it opens the same
// databases.
std::vector<std::string> launchArguments(const LaunchOptions& options);

// The entry at the standard path for the running bundle, started with
// `arguments`.
AutostartEntry standardEntry(std::vector<std::string> arguments = {});

// Switches open at login off (as setLoginItem(false)): the entry's path when
// this removed it.
std::optional<std::string> switchOff();

}  // namespace LoginItem

// Whether the app opens at login now.
LoginItemState currentLoginItemState();
// Sets the app up to open at login, or stops it; a failure only writes the
// debug-log line "login item: <reason>". Returns the state read afterwards.
LoginItemState setLoginItem(bool enabled);
LoginItemState setLoginItem(bool enabled, const AutostartEntry& entry);
