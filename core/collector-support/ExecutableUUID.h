#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The build identity of the running program, as printed in the collector's
// first log line: 16 bytes written as upper-case hexadecimal in the 8-4-4-4-12
// pattern.
namespace ExecutableUUID {

// The identity of the main executable, or none when it has none of 16 bytes.
std::optional<std::string> current();

// The UUID text of 16 identity bytes; none for any other count.
std::optional<std::string> text(const std::vector<uint8_t>& bytes);

}  // namespace ExecutableUUID
