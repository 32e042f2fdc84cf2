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

// Whether a folder lies on /proc or /sys, whose files are made afresh at
// each read and never replaced (a fixture tree's are).
bool isKernelFileSystem(const std::filesystem::path& folder);

// A small /proc or /sys file read at every reading. Where `keep`, it is
// opened once and read again from its start each time, which spares the
// path lookup, the open and the close; only for files that are never
// replaced (see isKernelFileSystem). Otherwise each read opens it by path.
// Safe from several threads.
class KeptFile {
 public:
  // Kept files are read up to this many bytes (the files kept are far smaller).
  static constexpr size_t capacity = 16384;

  KeptFile(std::filesystem::path path, bool keep);
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // The file's text (see readText); none when it cannot be read.
  std::optional<std::string> read();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace platform::sysfiles
