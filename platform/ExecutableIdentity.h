#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The identity bytes the linker stamped into the running program's main
// executable (on Linux its GNU build-id note), or none when it has none.
// Never throws.
std::optional<std::vector<uint8_t>> mainExecutableIdentity();

}  // namespace platform
