#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Coalitions.h"

namespace platform {

// Coalitions as cgroup v2 groups. A process's coalition is its cgroup when
// that is a leaf other than the root; its id is the cgroup folder's inode.
// The usage record is filled from cpu.stat, io.stat and memory.stat (and
// memory.swap.current when present): words 0 to 40, the CPU time both as
// the plain total and as the whole of the first of seven QoS buckets, so the
// footprint (word 40) is read. Energy, GPU time and task counts are 0; the
// time non-empty is unknown and given as the largest value. A cgroup that
// lacks one of the three files, has children, or is gone cannot be read.
//
// The cgroup v2 mount is found in <procRoot>/self/mountinfo; its mount point
// is taken under `fsRoot` (so tests can use a fixture tree).
class CgroupCoalitions final : public Coalitions {
 public:
  // Words of the usage record this reader writes.
  static constexpr size_t filledWords = 41;

  explicit CgroupCoalitions(std::string procRoot = "/proc", std::string fsRoot = "/");

  std::optional<uint64_t> coalitionID(int32_t pid) override;
  bool hasResourceUsage() override;
  int32_t resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) override;

  // The cgroup v2 mount folder (under fsRoot), or none.
  const std::optional<std::string>& mountFolder() const { return mount_; }

 private:
  std::string procRoot_;
  std::optional<std::string> mount_;
  std::mutex mutex_;
  // Folders of the cgroups handed out as coalitions, by id.
  std::unordered_map<uint64_t, std::string> folders_;
};

}  // namespace platform
