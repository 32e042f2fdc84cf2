#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The fields of a process's usage record that the process sampler reads,
// raw: times in the kernel's absolute-time units (see MachTimebase).
struct UsageRecord {
  // The executable's UUID (zero where the system has none).
  std::array<uint8_t, 16> uuid{};
  uint64_t userTime = 0;
  uint64_t systemTime = 0;
  uint64_t physFootprint = 0;
  // When the process started, in absolute-time units since boot.
  uint64_t startTime = 0;
  uint64_t diskBytesWritten = 0;
  uint64_t energyNj = 0;

  friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

// A process's BSD information: its parent and its names as fixed C character
// arrays (bytes up to the first zero, or all of them).
struct BsdInfo {
  int32_t parentPid = 0;
  // The long name; all zero where the system keeps none.
  std::array<char, 32> name{};
  // The short command name.
  std::array<char, 16> comm{};

  friend bool operator==(const BsdInfo&, const BsdInfo&) = default;
};

// One row of the kernel's process table.
struct KernelProcessEntry {
  int32_t pid = 0;
  // The effective uid.
  uint32_t uid = 0;
  // Decoded as UTF-8, invalid sequences replaced by U+FFFD.
  std::string shortName;
  // Microseconds since the Unix epoch.
  int64_t startMicroseconds = 0;
};

// The ratio that turns absolute-time units into nanoseconds.
struct MachTimebase {
  uint32_t numer = 0;
  uint32_t denom = 0;
};

// Where the energy in processes' usage records comes from.
enum class ProcessEnergySource {
  // The kernel's own per-process counters.
  kernel,
  // The CPU's energy counters, shared among processes by their CPU time.
  powercap,
  // The CPU time at a rate fitted to the battery's draw.
  batteryFit,
  // Not measured: the records' energy is 0.
  none,
};

// How processes' energy was measured at the last reading.
struct ProcessEnergy {
  ProcessEnergySource source = ProcessEnergySource::kernel;
  // The energy counters read, for powercap.
  std::vector<std::string> domains;
  // The fitted rate, for batteryFit.
  std::optional<double> wattsPerBusyCore;

  friend bool operator==(const ProcessEnergy&, const ProcessEnergy&) = default;
};

// The system call that names the process responsible for a pid.
using ResponsibilityFunction = int32_t (*)(int32_t pid);

// The operating system's view of processes. Nothing here throws: what cannot
// be read is absent or empty. Implementations are safe to call from several
// threads.
class ProcessTable {
 public:
  ProcessTable() = default;
  ProcessTable(const ProcessTable&) = delete;
  ProcessTable& operator=(const ProcessTable&) = delete;
  virtual ~ProcessTable() = default;

  // The pids of all processes; empty when the listing failed.
  virtual std::vector<int32_t> allProcessIDs() = 0;
  // The pids of the processes whose effective user id is `uid`.
  virtual std::vector<int32_t> processIDs(uint32_t uid) = 0;
  // How many of other users' processes (the pids of a listing that are not
  // the caller's) cannot be read. Where the system reads no other user's
  // counters (the Mac's), that is all of them.
  virtual int64_t unreadableCount(const std::vector<int32_t>& otherUsersPids) {
    return static_cast<int64_t>(otherUsersPids.size());
  }
  // The usage record of a pid, or none when it cannot be read.
  virtual std::optional<UsageRecord> usage(int32_t pid) = 0;
  // The BSD information of a pid, or none when it cannot be read.
  virtual std::optional<BsdInfo> bsdInfo(int32_t pid) = 0;
  // The executable path (UTF-8, invalid sequences replaced), or none. An
  // empty path is the empty text.
  virtual std::optional<std::string> path(int32_t pid) = 0;
  // The words of its command line as the process left them (at most its
  // first 4096 bytes; invalid UTF-8 replaced); empty when it cannot be read
  // or it has none.
  virtual std::vector<std::string> commandLine(int32_t pid) {
    (void)pid;
    return {};
  }
  // The whole kernel process table in the kernel's order; empty when it
  // cannot be read.
  virtual std::vector<KernelProcessEntry> kernelProcesses() = 0;
  // The table row of exactly this pid, or none.
  virtual std::optional<KernelProcessEntry> kernelProcess(int32_t pid) = 0;
  // The responsible-process call, resolved once; null where the system has none.
  virtual ResponsibilityFunction responsibilityFunction() = 0;

  // How the energy of the last listing's usage records was measured.
  virtual ProcessEnergy processEnergy() { return ProcessEnergy{}; }
  // The watts one busy core draws, fitted to this machine's battery
  // readings, for where the system measures no energy of its own; none
  // withdraws it. Used from the next listing on.
  virtual void setWattsPerBusyCore(std::optional<double> watts) { (void)watts; }

  // The effective user id of this process.
  virtual uint32_t effectiveUID() = 0;
  // The pid of this process.
  virtual int32_t ownPID() = 0;
  // The clock that stops during sleep, in nanoseconds.
  virtual uint64_t uptimeNs() = 0;
  virtual MachTimebase timebase() = 0;
};

// This machine's process table (one shared instance).
ProcessTable& machineProcessTable();

}  // namespace platform
