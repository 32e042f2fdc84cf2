#pragma once

#include <optional>
#include <string>

namespace platform {

// The path of the file open on a descriptor, or none when it has none (or the
// descriptor is not open). Never throws.
std::optional<std::string> pathOfDescriptor(int descriptor);

}  // namespace platform
