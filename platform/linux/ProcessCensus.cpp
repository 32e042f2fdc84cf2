#include "platform/linux/ProcessCensus.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/Numeric.h"
#include "platform/linux/CgroupFolders.h"

namespace platform {

namespace {

constexpr uint64_t nanosecondsPerSecond = 1'000'000'000;
constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
constexpr size_t statCapacity = 2048;
// status grows with the number of supplementary groups; this holds any
// ordinary one, and a cut one still has its first lines.
constexpr size_t statusCapacity = 16384;
// Shared memory below this is taken as resident; above it, in proportion to
// the processes that map it (smaps_rollup walks every mapping, so it is
// read only where it matters).
constexpr uint64_t notableSharedBytes = 4ULL << 20;
// A share of shared memory is read again once the processes' shared memory
// moved by more than this fraction of the footprint since its last read,
// and once in this many listings in any case.
constexpr uint64_t shareDriftDivisor = 32;
constexpr uint64_t sharePeriod = 64;
// A process that did not run is still read in full once in this many listings.
constexpr uint64_t refreshPeriod = 8;
// The whole process folder is read at least once in this many listings.
constexpr uint64_t wholeListingPeriod = 16;
// Tree ids: the root's start ticks (41 bits, centuries at 100 Hz) and pid
// (below 2^22, the kernel's pid limit).
constexpr int pidBits = 22;
constexpr uint64_t startTicksMask = (1ULL << 41) - 1;

// "<pid>/<file>" into a fixed buffer.
struct PidPath {
  char text[48];
  PidPath(int32_t pid, const char* file) { std::snprintf(text, sizeof text, "%d/%s", pid, file); }
};

// The bytes of a "<key>: <n> kB" field; none when the field is missing, 0
// when it cannot be read.
std::optional<uint64_t> kilobytesIn(std::string_view text, std::string_view key) {
  const auto value = procfs::keyedValue(text, key);
  if (!value) {
    return std::nullopt;
  }
  const auto number = procfs::word(*value, 0);
  const auto kilobytes = number ? procfs::parseUnsigned(*number) : std::nullopt;
  return kilobytes ? procfs::scaled(*kilobytes, 1024, 1) : 0;
}

uint64_t kilobytesField(std::string_view text, std::string_view key) { return kilobytesIn(text, key).value_or(0); }

std::optional<uint32_t> effectiveUIDIn(std::string_view status) {
  const auto value = procfs::keyedValue(status, "Uid");
  const auto effective = value ? procfs::word(*value, 1) : std::nullopt;
  const auto uid = effective ? procfs::parseUnsigned(*effective) : std::nullopt;
  if (!uid || *uid > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*uid);
}

// How many processes may keep their files (stat, status, io and schedstat:
// four descriptors each): their descriptors take at most an eighth of the
// open-file limit, so that the rest of the program keeps plenty of room.
size_t keptProcessLimit() {
  constexpr size_t ceiling = 4096;
  constexpr rlim_t filesPerProcess = 4;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  if (limit.rlim_cur == RLIM_INFINITY) {
    return ceiling;
  }
  return static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur / 8 / filesPerProcess, ceiling));
}

void putLittleEndian(uint8_t* bytes, uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

}  // namespace

namespace {

uint64_t clockTicksPerSecond() {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
}

}  // namespace

