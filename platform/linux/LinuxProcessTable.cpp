#include "platform/linux/LinuxProcessTable.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/Utf8.h"

namespace platform {

namespace {

constexpr uint64_t nanosecondsPerSecond = 1'000'000'000;
constexpr uint64_t microsecondsPerSecond = 1'000'000;
// status grows with the number of supplementary groups; this holds any
// ordinary one, and a cut one still has its first lines.
constexpr size_t statusCapacity = 16384;

// "<pid>/<file>" into a fixed buffer.
struct PidPath {
  char text[48];
  PidPath(int32_t pid, const char* file) { std::snprintf(text, sizeof text, "%d/%s", pid, file); }
};

uint64_t kilobytesField(std::string_view status, std::string_view key) {
  const auto value = procfs::keyedValue(status, key);
  if (!value) {
    return 0;
  }
  const auto number = procfs::word(*value, 0);
  const auto kilobytes = number ? procfs::parseUnsigned(*number) : std::nullopt;
  return kilobytes ? procfs::scaled(*kilobytes, 1024, 1) : 0;
}

std::optional<uint32_t> effectiveUIDIn(std::string_view status) {
  const auto value = procfs::keyedValue(status, "Uid");
  const auto effective = value ? procfs::word(*value, 1) : std::nullopt;
  const auto uid = effective ? procfs::parseUnsigned(*effective) : std::nullopt;
  if (!uid || *uid > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*uid);
}

// How many processes may have their files kept: four descriptors each, in at
// most half of the open-file limit, so that the rest of the program keeps
// plenty of room.
size_t keptProcessLimit() {
  constexpr size_t ceiling = 4096;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  if (limit.rlim_cur == RLIM_INFINITY) {
    return ceiling;
  }
  return static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur / 8, ceiling));
}

int openIn(int folderFd, const char* relativePath) {
  return folderFd < 0 ? -1 : ::openat(folderFd, relativePath, O_RDONLY | O_CLOEXEC);
}

