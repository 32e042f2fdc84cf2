#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The identity bytes the linker stamped into the running program's main
// executable (on Linux its GNU build-id note), or none when it has none.
// Never throws.
std::optional<std::vector<uint8_t>> mainExecutableIdentity();

// The same identity read from an executable file: the build-id note in a
// note segment that lies within the file's first 64 KiB. None when the file
// cannot be read, is not an executable of this machine's format or has no
// such note. Never throws.
std::optional<std::vector<uint8_t>> fileExecutableIdentity(const std::string& path);

// The identity of a running process's main executable (the file the process
// was started from, also when it was since replaced or deleted). None for a
// pid below 1, a process that is gone or may not be read. Never throws.
std::optional<std::vector<uint8_t>> processExecutableIdentity(pid_t pid);

}  // namespace platform
