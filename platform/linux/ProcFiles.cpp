/*
 * Small readers of /proc and /sys: descriptor-based file reads, blank-aware text parsers, a
 * /proc/<pid>/stat field extractor, overflow-checked scaling, and getdents64 folder listing. The
 * read helpers return byte counts or -1 and leave interpretation to the parsers. The parsers
 * return string_views into the caller's text and give none for malformed input. numericEntries is
 * built on forEachEntry, which rewinds the descriptor first, so one FolderHandle can be listed
 * again and again.
 */
#include "platform/linux/ProcFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <functional>
#include <limits>
#include <utility>

namespace platform::procfs {

// When open fails, fd_ stays -1. readAt and forEachEntry return failure for a negative descriptor,
// so a missing folder reads as unreadable.
FolderHandle::FolderHandle(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

ssize_t readAt(int folderFd, const char* relativePath, char* buffer, size_t capacity) {
  if (folderFd < 0) {
    return -1;
  }
  const int fd = ::openat(folderFd, relativePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  const ssize_t length = readFromStart(fd, buffer, capacity);
  ::close(fd);
  return length;
}

ssize_t readFromStart(int fd, char* buffer, size_t capacity) {
  size_t total = 0;
  while (total < capacity) {
    // pread at the running offset leaves the descriptor's position alone, so a kept descriptor
    // read later still starts at 0. EINTR retries the same offset.
    const ssize_t got = ::pread(fd, buffer + total, capacity - total, static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    total += static_cast<size_t>(got);
    // A short read is the end: /proc and /sys produce a file whole, and a
    // regular file reads short only at its end. Not asking again spares a
    // system call per file.
    if (got == 0 || total < capacity) {
      break;
    }
  }
  return static_cast<ssize_t>(total);
}

std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string contents;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    contents.append(chunk, static_cast<size_t>(got));
    if (contents.size() > (1u << 20)) {  // these files are small; stop at a runaway one
      // The cut contents are still returned as a success. They may pass 1 MiB by up to one
      // 4096-byte chunk.
      break;
    }
  }
  ::close(fd);
  return contents;
}

namespace {
// Only space, tab, newline and carriage return are blanks; form feed and vertical tab are not.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}
}  // namespace

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  // from_chars for an unsigned type takes no sign and reports overflow as an error, so "-1" and
  // values above 2^64−1 give none. The end check rejects trailing text such as "12kB".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string_view> keyedValue(std::string_view text, std::string_view key, char separator) {
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) {
      lineEnd = text.size();
    }
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    // The separator must directly follow the key at the line's start. Example: "VmRSS:\t 1234 kB"
    // with key "VmRSS" gives "1234 kB".
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == separator) {
      return trimmed(line.substr(key.size() + 1));
    }
    lineStart = lineEnd + 1;
  }
  return std::nullopt;
}

std::optional<std::string_view> word(std::string_view text, size_t index) {
  size_t position = 0;
  for (size_t current = 0;; ++current) {
    while (position < text.size() && isBlank(text[position])) ++position;
    if (position >= text.size()) {
      return std::nullopt;
    }
    size_t end = position;
    while (end < text.size() && !isBlank(text[end])) ++end;
    if (current == index) {
      return text.substr(position, end - position);
    }
    position = end;
  }
}