int64_t readBootMicroseconds(int procFd) {
  char buffer[statusCapacity];
  const ssize_t length = procfs::readAt(procFd, "stat", buffer, sizeof buffer);
  if (length <= 0) {
    return 0;
  }
  const auto value = procfs::keyedValue(std::string_view(buffer, static_cast<size_t>(length)), "btime", ' ');
  const auto seconds = value ? procfs::parseUnsigned(*value) : std::nullopt;
  if (!seconds) {
    return 0;
  }
  const uint64_t micro = procfs::scaled(*seconds, microsecondsPerSecond, 1);
  return static_cast<int64_t>(std::min<uint64_t>(micro, std::numeric_limits<int64_t>::max()));
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(std::string procRoot)
    : procRoot_(std::move(procRoot)), proc_(procRoot_) {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  ticksPerSecond_ = ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
  bootMicroseconds_ = readBootMicroseconds(proc_.fd());
  keptLimit_ = keptProcessLimit();
}

LinuxProcessTable::~LinuxProcessTable() {
  for (auto& [pid, files] : kept_) {
    close(files);
  }
}

void LinuxProcessTable::close(const KeptFiles& files) {
  for (const int fd : {files.stat, files.schedstat, files.status, files.io}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

size_t LinuxProcessTable::keptProcessCount() {
  const std::lock_guard lock(keptMutex_);
  return kept_.size();
}

std::vector<int32_t> LinuxProcessTable::allProcessIDs() {
  std::vector<int32_t> pids = procfs::numericEntries(procRoot_);
  const std::lock_guard lock(keptMutex_);
  if (!kept_.empty()) {
    // Processes that are no longer listed give their descriptors back.
    std::vector<int32_t> listed = pids;
    std::sort(listed.begin(), listed.end());
    std::erase_if(kept_, [&](const auto& entry) {
      if (std::binary_search(listed.begin(), listed.end(), entry.first)) {
        return false;
      }
      close(entry.second);
      return true;
    });
  }
  return pids;
}

std::pair<const LinuxProcessTable::KeptFiles*, ssize_t> LinuxProcessTable::keptStat(int32_t pid, char* buffer) {
  if (const auto found = kept_.find(pid); found != kept_.end()) {
    KeptFiles& files = found->second;
    // A removed file (a fixture tree's process that went away) still reads
    // through an open descriptor; /proc's own files refuse reads instead.
    struct stat facts{};
    const bool present = ::fstat(files.stat, &facts) == 0 && facts.st_nlink > 0;
    const ssize_t length = present ? procfs::readFromStart(files.stat, buffer, statCapacity) : -1;
    const auto stat =
        length > 0 ? procfs::parseStat(std::string_view(buffer, static_cast<size_t>(length))) : std::nullopt;
    if (stat && stat->startTicks == files.startTicks) {
      return {&files, length};
    }
    close(files);
    kept_.erase(found);
  }
  if (kept_.size() >= keptLimit_) {
    return {nullptr, procfs::readAt(proc_.fd(), PidPath(pid, "stat").text, buffer, statCapacity)};
  }
  const int statFd = openIn(proc_.fd(), PidPath(pid, "stat").text);
  if (statFd < 0) {
    return {nullptr, -1};
  }
  const ssize_t length = procfs::readFromStart(statFd, buffer, statCapacity);
  const auto stat =
      length > 0 ? procfs::parseStat(std::string_view(buffer, static_cast<size_t>(length))) : std::nullopt;
  if (!stat) {
    ::close(statFd);
    return {nullptr, length};
  }
  KeptFiles files;
  files.startTicks = stat->startTicks;
  files.stat = statFd;
  files.schedstat = openIn(proc_.fd(), PidPath(pid, "schedstat").text);
  files.status = openIn(proc_.fd(), PidPath(pid, "status").text);
  files.io = openIn(proc_.fd(), PidPath(pid, "io").text);
  return {&kept_.insert_or_assign(pid, files).first->second, length};
}

ssize_t LinuxProcessTable::readKept(int32_t pid, int keptFd, const char* file, char* buffer, size_t capacity) const {
  if (keptFd >= 0) {
    return procfs::readFromStart(keptFd, buffer, capacity);
  }
  return procfs::readAt(proc_.fd(), PidPath(pid, file).text, buffer, capacity);
}

std::optional<uint32_t> LinuxProcessTable::effectiveUIDOf(int32_t pid) const {
  char buffer[statusCapacity];
  const ssize_t length = procfs::readAt(proc_.fd(), PidPath(pid, "status").text, buffer, sizeof buffer);
  if (length <= 0) {
    return std::nullopt;
  }
  return effectiveUIDIn(std::string_view(buffer, static_cast<size_t>(length)));
}

std::optional<procfs::StatLine> LinuxProcessTable::statOf(int32_t pid, char* buffer) const {
  const ssize_t length = procfs::readAt(proc_.fd(), PidPath(pid, "stat").text, buffer, statCapacity);
  if (length <= 0) {
    return std::nullopt;
  }
  return procfs::parseStat(std::string_view(buffer, static_cast<size_t>(length)));
}

std::vector<int32_t> LinuxProcessTable::processIDs(uint32_t uid) {
  std::vector<int32_t> pids = allProcessIDs();
  std::erase_if(pids, [&](int32_t pid) { return effectiveUIDOf(pid) != uid; });
  return pids;
}

std::optional<UsageRecord> LinuxProcessTable::usage(int32_t pid) {
  if (pid < 1) {
    return std::nullopt;  // /proc has no folder for these
  }
  char buffer[statusCapacity];
  const std::lock_guard lock(keptMutex_);
  const auto [files, statLength] = keptStat(pid, buffer);
  const auto stat = statLength > 0 ? procfs::parseStat(std::string_view(buffer, static_cast<size_t>(statLength)))
                                   : std::nullopt;
  if (!stat) {
    return std::nullopt;
  }
  const KeptFiles none;
  const KeptFiles& kept = files != nullptr ? *files : none;
  UsageRecord record;
  record.startTime = procfs::scaled(stat->startTicks, nanosecondsPerSecond, ticksPerSecond_);

  const ssize_t schedLength = readKept(pid, kept.schedstat, "schedstat", buffer, statCapacity);
  const auto onCPU = schedLength > 0 ? procfs::word(std::string_view(buffer, static_cast<size_t>(schedLength)), 0)
                                     : std::nullopt;
  const auto onCPUNs = onCPU ? procfs::parseUnsigned(*onCPU) : std::nullopt;
  if (onCPUNs) {
    // schedstat does not split user from system time.
    record.userTime = *onCPUNs;
  } else {
    record.userTime = procfs::scaled(stat->userTicks, nanosecondsPerSecond, ticksPerSecond_);
    record.systemTime = procfs::scaled(stat->systemTicks, nanosecondsPerSecond, ticksPerSecond_);
  }

  const ssize_t statusLength = readKept(pid, kept.status, "status", buffer, statusCapacity);
  if (statusLength <= 0) {
    return std::nullopt;  // the process went away between the reads
  }
  const std::string_view status(buffer, static_cast<size_t>(statusLength));
  uint64_t footprint = kilobytesField(status, "RssAnon");
  for (const std::string_view key : {"RssShmem", "VmSwap"}) {
    const uint64_t part = kilobytesField(status, key);
    footprint = footprint + part < footprint ? std::numeric_limits<uint64_t>::max() : footprint + part;
  }
  record.physFootprint = footprint;

  // io needs the right to trace the process; without it the process is still
  // sampled, with nothing written.
  const ssize_t ioLength = readKept(pid, kept.io, "io", buffer, statCapacity);
  if (ioLength > 0) {
    const auto written = procfs::keyedValue(std::string_view(buffer, static_cast<size_t>(ioLength)), "write_bytes");
    const auto bytes = written ? procfs::parseUnsigned(*written) : std::nullopt;
    record.diskBytesWritten = bytes.value_or(0);
  }
  return record;
}

std::optional<BsdInfo> LinuxProcessTable::bsdInfo(int32_t pid) {
  char buffer[statCapacity];
  const auto stat = statOf(pid, buffer);
  if (!stat) {
    return std::nullopt;
  }
  BsdInfo info;
  info.parentPid = stat->parentPid;
  // Linux keeps one short name; the long name stays empty.
  std::memcpy(info.comm.data(), stat->comm.data(), std::min(stat->comm.size(), info.comm.size()));
  return info;
}

std::optional<std::string> LinuxProcessTable::path(int32_t pid) {
  char buffer[4096];
  const ssize_t length = ::readlinkat(proc_.fd(), PidPath(pid, "exe").text, buffer, sizeof buffer);
  if (length < 0 || proc_.fd() < 0) {
    return std::nullopt;
  }
  std::string_view link(buffer, static_cast<size_t>(length));
  constexpr std::string_view deleted = " (deleted)";
  if (link.size() >= deleted.size() && link.substr(link.size() - deleted.size()) == deleted) {
    link.remove_suffix(deleted.size());
  }
  return replacingInvalidUtf8(link);
}

std::vector<KernelProcessEntry> LinuxProcessTable::kernelProcesses() {
  const std::vector<int32_t> pids = allProcessIDs();
  std::vector<KernelProcessEntry> entries;
  entries.reserve(pids.size());
  for (const int32_t pid : pids) {
    if (auto entry = kernelProcess(pid)) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::optional<KernelProcessEntry> LinuxProcessTable::kernelProcess(int32_t pid) {
  if (pid < 1) {
    return std::nullopt;  // /proc has no row for these
  }
  char buffer[statusCapacity];
  const auto stat = statOf(pid, buffer);
  if (!stat) {
    return std::nullopt;
  }
  KernelProcessEntry entry;
  entry.pid = pid;
  entry.shortName = replacingInvalidUtf8(stat->comm.substr(0, std::min<size_t>(stat->comm.size(), 17)));
  const uint64_t sinceBoot = procfs::scaled(stat->startTicks, microsecondsPerSecond, ticksPerSecond_);
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t boot = static_cast<uint64_t>(bootMicroseconds_);
  entry.startMicroseconds = static_cast<int64_t>(sinceBoot > limit - boot ? limit : boot + sinceBoot);

  const auto uid = effectiveUIDOf(pid);
  if (!uid) {
    return std::nullopt;
  }
  entry.uid = *uid;
  return entry;
}

ResponsibilityFunction LinuxProcessTable::responsibilityFunction() {
  // Resolved once per run; thread-safe through the static's initialisation.
  static const ResponsibilityFunction function = [] {
    void* symbol = ::dlsym(RTLD_DEFAULT, "responsibility_get_pid_responsible_for_pid");
    return reinterpret_cast<ResponsibilityFunction>(symbol);
  }();
  return function;
}

uint32_t LinuxProcessTable::effectiveUID() { return ::geteuid(); }

int32_t LinuxProcessTable::ownPID() { return ::getpid(); }

uint64_t LinuxProcessTable::uptimeNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

MachTimebase LinuxProcessTable::timebase() { return MachTimebase{1, 1}; }

ProcessTable& machineProcessTable() {
  static LinuxProcessTable table("/proc");
  return table;
}

}  // namespace platform
