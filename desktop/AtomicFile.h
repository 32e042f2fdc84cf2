#pragma once

#include <sys/types.h>

#include <string>

namespace AtomicFile {

// Writes the text to a new file beside `path` (`mode` less the umask) and
// renames it over `path`, so a reader sees the old file or the whole new one.
// Throws std::filesystem::filesystem_error; nothing is left behind then.
void write(const std::string& path, const std::string& text, mode_t mode = 0666);

}  // namespace AtomicFile