ProcessCensus::ProcessCensus(std::string procRoot, std::string fsRoot, std::optional<int32_t> readerPid)
    : procRoot_(std::move(procRoot)),
      proc_(procRoot_),
      mount_(cgroups::findMount(procRoot_, fsRoot)),
      ticksPerSecond_(clockTicksPerSecond()),
      energy_(procRoot_, (std::filesystem::path(fsRoot) / "sys").string(), ticksPerSecond_) {
  keptLimit_ = keptProcessLimit();
  struct statfs system{};
  procfs_ = ::statfs(procRoot_.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
  // /proc/loadavg gives the newest pid of the reader's own namespace: of use
  // only where /proc shows this process under its own pid.
  char self[32];
  const ssize_t length = procfs_ ? ::readlinkat(proc_.fd(), "self", self, sizeof self) : -1;
  const bool ownNamespace =
      length > 0 && std::string_view(self, static_cast<size_t>(length)) == std::to_string(::getpid());
  if (ownNamespace) {
    loadavgFd_ = ::openat(proc_.fd(), "loadavg", O_RDONLY | O_CLOEXEC);
  }
  readerPid_ = readerPid ? readerPid : ownNamespace ? std::optional<int32_t>(::getpid()) : std::nullopt;
}

ProcessCensus::~ProcessCensus() {
  if (loadavgFd_ >= 0) {
    ::close(loadavgFd_);
  }
  for (auto& [pid, entry] : entries_) {
    for (const int fd : {entry.statFd, entry.schedstatFd, entry.statusFd, entry.ioFd}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
}

size_t ProcessCensus::keptProcessCount() {
  const std::lock_guard lock(mutex_);
  return keptCount_;
}

size_t ProcessCensus::wholeListingCount() {
  const std::lock_guard lock(mutex_);
  return wholeListings_;
}

uint64_t ProcessCensus::nowBootNs() const {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

void ProcessCensus::forget(std::unordered_map<int32_t, Entry>::iterator entry) {
  if (entry->second.statFd >= 0) {
    --keptCount_;
  }
  // Its mappings are gone (or the pid changed hands): the other mappers'
  // shares grew.
  moveShared(entry->second.residentShared, 0, true);
  for (const int fd : {entry->second.statFd, entry->second.schedstatFd, entry->second.statusFd, entry->second.ioFd}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  entries_.erase(entry);
}

ssize_t ProcessCensus::readKept(int32_t pid, int& fd, const char* file, char* buffer, size_t capacity) {
  if (fd >= 0) {
    return procfs::readFromStart(fd, buffer, capacity);
  }
  return procfs::readAt(proc_.fd(), PidPath(pid, file).text, buffer, capacity);
}

ProcessCensus::Entry* ProcessCensus::readStat(int32_t pid, Entries::iterator found, procfs::StatLine& line,
                                              char* buffer, Outcome& outcome) {
  const auto parse = [&](ssize_t length) {
    const auto parsed =
        length > 0 ? procfs::parseStat(std::string_view(buffer, static_cast<size_t>(length))) : std::nullopt;
    if (parsed) {
      line = *parsed;
    }
    return parsed.has_value();
  };
  if (found != entries_.end()) {
    Entry& entry = found->second;
    bool read = false;
    if (entry.statFd >= 0) {
      // /proc's own files refuse reads once their process ended; a removed
      // file of a fixture tree still reads through an open descriptor.
      struct stat facts{};
      read = (procfs_ || (::fstat(entry.statFd, &facts) == 0 && facts.st_nlink > 0)) &&
             parse(procfs::readFromStart(entry.statFd, buffer, statCapacity));
    } else {
      read = parse(procfs::readAt(proc_.fd(), PidPath(pid, "stat").text, buffer, statCapacity));
    }
    if (read && line.startTicks == entry.figures.startTicks) {
      return &entry;
    }
  }
  // New, gone, or the pid belongs to another process now.
  outcome = Outcome::absent;
  if (proc_.fd() < 0) {
    return nullptr;
  }
  const int statFd = ::openat(proc_.fd(), PidPath(pid, "stat").text, O_RDONLY | O_CLOEXEC);
  if (statFd < 0) {
    outcome = errno == ENOENT || errno == ESRCH ? Outcome::absent : Outcome::unreadable;
    return nullptr;
  }
  const ssize_t length = procfs::readFromStart(statFd, buffer, statCapacity);
  const bool ended = length < 0 && errno == ESRCH;
  const bool parsed = parse(length);
  if (!parsed || line.exitSignal == -1) {
    // A thread's id opens a folder too; it is no process of its own.
    outcome = parsed || ended ? Outcome::absent : Outcome::unreadable;
    ::close(statFd);
    return nullptr;
  }
  if (found != entries_.end()) {
    forget(found);
  }
  Entry entry;
  entry.figures.startTicks = line.startTicks;
  if (keptCount_ < keptLimit_) {
    entry.statFd = statFd;
    entry.statusFd = ::openat(proc_.fd(), PidPath(pid, "status").text, O_RDONLY | O_CLOEXEC);
    entry.ioFd = ::openat(proc_.fd(), PidPath(pid, "io").text, O_RDONLY | O_CLOEXEC);
    ++keptCount_;
  } else {
    ::close(statFd);
  }
  return &entries_.insert_or_assign(pid, std::move(entry)).first->second;
}

void ProcessCensus::readDetails(int32_t pid, Entry& entry, bool checkExecutable) {
  char buffer[statusCapacity];
  const ssize_t statusLength = readKept(pid, entry.statusFd, "status", buffer, statusCapacity);
  if (statusLength > 0) {
    const std::string_view status(buffer, static_cast<size_t>(statusLength));
    entry.figures.uid = effectiveUIDIn(status);
    // A process without memory of its own (exiting, or ended and not yet
    // waited for) shows none of these fields: it has lost all of it.
    const std::optional<uint64_t> sharedField = kilobytesIn(status, "RssShmem");
    const uint64_t shared = sharedField.value_or(0);
    moveShared(entry.residentShared, shared, !sharedField);
    entry.residentShared = shared;
    entry.privateBytes = Numeric::saturatingAdd(kilobytesField(status, "RssAnon"), kilobytesField(status, "VmSwap"));
    entry.notableShared = shared >= notableSharedBytes;
    if (!entry.notableShared) {
      entry.sharedShare.reset();
    }
    // The last share read stands until shareSharedMemory() finds it due.
    entry.figures.footprint = Numeric::saturatingAdd(entry.privateBytes, entry.sharedShare.value_or(shared));
  } else {
    entry.figures.uid.reset();
  }

  // io needs the right to trace the process; without it nothing is written.
  const ssize_t ioLength = readKept(pid, entry.ioFd, "io", buffer, statCapacity);
  std::optional<uint64_t> written;
  if (ioLength > 0) {
    const auto value = procfs::keyedValue(std::string_view(buffer, static_cast<size_t>(ioLength)), "write_bytes");
    written = value ? procfs::parseUnsigned(*value) : std::nullopt;
  }
  entry.rawWritten = written;

  // The executable's identity tells an exec from the process before it. An
  // unreadable one (a process exiting, or another user's) keeps the last.
  struct stat executable{};
  if (checkExecutable && proc_.fd() >= 0 &&
      ::fstatat(proc_.fd(), PidPath(pid, "exe").text, &executable, 0) == 0) {
    putLittleEndian(entry.figures.uuid.data(), static_cast<uint64_t>(executable.st_dev));
    putLittleEndian(entry.figures.uuid.data() + 8, static_cast<uint64_t>(executable.st_ino));
  }

  if (entry.fresh && mount_) {
    if (const auto leaf = cgroups::leafOf(procRoot_, *mount_, pid)) {
      entry.cgroup = leaf->id;
    }
  }
  entry.fresh = false;
  entry.detailsSkipped = false;
}

void ProcessCensus::moveShared(uint64_t before, uint64_t after, bool ended) {
  sharedChurn_ += std::max(before, after) - std::min(before, after);
  if (ended) {
    endedShared_ += before;
  }
}

void ProcessCensus::shareSharedMemory(int32_t pid, Entry& entry, uint64_t listing) {
  if (!entry.notableShared) {
    return;
  }
  const bool periodic = listing != 0 && (listing + static_cast<uint64_t>(pid)) % sharePeriod == 0;
  const bool moved = sharedChurn_ - entry.shareChurn > entry.figures.footprint / shareDriftDivisor;
  if (entry.sharedShare && !periodic && !moved) {
    return;
  }
  // Where smaps_rollup cannot be read (another user's process), the shared
  // memory counts as it stands.
  char buffer[statCapacity];
  const ssize_t length = procfs::readAt(proc_.fd(), PidPath(pid, "smaps_rollup").text, buffer, statCapacity);
  const std::string_view rollup(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  entry.sharedShare = kilobytesIn(rollup, "Pss_Shmem").value_or(entry.residentShared);
  entry.shareChurn = sharedChurn_;
  entry.figures.footprint = Numeric::saturatingAdd(entry.privateBytes, *entry.sharedShare);
}

bool ProcessCensus::stayedAsleep(int32_t pid, Entry& entry) {
  if (entry.threads != 1 || entry.fresh || entry.statFd < 0 || !procfs_) {
    return false;
  }
  // Opened at the process's second listing, not its first: most short-lived
  // processes never need it. Its first read proves nothing (the pid may have
  // changed hands since stat was opened), so stat is read then as well.
  bool opened = false;
  if (entry.schedstatFd < 0) {
    entry.schedstatFd = ::openat(proc_.fd(), PidPath(pid, "schedstat").text, O_RDONLY | O_CLOEXEC);
    opened = true;
    if (entry.schedstatFd < 0) {
      return false;
    }
  }
  char buffer[128];
  const ssize_t length = procfs::readFromStart(entry.schedstatFd, buffer, sizeof buffer);
  if (length <= 0) {
    return false;  // ended: stat tells
  }
  const std::string_view text(buffer, static_cast<size_t>(length));
  const auto runWord = procfs::word(text, 0);
  const auto countWord = procfs::word(text, 2);
  const auto runNs = runWord ? procfs::parseUnsigned(*runWord) : std::nullopt;
  const auto count = countWord ? procfs::parseUnsigned(*countWord) : std::nullopt;
  if (!runNs || !count) {
    return false;
  }
  const bool asleep = *runNs == entry.scheduledRunNs && *count == entry.scheduledCount;
  entry.scheduledRunNs = *runNs;
  entry.scheduledCount = *count;
  return asleep && !opened;
}

ProcessCensus::Outcome ProcessCensus::read(int32_t pid, uint64_t listing, Entry** read) {
  // One look-up per process and listing: the entry found is handed on.
  const auto found = entries_.find(pid);
  // A read outside a listing (listing 0) is always made in full.
  if (listing != 0 && found != entries_.end() && !found->second.notableShared && stayedAsleep(pid, found->second)) {
    // The kept descriptor reads only while its process lives, so this is
    // still the process of the entry, and nothing of it moved.
    found->second.detailsSkipped = true;
    if (read != nullptr) {
      *read = &found->second;
    }
    return Outcome::read;
  }
  char buffer[statCapacity];
  procfs::StatLine line;
  Outcome outcome = Outcome::read;
  Entry* entry = readStat(pid, found, line, buffer, outcome);
  if (entry == nullptr) {
    // A failed read leaves the entries as they were.
    if (listing == 0 && found != entries_.end()) {
      forget(found);
    }
    return outcome;
  }
  if (read != nullptr) {
    *read = entry;
  }
  Process& figures = entry->figures;
  const uint64_t reaped = Numeric::saturatingAdd(line.reapedUserTicks, line.reapedSystemTicks);
  const bool renamed = entry->comm != line.comm;
  const bool ran = entry->fresh || figures.userTicks != line.userTicks || figures.systemTicks != line.systemTicks ||
                   figures.reapedTicks != reaped || entry->minorFaults != line.minorFaults ||
                   entry->majorFaults != line.majorFaults || entry->residentPages != line.residentPages || renamed;
  // Only an exec replaces the executable, and an exec moves the code and
  // stack addresses (and mostly the name). Where stat hides the addresses
  // (no right to trace the process, or no memory of its own), any run may
  // have been an exec.
  const bool addressesShown = line.stackStart != 0;
  const bool mayHaveExeced = entry->fresh || renamed || !addressesShown || entry->codeStart != line.codeStart ||
                             entry->codeEnd != line.codeEnd || entry->stackStart != line.stackStart;
  if (renamed) {
    entry->comm.assign(line.comm);
  }
  entry->codeStart = line.codeStart;
  entry->codeEnd = line.codeEnd;
  entry->stackStart = line.stackStart;
  figures.parentPid = line.parentPid;
  figures.userTicks = line.userTicks;
  figures.systemTicks = line.systemTicks;
  figures.reapedTicks = reaped;
  entry->minorFaults = line.minorFaults;
  entry->majorFaults = line.majorFaults;
  entry->residentPages = line.residentPages;
  if (entry->threads != line.threads) {
    entry->threads = line.threads;
    entry->scheduledRunNs = 0;
    entry->scheduledCount = 0;
  }
  // Stat's CPU times move in whole ticks: a process with several threads
  // may run a little without showing it, so it is read in full now and then.
  const bool due = listing == 0 || (listing + static_cast<uint64_t>(pid)) % refreshPeriod == 0;
  if (ran || due || entry->notableShared) {
    readDetails(pid, *entry, (ran && mayHaveExeced) || listing == 0);
  } else {
    entry->detailsSkipped = true;
  }
  // A listing reads shares once all its processes are read (see charge()).
  if (listing == 0) {
    shareSharedMemory(pid, *entry, listing);
  }
  return Outcome::read;
}

ProcessCensus::Outcome ProcessCensus::admit(int32_t pid, uint64_t listing) {
  Entry* entry = nullptr;
  const Outcome outcome = read(pid, listing, &entry);
  if (outcome == Outcome::read) {
    entry->lastListing = listing;
    entry->handedOut = false;
  }
  return outcome;
}

uint64_t ProcessCensus::coalitionKey(int32_t pid, Entry& entry, uint64_t listing, size_t depth) {
  if (entry.keyed) {
    return entry.coalition;
  }
  uint64_t key = 0;
  if (entry.cgroup) {
    key = *entry.cgroup;
  } else if (pid != 1) {
    // A process joins its parent's tree, as a child joins its parent's
    // coalition, or roots a tree of its own.
    const auto parent = entries_.find(entry.figures.parentPid);
    if (parent != entries_.end() && joinsParentTree(pid, entry, parent->second, listing) && depth < entries_.size()) {
      key = coalitionKey(parent->first, parent->second, listing, depth + 1);
    }
    if ((key & treeBit) == 0) {
      key = treeBit | (entry.figures.startTicks & startTicksMask) << pidBits | static_cast<uint64_t>(pid);
    }
  }
  entry.coalition = key;
  entry.keyedParentPid = entry.figures.parentPid;
  entry.keyed = true;
  return key;
}

void ProcessCensus::leaveEndedParents(uint64_t listing) {
  const auto inTree = [&](const Entry& entry) {
    return entry.keyed && entry.lastListing == listing && (entry.coalition & treeBit) != 0;
  };
  // A process that did not run was not read, so its parent as stat gave it
  // may be the one that ended this listing.
  std::vector<int32_t> unread;
  for (const auto& [pid, entry] : entries_) {
    if (inTree(entry) && entry.detailsSkipped) {
      const auto parent = entries_.find(entry.figures.parentPid);
      if (parent != entries_.end() && parent->second.lastListing != listing) {
        unread.push_back(pid);
      }
    }
  }
  for (const int32_t pid : unread) {
    read(pid, 0);
  }
  bool left = false;
  for (auto& [pid, entry] : entries_) {
    if (inTree(entry) && entry.figures.parentPid != entry.keyedParentPid) {
      entry.keyed = false;
      left = true;
    }
  }
  // The members below one that left go with it, a generation a pass.
  while (left) {
    left = false;
    for (auto& [pid, entry] : entries_) {
      if (!inTree(entry)) {
        continue;
      }
      const auto parent = entries_.find(entry.figures.parentPid);
      if (parent != entries_.end() && !parent->second.keyed && parent->second.coalition == entry.coalition) {
        entry.keyed = false;
        left = true;
      }
    }
  }
}

bool ProcessCensus::joinsParentTree(int32_t pid, const Entry& entry, const Entry& parent, uint64_t listing) const {
  if (pid == readerPid_ || entry.figures.parentPid <= 1 || parent.lastListing != listing ||
      parent.figures.startTicks > entry.figures.startTicks) {
    return false;
  }
  // An owner that cannot be read (a process ending) does not part them.
  const std::optional<uint32_t>& owner = entry.figures.uid;
  return !owner || !parent.figures.uid || *owner == *parent.figures.uid;
}

ProcessCensus::Weights ProcessCensus::energyWeights(const Entry& entry) {
  const Process& figures = entry.figures;
  const uint64_t own = Numeric::saturatingAdd(figures.userTicks, figures.systemTicks);
  const uint64_t cpu = Numeric::saturatingAdd(own, figures.reapedTicks);
  const uint64_t growth = cpu - std::min(cpu, entry.chargedCpu);
  const uint64_t charged = growth - std::min(growth, entry.pendingCpu);
  const uint64_t ranOwn = own - std::min(own, entry.sharedCpu);
  return Weights{ranOwn, charged};
}

void ProcessCensus::charge(uint64_t listing) {
  leaveEndedParents(listing);
  // Children that vanished leave their last totals with the process that
  // waited for them: their parent, or, when the parent vanished too (a
  // compiler driver and its compiler), the nearest ancestor still there,
  // whose counters then hold both. It must have been read in this listing
  // and in an earlier one.
  for (auto& [pid, child] : entries_) {
    if (child.lastListing == listing) {
      continue;
    }
    const Process& last = child.figures;
    const uint64_t cpu = Numeric::saturatingAdd(Numeric::saturatingAdd(last.userTicks, last.systemTicks), last.reapedTicks);
    const Entry* at = &child;
    for (size_t steps = 0; steps < entries_.size(); ++steps) {
      const auto parent = entries_.find(at->figures.parentPid);
      if (parent == entries_.end() || parent->second.figures.startTicks > at->figures.startTicks) {
        break;
      }
      Entry& up = parent->second;
      if (up.lastListing == listing) {
        if (up.firstListing != 0) {
          up.pendingCpu = Numeric::saturatingAdd(up.pendingCpu, cpu);
          up.pendingWritten = Numeric::saturatingAdd(up.pendingWritten, child.rawWritten.value_or(0));
        }
        break;
      }
      at = &up;
    }
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto current = it++;
    if (current->second.lastListing != listing) {
      forget(current);
    } else if (current->second.detailsSkipped && current->second.pendingWritten != 0) {
      readDetails(current->first, current->second, false);  // its io grew by what it waited for
    }
  }

  for (auto& [key, gathered] : coalitions_) {
    gathered.totals.footprintBytes = 0;
  }
  // The interval's energy, shared by the CPU time charged in it (see
  // shareEnergy()).
  const CpuEnergy::Interval interval = energy_.take();
  uint64_t chargedTicks = 0;
  if (interval.source != ProcessEnergySource::none) {
    for (const auto& [pid, entry] : entries_) {
      const Weights weights = energyWeights(entry);
      chargedTicks = Numeric::saturatingAdd(chargedTicks, std::max(weights.own, weights.charged));
    }
  }
  for (auto& [pid, entry] : entries_) {
    // Every change of shared memory this listing saw is counted by now.
    shareSharedMemory(pid, entry, listing);
    Process& figures = entry.figures;
    const Weights weights = energyWeights(entry);
    const uint64_t cpuCharged = weights.charged;
    // The process keeps the share of its own time; its coalition gets that
    // of all the time charged to it, its exited children's included.
    const uint64_t energyShared = energy_.share(interval, weights.own, chargedTicks);
    const uint64_t coalitionEnergy =
        weights.charged > weights.own ? energy_.share(interval, weights.charged, chargedTicks) : energyShared;
    figures.energyNj = Numeric::saturatingAdd(figures.energyNj, energyShared);
    entry.sharedCpu = Numeric::saturatingAdd(figures.userTicks, figures.systemTicks);
    const uint64_t cpu = Numeric::saturatingAdd(Numeric::saturatingAdd(figures.userTicks, figures.systemTicks), figures.reapedTicks);
    const uint64_t written = entry.rawWritten.value_or(entry.chargedWritten);
    const uint64_t writtenGrowth = written - std::min(written, entry.chargedWritten);
    const uint64_t writtenCharged = writtenGrowth - std::min(writtenGrowth, entry.pendingWritten);
    figures.ownWritten = Numeric::saturatingAdd(figures.ownWritten, writtenCharged);
    entry.chargedCpu = cpu;
    entry.chargedWritten = written;
    entry.pendingCpu = 0;
    entry.pendingWritten = 0;
    if (entry.firstListing == 0) {
      entry.firstListing = listing;
    }

    const uint64_t key = coalitionKey(pid, entry, listing, 0);
    if (key == 0) {
      continue;
    }
    Gathered& gathered = coalitions_[key];
    gathered.cpuTicks = Numeric::saturatingAdd(gathered.cpuTicks, cpuCharged);
    gathered.totals.writtenBytes = Numeric::saturatingAdd(gathered.totals.writtenBytes, writtenCharged);
    gathered.totals.energyNj = Numeric::saturatingAdd(gathered.totals.energyNj, coalitionEnergy);
    gathered.totals.footprintBytes = Numeric::saturatingAdd(gathered.totals.footprintBytes, figures.footprint);
    gathered.listing = listing;
  }
  std::erase_if(coalitions_, [&](const auto& entry) { return entry.second.listing != listing; });
}

std::optional<int32_t> ProcessCensus::newestPid() {
  if (loadavgFd_ < 0) {
    return std::nullopt;
  }
  char buffer[128];
  const ssize_t length = procfs::readFromStart(loadavgFd_, buffer, sizeof buffer);
  const auto newest =
      length > 0 ? procfs::word(std::string_view(buffer, static_cast<size_t>(length)), 4) : std::nullopt;
  const auto pid = newest ? procfs::parseUnsigned(*newest) : std::nullopt;
  if (!pid || *pid > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*pid);
}

void ProcessCensus::listWhole(uint64_t listing, std::vector<int32_t>& pids) {
  procfs::numericEntries(proc_.fd(), pids);
  for (const int32_t pid : pids) {
    // Pids an abandoned partial listing already read are not read twice.
    if (const auto found = entries_.find(pid); found == entries_.end() || found->second.lastListing != listing) {
      admit(pid, listing);
    }
  }
  wholeListing_ = listing;
  ++wholeListings_;
}

bool ProcessCensus::listSince(int32_t since, int32_t newest, uint64_t listing, std::vector<int32_t>& pids) {
  // Past the largest pid the kernel starts again from the smallest; then, or
  // after many new pids, the whole folder costs less than trying each.
  if (newest < since || static_cast<size_t>(newest - since) > lastListed_.size() / 2) {
    return false;
  }
  pids.clear();
  pids.reserve(lastListed_.size() + static_cast<size_t>(newest - since));
  for (const int32_t pid : lastListed_) {
    const Outcome outcome = admit(pid, listing);
    if (outcome == Outcome::unreadable) {
      return false;
    }
    if (outcome == Outcome::read) {
      pids.push_back(pid);
    }
  }
  for (int64_t pid = int64_t{since} + 1; pid <= newest; ++pid) {
    const auto found = entries_.find(static_cast<int32_t>(pid));
    if (found != entries_.end() && found->second.lastListing == listing) {
      continue;  // started just before the last listing, which listed it
    }
    const Outcome outcome = admit(static_cast<int32_t>(pid), listing);
    if (outcome == Outcome::unreadable) {
      return false;
    }
    if (outcome == Outcome::read) {
      pids.push_back(static_cast<int32_t>(pid));
    }
  }
  // In the folder's order: by pid.
  std::sort(pids.begin(), pids.end());
  return true;
}

std::vector<int32_t> ProcessCensus::list() {
  const std::lock_guard lock(mutex_);
  const uint64_t listing = ++listing_;
  // The shared memory of processes that ended since the last listing began
  // counts once more (see the class comment): it may have been freed only
  // after they were seen ending.
  sharedChurn_ += std::exchange(endedShared_, 0);
  // Taken before anything is read: a process started after it has a later pid.
  const std::optional<int32_t> newest = newestPid();
  std::vector<int32_t> pids;
  const bool sinceLast = newest && newestListedPid_ && listing - wholeListing_ < wholeListingPeriod &&
                         listSince(*newestListedPid_, *newest, listing, pids);
  if (!sinceLast) {
    listWhole(listing, pids);
  }
  newestListedPid_ = newest;
  charge(listing);
  lastListed_ = pids;
  listedAtNs_ = nowBootNs();
  listedOnce_ = true;
  return pids;
}

bool ProcessCensus::hasListed() {
  const std::lock_guard lock(mutex_);
  return listedOnce_;
}

std::vector<int32_t> ProcessCensus::recentList(uint64_t recentNs) {
  {
    const std::lock_guard lock(mutex_);
    if (listedOnce_ && nowBootNs() - listedAtNs_ < recentNs) {
      return lastListed_;
    }
  }
  return list();
}

std::optional<ProcessCensus::Process> ProcessCensus::process(int32_t pid) {
  if (pid < 1) {
    return std::nullopt;  // /proc has no folder for these
  }
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(pid);
  Entry* read = found != entries_.end() ? &found->second : nullptr;
  if (read == nullptr || read->handedOut || read->lastListing != listing_) {
    if (this->read(pid, 0, &read) != Outcome::read) {
      return std::nullopt;
    }
  }
  Entry& entry = *read;
  entry.handedOut = true;
  Process figures = entry.figures;
  // Bytes written since the last listing charged them, not yet split from
  // any children's.
  if (entry.rawWritten) {
    figures.ownWritten = Numeric::saturatingAdd(figures.ownWritten, *entry.rawWritten - std::min(*entry.rawWritten, entry.chargedWritten));
  }
  return figures;
}

std::optional<ProcessCensus::Process> ProcessCensus::listed(int32_t pid) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(pid);
  if (found == entries_.end() || found->second.lastListing != listing_) {
    return std::nullopt;
  }
  return found->second.figures;
}

bool ProcessCensus::command(int32_t pid, std::string& comm) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(pid);
  if (found == entries_.end()) {
    return false;
  }
  comm = found->second.comm;
  return true;
}

std::optional<uint64_t> ProcessCensus::coalitionOf(int32_t pid) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(pid);
  if (found == entries_.end() || found->second.lastListing != listing_ || found->second.coalition == 0) {
    return std::nullopt;
  }
  return found->second.coalition;
}

std::optional<ProcessCensus::Totals> ProcessCensus::totals(uint64_t coalitionID) {
  const std::lock_guard lock(mutex_);
  const auto found = coalitions_.find(coalitionID);
  if (found == coalitions_.end()) {
    return std::nullopt;
  }
  Totals totals = found->second.totals;
  totals.cpuNs = procfs::scaled(found->second.cpuTicks, nanosecondsPerSecond, ticksPerSecond_);
  if (coalitionID & treeBit) {
    const uint64_t rootStartTicks = (coalitionID >> pidBits) & startTicksMask;
    const uint64_t started = procfs::scaled(rootStartTicks, nanosecondsPerSecond, ticksPerSecond_);
    const uint64_t now = nowBootNs();
    totals.ageNs = now > started ? now - started : 0;
  }
  return totals;
}

}  // namespace platform
