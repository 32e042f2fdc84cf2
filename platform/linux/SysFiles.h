#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reading the small text files of /proc and /sys. Nothing here throws.
namespace platform::sysfiles {

// The whole file (these are small: reading stops past 1 MiB), or none when
// it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& path);
// The first line without its line feed and trailing blanks.
std::optional<std::string> readLine(const std::filesystem::path& path);
// The file's first line as a decimal integer (leading and trailing blanks
// allowed, nothing else).
std::optional<int64_t> readInteger(const std::filesystem::path& path);
// A decimal integer, the whole text.
std::optional<int64_t> parseInteger(const std::string& text);
// The names of a folder's entries, sorted; empty when it cannot be listed.
// `exists` tells whether the folder could be listed at all.
std::vector<std::string> entryNames(const std::filesystem::path& folder, bool* exists = nullptr);

}  // namespace platform::sysfiles
