#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// Resource coalitions: kernel groups of processes with running totals.
// Nothing here throws. Implementations are safe to call from several threads.
class Coalitions {
 public:
  Coalitions() = default;
  Coalitions(const Coalitions&) = delete;
  Coalitions& operator=(const Coalitions&) = delete;
  virtual ~Coalitions() = default;

  // The first word of a pid's coalition information record (its resource
  // coalition id, possibly 0), or none when the full record was not returned.
  virtual std::optional<uint64_t> coalitionID(int32_t pid) = 0;

  // Whether a coalition holds its processes only by descent (a process
  // tree), so that it is the app its leader runs now rather than the one it
  // was first seen running. False for any other kind of coalition.
  virtual bool followsLeader(uint64_t coalitionID) {
    (void)coalitionID;
    return false;
  }

  // Whether the per-coalition usage call exists on this system.
  virtual bool hasResourceUsage() = 0;
  // The per-coalition usage call: writes the leading words of the usage
  // record that this system knows into `words` (a buffer of `bytes` bytes,
  // 64-bit words in the machine's byte order) and leaves the others as they
  // were. Returns 0 on success, non-zero when the coalition cannot be read.
  virtual int32_t resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) = 0;
};

// This machine's coalitions (one shared instance).
Coalitions& machineCoalitions();

}  // namespace platform
