/*
 * Reads the small text files of /proc and /sys without streams, returning none or empty instead of
 * throwing. readLine, readInteger and KeptFile's fallback all rest on readText, which goes through
 * procfs::readSmallFile. KeptFile instead keeps a descriptor open and re-reads it from its start.
 */
#include "platform/linux/SysFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/linux/ProcFiles.h"

namespace platform::sysfiles {

std::optional<std::string> readText(const std::filesystem::path& path) {
  // Plain reads, no stream: every reading reads a dozen of these files.
  return procfs::readSmallFile(path.string());
}

std::optional<std::string> readLine(const std::filesystem::path& path) {
  auto text = readText(path);
  if (!text) {
    return std::nullopt;
  }
  const auto end = text->find('\n');
  if (end != std::string::npos) {
    text->resize(end);
  }
  // Only trailing blanks and a carriage return go here, after the cut at the first line feed.
  // Leading blanks stay for parseInteger to skip.
  while (!text->empty() && (text->back() == ' ' || text->back() == '\t' || text->back() == '\r')) {
    text->pop_back();
  }
  return text;
}

std::optional<int64_t> parseInteger(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
    ++begin;
  }
  // A trailing line feed is dropped too, so the text of a whole file parses.
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n')) {
    --end;
  }
  if (begin == end) {
    return std::nullopt;
  }
  int64_t value = 0;
  // from_chars takes a leading minus but no plus. The whole trimmed span must be consumed, so "12
  // kB" or "1.5" give none, as does a value beyond int64_t.
  const auto [pointer, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (error != std::errc() || pointer != text.data() + end) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> readInteger(const std::filesystem::path& path) {
  const auto line = readLine(path);
  return line ? parseInteger(*line) : std::nullopt;
}

std::vector<std::string> entryNames(const std::filesystem::path& folder, bool* exists) {
  std::vector<std::string> names;
  // getdents64 on the folder: a directory stream would add a stat and two
  // fcntl calls to every listing, and the readings list folders each time.
  const procfs::FolderHandle handle(folder.string());
  // A folder that cannot be opened or read gives listed false.
  const bool listed = procfs::forEachEntry(handle.fd(), [&names](const char* name) {
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      names.emplace_back(name);
    }
  });
  if (exists) {
    *exists = listed;
  }
  // A listing that failed partway drops what it had gathered, so callers get all the names or
  // none.
  if (!listed) {
    names.clear();
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where the open fails, fd_ stays -1 and every read falls back to opening by path.
KeptFile::KeptFile(std::filesystem::path path, bool keep) : path_(std::move(path)) {
  if (keep) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  }
}

KeptFile::~KeptFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::optional<std::string> KeptFile::read() {
  if (fd_ < 0) {
    return readText(path_);
  }
  // Read on the stack: the text itself is a small part of the capacity.
  char buffer[capacity];
  // Text past capacity is not returned; the kept files are meant to be far smaller.
  const ssize_t length = procfs::readFromStart(fd_, buffer, capacity);
  if (length < 0) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<size_t>(length));
}

bool isKernelFileSystem(const std::filesystem::path& folder) {
  // A failing statfs counts as not a kernel file system.
  struct statfs system {};
  return ::statfs(folder.c_str(), &system) == 0 &&
         (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC);
}

}  // namespace platform::sysfiles
