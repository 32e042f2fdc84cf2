#include "core/collector-support/CollectorLog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/LineEscapes.h"
#include "base/Numeric.h"
#include "base/TimeZone.h"

namespace CollectorLog {

std::string line(const std::string& message) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  return line(message, now, TimeZone::current().offset(now));
}

std::string line(const std::string& message, int64_t time, int64_t gmtOffset) {
  // Offsets beyond a day are not real; bounding them keeps the text short.
  const int64_t offset = std::clamp<int64_t>(gmtOffset, -86400, 86400);
  // The local wall time is the shifted instant read as UTC.
  const LocalDateTime local = TimeZone::utc().localDateTime(Numeric::saturatingAdd(time, offset));
  const int64_t magnitude = offset < 0 ? -offset : offset;
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d", local.year, local.month, local.day,
                local.hour, local.minute, local.second, offset >= 0 ? '+' : '-',
                static_cast<int>(magnitude / 3600), static_cast<int>(magnitude % 3600 / 60));
  // Arguments, paths and names may hold any bytes; the log is UTF-8 text, one
  // line a message.
  return std::string(prefix) + " quillmered: " + LineEscapes::escaped(message) + "\n";
}

size_t writeAll(int descriptor, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      break;
    }
    written += static_cast<size_t>(result);
  }
  return written;
}

namespace {

// Lines written and trims made one at a time, so that a trim never drops a
// line written while it copies the tail.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<CollectorLogFile::Trim> keepBoundedLocked() {
  const auto trimmed =
      CollectorLogFile::trim(STDERR_FILENO, CollectorLogFile::trimThreshold, CollectorLogFile::trimKeep);
  if (trimmed) {
    writeAll(STDERR_FILENO, line("the log had " + std::to_string(trimmed->previousSize) + " bytes; kept its last " +
                                 std::to_string(trimmed->bytesKept)));
  }
  return trimmed;
}

}  // namespace

void write(const std::string& line) {
  std::lock_guard lock(logMutex());
  writeAll(STDERR_FILENO, line);
  keepBoundedLocked();
}

std::optional<CollectorLogFile::Trim> keepBounded() {
  std::lock_guard lock(logMutex());
  return keepBoundedLocked();
}

}  // namespace CollectorLog
