#include "platform/linux/ProcFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>

namespace platform::procfs {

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
      break;
    }
  }
  ::close(fd);
  return contents;
}

namespace {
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
  // rss 24.
  constexpr size_t firstField = 3;
  constexpr size_t lastField = 24;
  uint64_t* const targets[] = {nullptr,           nullptr,           nullptr,
                               nullptr,           nullptr,           nullptr,
                               nullptr,           nullptr,           nullptr,
                               nullptr,           &line.minorFaults, nullptr,
                               &line.majorFaults, nullptr,           &line.userTicks,
                               &line.systemTicks, &line.reapedUserTicks, &line.reapedSystemTicks,
                               nullptr,           nullptr,           &line.threads,
                               nullptr,           &line.startTicks,  nullptr,
                               &line.residentPages};
  uint64_t parent = 0;
  size_t field = firstField;
  size_t position = close + 1;
  while (field <= lastField) {
    while (position < text.size() && isBlank(text[position])) ++position;
    if (position >= text.size()) {
      return std::nullopt;
    }
    size_t end = position;
    while (end < text.size() && !isBlank(text[end])) ++end;
    uint64_t* target = field == 4 ? &parent : targets[field];
    if (target != nullptr) {
      const auto [stop, error] = std::from_chars(text.data() + position, text.data() + end, *target);
      if (error != std::errc() || stop != text.data() + end) {
        return std::nullopt;
      }
    }
    position = end;
    ++field;
  }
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
  const unsigned __int128 product = static_cast<unsigned __int128>(value) * multiplier / divisor;
  return product > maximum ? maximum : static_cast<uint64_t>(product);
}

std::vector<int32_t> numericEntries(const std::string& folder) {
  std::vector<int32_t> pids;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return pids;
  }
  pids.reserve(512);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    int32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error == std::errc() && end == name.data() + name.size() && pid > 0) {
      pids.push_back(pid);
    }
  }
  ::closedir(dir);
  return pids;
}

}  // namespace platform::procfs
