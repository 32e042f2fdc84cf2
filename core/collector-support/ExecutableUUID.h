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

// The identity of an executable file, or none when it cannot be read or has
// none of 16 bytes.
std::optional<std::string> ofFile(const std::string& path);

// The identity of a running process's main executable; none for a pid below
// 1, a process that is gone or cannot be read, or an identity of another size.
std::optional<std::string> ofProcess(int32_t pid);

// The UUID text of 16 identity bytes; none for any other count.
std::optional<std::string> text(const std::vector<uint8_t>& bytes);

}  // namespace ExecutableUUID
