#pragma once

#include <optional>
#include <string>

namespace platform {

// The home folder of the password-database entry of the real user id, when
// there is one and it begins with "/". Never throws.
std::optional<std::string> userHomeDirectory();

}  // namespace platform
