/*
 * Implements Coalitions over cgroup v2 leaf folders and, when a ProcessCensus is present, over its
 * process trees. coalitionID asks the census first, listing once if it never has, and otherwise
 * resolves the pid's leaf cgroup through cgroupOf, which records the folder under its inode id in
 * folders_. resourceUsage later reads cpu.stat, io.stat and the memory files from that recorded
 * folder, or takes a tree's totals from the census. folders_ is shared between callers and guarded
 * by mutex_, which is not held across file reads. A cgroup id must first be handed out by
 * coalitionID before resourceUsage or folderOf can find its folder.
 */
#include "platform/linux/CgroupCoalitions.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

#include "base/Numeric.h"
#include "platform/CoalitionUsageWords.h"
#include "platform/linux/CgroupFolders.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcessCensus.h"

namespace platform {

namespace {

constexpr int32_t readFailed = 3;  // ESRCH: no such coalition
constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
namespace Words = CoalitionUsageWords;

// Takes the value after "key " in a stat file; none when the key is absent or its value does not
// parse.
std::optional<uint64_t> keyedNumber(const std::string& text, std::string_view key) {
  const auto value = procfs::keyedValue(text, key, ' ');
  return value ? procfs::parseUnsigned(*value) : std::nullopt;
}

// The sum of every "wbytes=" figure of io.stat.
uint64_t writtenBytes(std::string_view text) {
  uint64_t total = 0;
  constexpr std::string_view key = "wbytes=";
  size_t at = 0;
  // io.stat has one line per device, each with its own wbytes= field; all are summed with
  // saturation, so a huge total caps at the largest value instead of wrapping. The figure ends at
  // the first non-digit.
  while ((at = text.find(key, at)) != std::string_view::npos) {
    at += key.size();
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (const auto bytes = procfs::parseUnsigned(text.substr(at, end - at))) {
      total = Numeric::saturatingAdd(total, *bytes);
    }
  }
  return total;
}

// Writes a usage record into the caller's buffer.
int32_t fill(uint64_t* words, size_t bytes, uint64_t nonemptyNs, uint64_t cpuNs, uint64_t energyNj, uint64_t written,
             std::optional<uint64_t> footprint) {
  // Built in a zeroed local array so that every word not set here is 0. As many whole words as the
  // caller's buffer holds are then copied, so a 16-byte buffer gets words 0 and 1 only.
  uint64_t record[CgroupCoalitions::filledWords] = {};
  record[Words::nonempty] = nonemptyNs;
  record[Words::cpuTime] = cpuNs;
  record[Words::energy] = energyNj;
  record[Words::bytesWritten] = written;
  if (footprint) {
    record[Words::qosCount] = Words::qosBuckets;
    record[Words::qosFirst] = cpuNs;
    record[Words::footprint] = *footprint;
  }
  const size_t count = std::min(bytes / sizeof(uint64_t), CgroupCoalitions::filledWords);
  std::memcpy(words, record, count * sizeof(uint64_t));
  return 0;
}

}  // namespace

// With a census, the mount comes from it so both agree on one folder. procRoot_ is declared before
// mount_, so it is already initialised when findMount reads it.
CgroupCoalitions::CgroupCoalitions(std::string procRoot, std::string fsRoot, ProcessCensus* census)
    : procRoot_(std::move(procRoot)),
      mount_(census != nullptr ? census->cgroupMount() : cgroups::findMount(procRoot_, fsRoot)),
      census_(census) {}

// Resolves the pid's leaf afresh and stores its folder by inode, replacing any earlier folder
// under the same id, so resourceUsage reads where the id points now.
std::optional<uint64_t> CgroupCoalitions::cgroupOf(int32_t pid) {
  if (!mount_) {
    return std::nullopt;
  }
  auto leaf = cgroups::leafOf(procRoot_, *mount_, pid);
  if (!leaf) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  folders_.insert_or_assign(leaf->id, std::move(leaf->folder));
  return leaf->id;
}

std::optional<uint64_t> CgroupCoalitions::coalitionID(int32_t pid) {
  // Pids 0 and below name no process.
  if (pid < 1) {
    return std::nullopt;
  }
  if (census_ == nullptr) {
    return cgroupOf(pid);
  }
  if (!census_->hasListed()) {
    census_->list();  // a first question (the sampler's probe) before any sample
  }
  const std::optional<uint64_t> id = census_->coalitionOf(pid);
  // Tree ids and failures are returned as they are; a cgroup id already in folders_ is returned
  // without touching the file system.
  if (!id || (*id & ProcessCensus::treeBit)) {
    return id;
  }
  {
    std::lock_guard lock(mutex_);
    if (folders_.contains(*id)) {
      return id;
    }
  }
  // The census keys by the cgroup the process was first seen in; hand out
  // the one it is in now, with its folder.
  return cgroupOf(pid);
}

bool CgroupCoalitions::followsLeader(uint64_t coalitionID) { return (coalitionID & ProcessCensus::treeBit) != 0; }

bool CgroupCoalitions::hasResourceUsage() { return census_ != nullptr || mount_.has_value(); }

int32_t CgroupCoalitions::resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) {
  // A tree's age stands for its non-empty time, and an unknown age becomes the largest value.
  // Without a census, no tree id can be read.
  if (coalitionID & ProcessCensus::treeBit) {
    const auto totals = census_ != nullptr ? census_->totals(coalitionID) : std::nullopt;
    if (!totals) {
      return readFailed;  // no member left
    }
    return fill(words, bytes, totals->ageNs.value_or(largest), totals->cpuNs, totals->energyNj,
                totals->writtenBytes, totals->footprintBytes);
  }
  // The folder is copied out under the lock so the file reads below run without holding it.
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(coalitionID);
    if (found == folders_.end()) {
      return readFailed;
    }
    folder = found->second;
  }
  // Drops the id so later calls fail at the map lookup until coalitionID hands the id out again.
  const auto forget = [&] {
    std::lock_guard lock(mutex_);
    folders_.erase(coalitionID);
    return readFailed;
  };
  struct stat info{};
  // Inode numbers can be reused once a cgroup is removed, so the path must still be a directory
  // with the very inode the id was made from.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_ino != coalitionID) {
    return forget();  // removed, or its inode now names another folder
  }
  if (cgroups::hasChildFolder(folder)) {
    return readFailed;  // no longer a leaf: its totals would mix other apps
  }
  const auto cpu = procfs::readSmallFile(folder + "/cpu.stat");
  if (!cpu) {
    return readFailed;
  }
  // usage_usec is in microseconds, so 1500 becomes 1 500 000 ns; a missing key counts as 0.
  const uint64_t cpuNs = procfs::scaled(keyedNumber(*cpu, "usage_usec").value_or(0), 1000, 1);
  uint64_t written = 0;
  // The cgroup's energy is what the census shared to its processes.
  const auto totals = census_ != nullptr ? census_->totals(coalitionID) : std::nullopt;
  if (const auto io = procfs::readSmallFile(folder + "/io.stat")) {
    written = writtenBytes(*io);
  } else if (totals) {
    written = totals->writtenBytes;  // no io controller: what its processes wrote
  }
  std::optional<uint64_t> footprint;
  // Swap is added only when memory.stat was readable; otherwise the footprint stays absent.
  if (const auto memory = procfs::readSmallFile(folder + "/memory.stat")) {
    footprint =
        Numeric::saturatingAdd(keyedNumber(*memory, "anon").value_or(0), keyedNumber(*memory, "shmem").value_or(0));
    if (const auto swap = procfs::readSmallFile(folder + "/memory.swap.current")) {
      footprint = Numeric::saturatingAdd(*footprint, procfs::parseUnsigned(*swap).value_or(0));
    }
  }
  return fill(words, bytes, largest, cpuNs, totals ? totals->energyNj : 0, written, footprint);
}

// Returns a copy, so the caller holds nothing inside the map once the lock is released.
std::optional<std::string> CgroupCoalitions::folderOf(uint64_t coalitionID) {
  std::lock_guard lock(mutex_);
  const auto found = folders_.find(coalitionID);
  return found == folders_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// One instance for the life of the process, built on first use around the machine process table's
// census. C++ makes this function-local static initialisation thread-safe.
CgroupCoalitions& machineCgroupCoalitions() {
  static CgroupCoalitions coalitions("/proc", "/", &machineLinuxProcessTable().census());
  return coalitions;
}

Coalitions& machineCoalitions() { return machineCgroupCoalitions(); }

}  // namespace platform
