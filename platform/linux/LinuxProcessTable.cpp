/*
 * Serves the process table from a /proc tree. Listing and per-process figures come from a
 * ProcessCensus. A held /proc folder handle is used to read stat, exe and cmdline directly when
 * the census has nothing. The calls of one sample (processIDs, kernelProcesses) reuse the census
 * listing while it is under half a second old, so a user's pids and the table rows agree with that
 * listing. Tick counts are scaled by the census's ticks per second. Absolute start times add those
 * ticks to the boot time read once at construction.
 */
#include "platform/linux/LinuxProcessTable.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Utf8.h"

namespace platform {

namespace {

constexpr uint64_t nanosecondsPerSecond = 1'000'000'000;
constexpr uint64_t microsecondsPerSecond = 1'000'000;
// Buffer size for bsdInfo's fallback read of one <pid>/stat.
constexpr size_t statCapacity = 2048;
// The listing a sample's later calls (its user's pids, the table rows) use
// when it is this recent; a sample makes them right after listing.
constexpr uint64_t sameSampleNs = 500'000'000;

// The boot time from the "btime" line of /proc/stat, read whole: hosts with
// many CPUs put it far into the file.
int64_t readBootMicroseconds(const std::string& procRoot) {
  const auto text = procfs::readSmallFile(procRoot + "/stat");
  const auto value = text ? procfs::keyedValue(*text, "btime", ' ') : std::nullopt;
  const auto seconds = value ? procfs::parseUnsigned(*value) : std::nullopt;
  // An unreadable file or a missing btime line leaves the boot time at 0, so table start times
  // become times since boot.
  if (!seconds) {
    return 0;
  }
  // Seconds become microseconds, e.g. 1000 s gives 1'000'000'000 µs. The result is clamped to
  // int64's maximum before the cast, so it cannot turn negative.
  const uint64_t micro = procfs::scaled(*seconds, microsecondsPerSecond, 1);
  return static_cast<int64_t>(std::min<uint64_t>(micro, std::numeric_limits<int64_t>::max()));
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(std::string procRoot, std::string fsRoot, std::optional<int32_t> readerPid)
    : census_(procRoot, std::move(fsRoot), readerPid), proc_(procRoot) {
  bootMicroseconds_ = readBootMicroseconds(procRoot);
}

// Unlike processIDs and kernelProcesses, this asks the census for list() rather than a listing
// limited by age.
std::vector<int32_t> LinuxProcessTable::allProcessIDs() { return census_.list(); }

std::vector<int32_t> LinuxProcessTable::processIDs(uint32_t uid) {
  // Takes the listing if it is at most 0.5 s old, then keeps only pids listed with a uid equal to
  // `uid`. A pid missing from the listing or listed without a uid is dropped.
  std::vector<int32_t> pids = census_.recentList(sameSampleNs);
  std::erase_if(pids, [&](int32_t pid) {
    const auto process = census_.listed(pid);
    return !process || process->uid != uid;
  });
  return pids;
}

// Counts a pid when the listing lacks it or holds it without a uid, e.g. three pids of which one
// vanished gives 1.
int64_t LinuxProcessTable::unreadableCount(const std::vector<int32_t>& otherUsersPids) {
  // Other users' stat and status are readable here: only failed reads count.
  return std::count_if(otherUsersPids.begin(), otherUsersPids.end(), [&](int32_t pid) {
    const auto process = census_.listed(pid);
    return !process || !process->uid;
  });
}

std::optional<UsageRecord> LinuxProcessTable::usage(int32_t pid) {
  // Reads through census_.process rather than the listing. A process without a uid yields none.
  const auto process = census_.process(pid);
  if (!process || !process->uid) {
    return std::nullopt;  // status unreadable: the process went away between the reads
  }
  // Ticks are scaled to nanoseconds at the census rate, e.g. 250 user ticks at 100 Hz give
  // 2'500'000'000 ns.
  const uint64_t hz = census_.ticksPerSecond();
  UsageRecord record;
  record.uuid = process->uuid;
  record.userTime = procfs::scaled(process->userTicks, nanosecondsPerSecond, hz);
  record.systemTime = procfs::scaled(process->systemTicks, nanosecondsPerSecond, hz);
  record.startTime = procfs::scaled(process->startTicks, nanosecondsPerSecond, hz);
  record.physFootprint = process->footprint;
  record.diskBytesWritten = process->ownWritten;
  record.energyNj = process->energyNj;
  return record;
}

std::optional<BsdInfo> LinuxProcessTable::bsdInfo(int32_t pid) {
  BsdInfo info;
  // A process of the last listing: the stat that listing read, the one its
  // usage came from.
  if (const auto process = census_.listed(pid)) {
    std::string comm;
    if (census_.command(pid, comm)) {
      info.parentPid = process->parentPid;
      // Copies min(name size, array size) bytes, so a longer name is cut to the array's length.
      std::memcpy(info.comm.data(), comm.data(), std::min(comm.size(), info.comm.size()));
      return info;
    }
  }
  // This path is taken when the pid is not listed or its command cannot be read. It reads
  // <pid>/stat relative to the held /proc folder and parses it. An empty or failed read yields
  // none.
  char buffer[statCapacity];
  const ssize_t length = procfs::readAt(proc_.fd(), (std::to_string(pid) + "/stat").c_str(), buffer, sizeof buffer);
  const auto stat = length > 0 ? procfs::parseStat(std::string_view(buffer, static_cast<size_t>(length))) : std::nullopt;
  if (!stat) {
    return std::nullopt;
  }
  info.parentPid = stat->parentPid;
  // Linux keeps one short name; the long name stays empty.
  std::memcpy(info.comm.data(), stat->comm.data(), std::min(stat->comm.size(), info.comm.size()));
  return info;
}

std::optional<std::string> LinuxProcessTable::path(int32_t pid) {
  char buffer[4096];
  // Without a held /proc folder there is no path.
  if (proc_.fd() < 0) {
    return std::nullopt;
  }
  // readlinkat returns a byte count without a terminating NUL. A target of 4096 bytes or more
  // comes back cut to the buffer.
  const ssize_t length = ::readlinkat(proc_.fd(), (std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
  if (length < 0) {
    return std::nullopt;
  }
  std::string_view link(buffer, static_cast<size_t>(length));
  // The kernel appends " (deleted)" to the exe link of a file removed since exec. Dropping it
  // turns "/usr/bin/x (deleted)" into "/usr/bin/x".
  constexpr std::string_view deleted = " (deleted)";
  if (link.size() >= deleted.size() && link.substr(link.size() - deleted.size()) == deleted) {
    link.remove_suffix(deleted.size());
  }
  return replacingInvalidUtf8(link);
}

std::vector<std::string> LinuxProcessTable::commandLine(int32_t pid) {
  char buffer[4096];
  const ssize_t length = procfs::readAt(proc_.fd(), (std::to_string(pid) + "/cmdline").c_str(), buffer, sizeof buffer);
  std::vector<std::string> words;
  // An unreadable or empty cmdline gives no words.
  if (length <= 0) {
    return words;
  }
  std::string_view rest(buffer, static_cast<size_t>(length));
  // Splits at each NUL. "ls\0-l\0" gives "ls" and "-l": the last NUL empties the rest, so no empty
  // word follows. A final piece without a NUL, as when cut at 4096 bytes, is still kept.
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    words.push_back(replacingInvalidUtf8(rest.substr(0, end)));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return words;
}

KernelProcessEntry LinuxProcessTable::row(int32_t pid, const ProcessCensus::Process& process,
                                          std::string_view comm) const {
  KernelProcessEntry entry;
  entry.pid = pid;
  // Callers pass only processes that have a uid.
  entry.uid = *process.uid;
  // The name is cut to 17 bytes before invalid UTF-8 is replaced.
  entry.shortName = replacingInvalidUtf8(comm.substr(0, 17));
  // Start ticks become microseconds since boot, e.g. 500 ticks at 100 Hz give 5'000'000 µs. With
  // boot at 1'000'000'000 µs, that is a start of 1'005'000'000.
  const uint64_t sinceBoot = procfs::scaled(process.startTicks, microsecondsPerSecond, census_.ticksPerSecond());
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t boot = static_cast<uint64_t>(bootMicroseconds_);
  // Comparing against limit − boot clamps to int64's maximum without overflowing the sum.
  entry.startMicroseconds = static_cast<int64_t>(sinceBoot > limit - boot ? limit : boot + sinceBoot);
  return entry;
}

std::vector<KernelProcessEntry> LinuxProcessTable::kernelProcesses() {
  const std::vector<int32_t> pids = census_.recentList(sameSampleNs);
  std::vector<KernelProcessEntry> entries;
  entries.reserve(pids.size());
  std::string comm;
  for (const int32_t pid : pids) {
    // Only processes listed with a uid and a readable command get a row. Others are left out.
    if (const auto process = census_.listed(pid); process && process->uid && census_.command(pid, comm)) {
      entries.push_back(row(pid, *process, comm));
    }
  }
  return entries;
}

std::optional<KernelProcessEntry> LinuxProcessTable::kernelProcess(int32_t pid) {
  // Pids below 1 give none.
  if (pid < 1) {
    return std::nullopt;  // /proc has no row for these
  }
  // The listing is preferred, so this row matches the one kernelProcesses gives. A pid not listed
  // is read through census_.process.
  auto process = census_.listed(pid);
  if (!process) {
    process = census_.process(pid);
  }
  std::string comm;
  if (!process || !process->uid || !census_.command(pid, comm)) {
    return std::nullopt;
  }
  return row(pid, *process, comm);
}

ResponsibilityFunction LinuxProcessTable::responsibilityFunction() {
  // Resolved once per run; thread-safe through the static's initialisation.
  static const ResponsibilityFunction function = [] {
    // RTLD_DEFAULT searches the global symbols of the loaded objects. Without such a symbol the
    // function is null.
    void* symbol = ::dlsym(RTLD_DEFAULT, "responsibility_get_pid_responsible_for_pid");
    return reinterpret_cast<ResponsibilityFunction>(symbol);
  }();
  return function;
}

ProcessEnergy LinuxProcessTable::processEnergy() { return census_.energy().last(); }

void LinuxProcessTable::setWattsPerBusyCore(std::optional<double> watts) { census_.energy().setWattsPerBusyCore(watts); }

uint32_t LinuxProcessTable::effectiveUID() { return ::geteuid(); }

// The reader pid given at construction, else this process's pid.
int32_t LinuxProcessTable::ownPID() { return census_.readerPid().value_or(::getpid()); }

uint64_t LinuxProcessTable::uptimeNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

MachTimebase LinuxProcessTable::timebase() { return MachTimebase{1, 1}; }

// Built on first use over the machine's /proc and /. Every later call returns the same table.
LinuxProcessTable& machineLinuxProcessTable() {
  static LinuxProcessTable table("/proc", "/");
  return table;
}

ProcessTable& machineProcessTable() { return machineLinuxProcessTable(); }

}  // namespace platform
