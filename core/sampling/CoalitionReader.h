#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/sampling/CoalitionCounters.h"
#include "platform/Coalitions.h"

// The kernel's per-coalition usage record: which words hold what, and how a
// filled record becomes counters.
namespace CoalitionUsageLayout {

// Every buffer handed to the kernel holds this many 64-bit words (512 bytes).
inline constexpr size_t wordCapacity = 64;

// The patterns that the probe fills its two buffers with; the second is the
// bitwise complement of the first, so a word the kernel happens to write
// with one pattern's value is still told apart by the other call.
inline constexpr uint64_t firstProbePattern = 0xA5A55A5AC3C33C3CULL;
inline constexpr uint64_t secondProbePattern = 0x5A5AA5A53C3CC3C3ULL;

// The number of leading words the kernel wrote: the first index at which
// both buffers still hold their patterns, or wordCapacity when there is none.
int64_t filledWords(std::span<const uint64_t> first, uint64_t firstPattern, std::span<const uint64_t> second,
                    uint64_t secondPattern);

// The counters of a record of which `filled` leading words were written, or
// none when fewer than 12 are usable.
std::optional<CoalitionCounters> counters(std::span<const uint64_t> words, int64_t filled, uint64_t timebaseNumer,
                                          uint64_t timebaseDenom);

}  // namespace CoalitionUsageLayout

// Reads coalitions' counters through the platform's per-coalition usage
// call, after measuring once how much of the record this kernel fills.
// Immutable after creation; it takes no lock (its caller holds one).
class CoalitionReader {
 public:
  // A reader, or none when the call is missing, the probe read of
  // `probeCoalitionID` fails, or the kernel fills fewer than 12 words.
  static std::unique_ptr<CoalitionReader> make(uint64_t probeCoalitionID, uint64_t timebaseNumer,
                                               uint64_t timebaseDenom, platform::Coalitions& coalitions);

  CoalitionReader(const CoalitionReader&) = delete;
  CoalitionReader& operator=(const CoalitionReader&) = delete;

  // The counters of one coalition, or none when it cannot be read.
  std::optional<CoalitionCounters> read(uint64_t coalitionID) const;

  int64_t filled() const { return filled_; }
  uint64_t timebaseNumer() const { return timebaseNumer_; }
  uint64_t timebaseDenom() const { return timebaseDenom_; }

 private:
  CoalitionReader(platform::Coalitions& coalitions, int64_t filled, uint64_t numer, uint64_t denom)
      : coalitions_(coalitions), filled_(filled), timebaseNumer_(numer), timebaseDenom_(denom) {}

  platform::Coalitions& coalitions_;
  int64_t filled_;
  uint64_t timebaseNumer_;
  uint64_t timebaseDenom_;
};
