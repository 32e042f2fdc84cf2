#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProcessTable.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcessCensus.h"

namespace platform {

// The process table read from a /proc tree (the machine's, or a fixture),
// through a ProcessCensus: a listing reads every process once, and the
// usage records, the pids of one user and the table rows of a sample come
// from that listing. Absolute times are nanoseconds (the timebase is 1/1):
// CPU time from stat's utime + stime (every thread), start time from stat's
// starttime counted from boot. The UUID is the executable's device and
// inode, so an exec shows as a new process. Energy is the CPU energy the
// census shares to the process (see CpuEnergy); 0 where none is measured. Table rows carry start times
// since the epoch from the boot time read once, when the reader is made, so
// that a step of the wall clock does not make every process look new.
class LinuxProcessTable final : public ProcessTable {
 public:
  // `readerPid` as for ProcessCensus: the reading process, this one by
  // default on this machine's /proc; ownPID() gives it.
  explicit LinuxProcessTable(std::string procRoot = "/proc", std::string fsRoot = "/",
                             std::optional<int32_t> readerPid = std::nullopt);

  std::vector<int32_t> allProcessIDs() override;
  std::vector<int32_t> processIDs(uint32_t uid) override;
  int64_t unreadableCount(const std::vector<int32_t>& otherUsersPids) override;
  std::optional<UsageRecord> usage(int32_t pid) override;
  std::optional<BsdInfo> bsdInfo(int32_t pid) override;
  std::optional<std::string> path(int32_t pid) override;
  std::vector<std::string> commandLine(int32_t pid) override;
  std::vector<KernelProcessEntry> kernelProcesses() override;
  std::optional<KernelProcessEntry> kernelProcess(int32_t pid) override;
  ResponsibilityFunction responsibilityFunction() override;
  ProcessEnergy processEnergy() override;
  void setWattsPerBusyCore(std::optional<double> watts) override;

  uint32_t effectiveUID() override;
  int32_t ownPID() override;
  uint64_t uptimeNs() override;
  MachTimebase timebase() override;

  // The boot time read when the reader was made, microseconds since the epoch.
  int64_t bootTimeMicroseconds() const { return bootMicroseconds_; }
  // How many processes have their files kept open.
  size_t keptProcessCount() { return census_.keptProcessCount(); }
  ProcessCensus& census() { return census_; }

 private:
  KernelProcessEntry row(int32_t pid, const ProcessCensus::Process& process, std::string_view comm) const;

  ProcessCensus census_;
  procfs::FolderHandle proc_;
  int64_t bootMicroseconds_ = 0;
};

// This machine's process table (the one behind machineProcessTable()).
LinuxProcessTable& machineLinuxProcessTable();

}  // namespace platform
