#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The paths of the files and folders a process has open, in the order of its
// descriptors, as the kernel gives them (bytes, not checked as UTF-8).
// Sockets, pipes and other descriptors without a path are left out. Empty
// when the process cannot be examined. `procRoot` is the proc file system's
// mount point.
std::vector<std::string> openFilePaths(int32_t pid, const std::string& procRoot = "/proc");

}  // namespace platform
