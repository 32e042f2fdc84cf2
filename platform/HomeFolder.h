#pragma once

#include <string>

namespace platform {

// The current user's home folder: $HOME when it is set and absolute, else the
// password database's entry for the real uid, else "/". Never throws.
std::string homeFolder();

}  // namespace platform
