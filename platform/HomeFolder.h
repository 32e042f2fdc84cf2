#pragma once

#include <optional>
#include <string>

namespace platform {

// The current user's home folder from the password database: the entry of
// the real uid, when it exists and its folder begins with "/"; otherwise
// none. Never throws.
std::optional<std::string> userHomeDirectory();

// The current user's home folder for every path the programs derive (the
// database, the log, the report folders, trusted app locations): the one of
// userHomeDirectory(), else $HOME when it is set and absolute, else "/".
// Never throws.
std::string homeFolder();

// The home folder of the user with this login name, from the password
// database; none for an unknown name or an entry without an absolute folder.
// Never throws.
std::optional<std::string> homeFolderOfUser(const std::string& name);

// The user's configuration folder: $XDG_CONFIG_HOME when it is set and
// absolute, else homeFolder() + "/.config". Never throws.
std::string configFolder();

}  // namespace platform
