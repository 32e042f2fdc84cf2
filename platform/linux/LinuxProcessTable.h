#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ProcessTable.h"
#include "platform/linux/ProcFiles.h"

namespace platform {

// The process table read from a /proc tree (the machine's, or a fixture).
// Absolute times are nanoseconds (the timebase is 1/1): CPU time from
// schedstat (stat's utime + stime where it is missing), start time from
// stat's starttime counted from boot. Table rows carry start times since the
// epoch from the boot time read once, when the reader is made, so that a
// step of the wall clock does not make every process look new.
//
// The files a usage read needs each time (stat, schedstat, status, io) stay
// open between reads and are re-read from their start, which spares the
// path lookups, opens and closes that make most of a reading's cost. A kept
// set is dropped when its process is no longer listed, when its stat can no
// longer be read (a process that ended; /proc refuses reads through its old
// descriptors) or has been removed, or when the start time changed (the pid
// belongs to another process). At most a share of the open-file limit is
// kept; past it the files are opened for each read.
class LinuxProcessTable final : public ProcessTable {
 public:
  explicit LinuxProcessTable(std::string procRoot = "/proc");
  ~LinuxProcessTable() override;

  std::vector<int32_t> allProcessIDs() override;
  std::vector<int32_t> processIDs(uint32_t uid) override;
  std::optional<UsageRecord> usage(int32_t pid) override;
  std::optional<BsdInfo> bsdInfo(int32_t pid) override;
  std::optional<std::string> path(int32_t pid) override;
  std::vector<KernelProcessEntry> kernelProcesses() override;
  std::optional<KernelProcessEntry> kernelProcess(int32_t pid) override;
  ResponsibilityFunction responsibilityFunction() override;

  uint32_t effectiveUID() override;
  int32_t ownPID() override;
  uint64_t uptimeNs() override;
  MachTimebase timebase() override;

  // The boot time read when the reader was made, microseconds since the epoch.
  int64_t bootTimeMicroseconds() const { return bootMicroseconds_; }
  // How many processes have their files kept open.
  size_t keptProcessCount();

 private:
  static constexpr size_t statCapacity = 2048;

  std::optional<uint32_t> effectiveUIDOf(int32_t pid) const;
  // The parsed stat line of a pid; its texts point into `buffer` (statCapacity bytes at least).
  std::optional<procfs::StatLine> statOf(int32_t pid, char* buffer) const;

  // A process's files kept open; -1 where a file could not be opened (it is
  // then opened for each read, as without a kept set).
  struct KeptFiles {
    uint64_t startTicks = 0;
    int stat = -1;
    int schedstat = -1;
    int status = -1;
    int io = -1;
  };
  static void close(const KeptFiles& files);
  // Reads the current stat text of a pid into `buffer` through its kept files,
  // replacing a stale kept set, and keeping a new one while there is room.
  // The kept set is null where none is kept; the length is -1 when stat
  // cannot be read.
  std::pair<const KeptFiles*, ssize_t> keptStat(int32_t pid, char* buffer);
  // Reads one of a pid's files through its kept descriptor, or by path where none is kept.
  ssize_t readKept(int32_t pid, int keptFd, const char* file, char* buffer, size_t capacity) const;

  std::string procRoot_;
  procfs::FolderHandle proc_;
  uint64_t ticksPerSecond_;
  int64_t bootMicroseconds_ = 0;
  size_t keptLimit_ = 0;
  std::mutex keptMutex_;
  std::unordered_map<int32_t, KeptFiles> kept_;
};

}  // namespace platform
