#pragma once

#include <cstdint>
#include <string>

#include "platform/ProcessTable.h"
#include "platform/linux/ProcFiles.h"

namespace platform {

// The process table read from a /proc tree (the machine's, or a fixture).
// Absolute times are nanoseconds (the timebase is 1/1): CPU time from
// schedstat (stat's utime + stime where it is missing), start time from
// stat's starttime counted from boot. Table rows carry start times since the
// epoch from the boot time read once, when the reader is made, so that a
// step of the wall clock does not make every process look new.
class LinuxProcessTable final : public ProcessTable {
 public:
  explicit LinuxProcessTable(std::string procRoot = "/proc");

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

 private:
  static constexpr size_t statCapacity = 2048;

  std::optional<uint32_t> effectiveUIDOf(int32_t pid) const;
  // The parsed stat line of a pid; its texts point into `buffer` (statCapacity bytes at least).
  std::optional<procfs::StatLine> statOf(int32_t pid, char* buffer) const;

  std::string procRoot_;
  procfs::FolderHandle proc_;
  uint64_t ticksPerSecond_;
  int64_t bootMicroseconds_ = 0;
};

}  // namespace platform