std::optional<StatLine> parseStat(std::string_view text) {
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  StatLine line;
  line.comm = text.substr(open + 1, close - open - 1);
  // After ")" the fields continue at field 3 (state). One pass over the
  // words, keeping the numbers wanted: ppid is field 4, minflt 10, majflt 12,
  // utime 14, stime 15, cutime 16, cstime 17, num_threads 20, starttime 22,
  // rss 24; then, where the line goes on (older or cut lines stop earlier),
  // startcode 26, endcode 27, startstack 28 and exit_signal 38.
  constexpr size_t firstField = 3;
  constexpr size_t requiredField = 24;
  constexpr size_t exitSignalField = 38;
  uint64_t parent = 0;
  static constexpr std::pair<size_t, uint64_t StatLine::*> wanted[] = {
      {10, &StatLine::minorFaults}, {12, &StatLine::majorFaults},     {14, &StatLine::userTicks},
      {15, &StatLine::systemTicks}, {16, &StatLine::reapedUserTicks}, {17, &StatLine::reapedSystemTicks},
      {20, &StatLine::threads},     {22, &StatLine::startTicks},      {24, &StatLine::residentPages},
      {26, &StatLine::codeStart},   {27, &StatLine::codeEnd},         {28, &StatLine::stackStart}};
  // Slot n points at the member for field n, or is null for a skipped field. Field 38 is handled
  // on its own because exitSignal is signed and cannot sit in this array of uint64_t pointers.
  std::array<uint64_t*, exitSignalField> targets{};
  targets[4] = &parent;
  for (const auto& [field, member] : wanted) {
    targets[field] = &(line.*member);
  }
  const auto number = [](std::string_view word, auto& value) {
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && stop == word.data() + word.size();
  };
  size_t position = close + 1;
  for (size_t field = firstField; field <= exitSignalField; ++field) {
    while (position < text.size() && isBlank(text[position])) ++position;
    if (position >= text.size()) {
      // A line that ends after field 24 (rss) is accepted with the later fields left 0. A line
      // that ends at or before field 24 fails.
      if (field > requiredField) {
        break;
      }
      return std::nullopt;
    }
    size_t end = position;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view word = text.substr(position, end - position);
    if (field == exitSignalField ? !number(word, line.exitSignal)
                                 : targets[field] != nullptr && !number(word, *targets[field])) {
      return std::nullopt;
    }
    position = end;
  }
  // ppid is parsed unsigned and then range-checked, so an oversized value rejects the line instead
  // of wrapping.
  if (parent > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  line.parentPid = static_cast<int32_t>(parent);
  return line;
}

uint64_t scaled(uint64_t value, uint64_t multiplier, uint64_t divisor) {
  if (divisor == 0) {
    divisor = 1;
  }
  constexpr uint64_t maximum = std::numeric_limits<uint64_t>::max();
  // The 128-bit product cannot overflow. Example: 2^63 × 4 ÷ 2 = 2^64, which saturates to 2^64−1.
  const unsigned __int128 product = static_cast<unsigned __int128>(value) * multiplier / divisor;
  return product > maximum ? maximum : static_cast<uint64_t>(product);
}

namespace {
// A pid when the name is all digits and 1 or above.
std::optional<int32_t> pidNamed(std::string_view name) {
  int32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid < 1) {
    return std::nullopt;
  }
  return pid;
}
}  // namespace

bool forEachEntry(int folderFd, const std::function<void(const char* name)>& visit) {
  // Rewinding lets the same descriptor be listed again. Without it, getdents64 would go on from
  // where the last listing stopped.
  if (folderFd < 0 || ::lseek(folderFd, 0, SEEK_SET) != 0) {
    return false;
  }
  // Each getdents64 call fills up to 32 KiB of dirent64 records; a larger folder takes several
  // rounds.
  alignas(dirent64) char buffer[32768];
  while (true) {
    const ssize_t got = ::getdents64(folderFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    for (ssize_t offset = 0; offset < got;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer + offset);
      visit(record->d_name);
      offset += record->d_reclen;
    }
  }
}

bool numericEntries(int folderFd, std::vector<int32_t>& pids) {
  pids.clear();
  const bool listed = forEachEntry(folderFd, [&pids](const char* name) {
    if (const auto pid = pidNamed(name)) {
      pids.push_back(*pid);
    }
  });
  // A failed listing leaves pids empty rather than half-filled.
  if (!listed) {
    pids.clear();
  }
  return listed;
}

std::vector<int32_t> numericEntries(const std::string& folder) {
  std::vector<int32_t> pids;
  const FolderHandle handle(folder);
  // A failed listing is ignored here and shows only as an empty result. The descriptor closes when
  // handle leaves scope.
  pids.reserve(512);
  numericEntries(handle.fd(), pids);
  return pids;
}

}  // namespace platform::procfs
