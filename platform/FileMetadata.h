#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the system reads of files and folders. Nothing here throws: what
// cannot be read is none.
namespace platform {

// The modification time of a path (following links), in nanoseconds since
// the Unix epoch; none when it cannot be examined.
std::optional<int64_t> modificationTimeNs(const std::string& path);

// The names of a folder's entries ("." and ".." left out), in a stable order
// (byte order of the names); none when the folder cannot be listed.
std::optional<std::vector<std::string>> directoryEntries(const std::string& path);

// The whole content of a regular file; none when it is not one or cannot be
// read.
std::optional<std::string> readRegularFile(const std::string& path);

// The name the file manager shows for a path. This machine shows the last
// path component, extension included: trailing slashes are ignored, "/"
// stays "/" and the empty path gives "".
std::string fileDisplayName(const std::string& path);

}  // namespace platform
