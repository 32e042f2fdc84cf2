#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small readers of /proc-style text files, shared by this machine's process
// and cgroup readers. None of them throws or allocates beyond its result.
namespace platform::procfs {

// A descriptor of a folder, closed on destruction; -1 when it cannot be opened.
class FolderHandle {
 public:
  explicit FolderHandle(const std::string& path);
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Reads at most `capacity` bytes of the file at `relativePath` under the
// folder `folderFd` into `buffer`. Returns the number of bytes, or -1 when
// the file cannot be opened or read.
ssize_t readAt(int folderFd, const char* relativePath, char* buffer, size_t capacity);

// Reads at most `capacity` bytes of an open file from its start (pread at
// offset 0, so a kept descriptor shows the file's current content), up to
// the first short read. Returns the number of bytes, or -1 when it cannot
// be read.
ssize_t readFromStart(int fd, char* buffer, size_t capacity);

// The same for a whole small file by path, into a string; none when unreadable.
std::optional<std::string> readSmallFile(const std::string& path);

// A decimal unsigned number with optional surrounding blanks; none when the
// text is not one or does not fit.
std::optional<uint64_t> parseUnsigned(std::string_view text);

// The value of a "Key:<blanks>value" line (the rest of the line, blanks
// trimmed at both ends), or none when there is no such line.
std::optional<std::string_view> keyedValue(std::string_view text, std::string_view key, char separator = ':');

// The n-th (from 0) blank-separated word of a text, or none.
std::optional<std::string_view> word(std::string_view text, size_t index);

// The fields of /proc/<pid>/stat that the readers use.
struct StatLine {
  // Between the first "(" and the last ")": a command name may hold both.
  std::string_view comm;
  int32_t parentPid = 0;
  // CPU time of every thread of the process, and of its children that it
  // waited for, in clock ticks.
  uint64_t userTicks = 0;
  uint64_t systemTicks = 0;
  uint64_t reapedUserTicks = 0;
  uint64_t reapedSystemTicks = 0;
  uint64_t minorFaults = 0;
  uint64_t majorFaults = 0;
  uint64_t startTicks = 0;
  uint64_t threads = 0;
  // Resident pages.
  uint64_t residentPages = 0;
  // Where the program's code starts and ends and where its stack starts, set
  // by an exec. Where the reader may not trace the process the stack start
  // shows as 0 (the code as 1); all are 0 without memory of its own.
  uint64_t codeStart = 0;
  uint64_t codeEnd = 0;
  uint64_t stackStart = 0;
  // The signal sent to the parent when the task ends: -1 exactly for a
  // thread that does not lead its process (its /proc folder is readable by
  // its thread id, though not listed). 0 when the line stops before it.
  int64_t exitSignal = 0;

  friend bool operator==(const StatLine&, const StatLine&) = default;
};
std::optional<StatLine> parseStat(std::string_view text);

// value × multiplier ÷ divisor without overflow in between; the largest
// value when the result does not fit. A divisor of 0 is taken as 1.
uint64_t scaled(uint64_t value, uint64_t multiplier, uint64_t divisor);

// Calls `visit` with the name of every entry of an open folder ("." and ".."
// included), read from its start with getdents64 directly: no stream, no
// allocation. False when the folder cannot be read.
bool forEachEntry(int folderFd, const std::function<void(const char* name)>& visit);
// The all-digit names of a folder's entries as pids (1 and above), in the
// folder's order; empty when it cannot be listed.
std::vector<int32_t> numericEntries(const std::string& folder);
// The same for an open folder, read from its start into `pids` (cleared
// first) with getdents64 directly: no stream, no allocation beyond `pids`.
// False when the folder cannot be read.
bool numericEntries(int folderFd, std::vector<int32_t>& pids);

}  // namespace platform::procfs
