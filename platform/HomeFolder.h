#pragma once

#include <optional>
#include <string>

namespace platform {

// The current user's home folder, as the XDG Base Directory rules and Qt take
// it: $HOME when it is set and absolute, else the password database's entry
// of the real uid when its folder begins with "/"; otherwise none. Trailing
// slashes are dropped ("/" stays). Every home folder the programs use or show
// comes from here. Never throws.
std::optional<std::string> userHomeDirectory();

// The same home folder for every path the programs derive (the database, the
// log, the link of the command-line tool, the report folders, trusted app
// locations), "/" when there is none. Never throws.
std::string homeFolder();

// The home folder of the user with this login name, from the password
// database; none for an unknown name or an entry without an absolute folder.
// Never throws.
std::optional<std::string> homeFolderOfUser(const std::string& name);

// The user's configuration folder: $XDG_CONFIG_HOME when it is set and
// absolute, else homeFolder() + "/.config". Never throws.
std::string configFolder();

}  // namespace platform
