#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Coalitions.h"

namespace platform {

class ProcessCensus;

// Coalitions as cgroup v2 leaf cgroups and, for processes in no leaf
// cgroup, process trees (see ProcessCensus). A cgroup's id is its folder's
// inode; a tree's id carries ProcessCensus::treeBit.
//
// The usage record has words 0 to 40. A cgroup's CPU time comes from
// cpu.stat (always there in cgroup v2; without it the cgroup cannot be
// read); bytes written from io.stat where the io controller is enabled,
// else from the census's totals of its member processes; its footprint
// (anon + shmem of memory.stat, + memory.swap.current) only where the
// memory controller is enabled. The CPU time goes into word 3 and, with a
// footprint, also as the whole of the first of seven QoS buckets so that
// the footprint (word 40) is read; without one the QoS count stays 0 and
// the footprint absent. A tree's CPU time, bytes written and footprint are
// the census's totals. Energy, GPU time and task counts are 0. The time
// non-empty is a tree's age, and unknown (the largest value) for a cgroup.
// A cgroup that has children, or is gone, cannot be read; nor a tree
// without members.
//
// The cgroup v2 mount is found in <procRoot>/self/mountinfo; its mount point
// is taken under `fsRoot` (so tests can use a fixture tree). Without a
// census only leaf cgroups are coalitions.
class CgroupCoalitions final : public Coalitions {
 public:
  // Words of the usage record this reader writes.
  static constexpr size_t filledWords = 41;

  CgroupCoalitions(std::string procRoot = "/proc", std::string fsRoot = "/", ProcessCensus* census = nullptr);

  std::optional<uint64_t> coalitionID(int32_t pid) override;
  // A process tree's id; a cgroup is what the desktop or a service manager
  // made it, whoever leads it.
  bool followsLeader(uint64_t coalitionID) override;
  bool hasResourceUsage() override;
  int32_t resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) override;

  // The cgroup v2 mount folder (under fsRoot), or none.
  const std::optional<std::string>& mountFolder() const { return mount_; }
  // The folder of a cgroup handed out as a coalition; none for a tree, or
  // an id not handed out (or forgotten since).
  std::optional<std::string> folderOf(uint64_t coalitionID);

 private:
  std::optional<uint64_t> cgroupOf(int32_t pid);

  std::string procRoot_;
  std::optional<std::string> mount_;
  ProcessCensus* census_ = nullptr;
  std::mutex mutex_;
  // Folders of the cgroups handed out as coalitions, by id.
  std::unordered_map<uint64_t, std::string> folders_;
};

// This machine's coalitions as this reader (the instance machineCoalitions
// hands out).
CgroupCoalitions& machineCgroupCoalitions();

}  // namespace platform
