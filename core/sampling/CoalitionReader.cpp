/*
 * Probes a coalition once with two pattern-filled buffers to learn how many leading words of the
 * kernel's usage record are written. Each later read then becomes counters using only those words.
 * make runs the probe and keeps the count and the timebase in the reader; read fills a zeroed
 * buffer and hands it to counters.
 */
#include "core/sampling/CoalitionReader.h"

#include <algorithm>
#include <array>

#include "base/Numeric.h"
#include "core/sampling/MachTime.h"
#include "platform/CoalitionUsageWords.h"

namespace CoalitionUsageLayout {

namespace {
namespace Words = platform::CoalitionUsageWords;
constexpr int64_t minimumWords = 12;
}  // namespace

// A word counts as unwritten only when both buffers kept their patterns; if the kernel writes 20
// words, index 20 is the first such and the result is 20.
int64_t filledWords(std::span<const uint64_t> first, uint64_t firstPattern, std::span<const uint64_t> second,
                    uint64_t secondPattern) {
  const size_t count = std::min(first.size(), second.size());
  for (size_t i = 0; i < count; ++i) {
    if (first[i] == firstPattern && second[i] == secondPattern) {
      return static_cast<int64_t>(i);
    }
  }
  return static_cast<int64_t>(wordCapacity);
}

std::optional<CoalitionCounters> counters(std::span<const uint64_t> words, int64_t filled, uint64_t timebaseNumer,
                                          uint64_t timebaseDenom) {
  const int64_t n = std::min(static_cast<int64_t>(words.size()), filled);
  if (n < minimumWords) {
    return std::nullopt;
  }
  const bool breakdownUsable =
      n >= static_cast<int64_t>(Words::qosFirst + Words::qosBuckets) && words[Words::qosCount] == Words::qosBuckets;
  uint64_t raw = words[Words::cpuTime];
  if (breakdownUsable) {
    raw = 0;
    for (size_t bucket = 0; bucket < Words::qosBuckets; ++bucket) {
      raw = Numeric::saturatingAdd(raw, words[Words::qosFirst + bucket]);
    }
  }
  CoalitionCounters result;
  // CPU time arrives in timebase ticks and is converted to nanoseconds with the stored numerator
  // and denominator.
  result.cpuTimeNs = MachTime::nanoseconds(raw, timebaseNumer, timebaseDenom);
  result.energyNj = words[Words::energy];
  result.gpuTimeNs = words[Words::gpuTime];
  result.diskWrittenBytes = words[Words::bytesWritten];
  result.tasksStarted = words[Words::tasksStarted];
  result.tasksExited = words[Words::tasksExited];
  result.nonemptyNs = words[Words::nonempty];
  // Footprint and GPU energy are set only when the breakdown is usable and their word lies within
  // the filled part.
  if (breakdownUsable && n > static_cast<int64_t>(Words::footprint)) {
    result.physFootprintBytes = words[Words::footprint];
  }
  if (breakdownUsable && n > static_cast<int64_t>(Words::gpuEnergy)) {
    result.gpuEnergyNj = words[Words::gpuEnergy];
  }
  return result;
}

}  // namespace CoalitionUsageLayout

std::unique_ptr<CoalitionReader> CoalitionReader::make(uint64_t probeCoalitionID, uint64_t timebaseNumer,
                                                       uint64_t timebaseDenom, platform::Coalitions& coalitions) {
  using namespace CoalitionUsageLayout;
  if (!coalitions.hasResourceUsage()) {
    return nullptr;
  }
  std::array<uint64_t, wordCapacity> first;
  first.fill(firstProbePattern);
  // A nonzero return from the usage call counts as failure.
  if (coalitions.resourceUsage(probeCoalitionID, first.data(), sizeof first) != 0) {
    return nullptr;
  }
  std::array<uint64_t, wordCapacity> second;
  second.fill(secondProbePattern);
  if (coalitions.resourceUsage(probeCoalitionID, second.data(), sizeof second) != 0) {
    return nullptr;
  }
  const int64_t filled = filledWords(first, firstProbePattern, second, secondProbePattern);
  if (filled < minimumWords) {
    return nullptr;
  }
  return std::unique_ptr<CoalitionReader>(new CoalitionReader(coalitions, filled, timebaseNumer, timebaseDenom));
}

std::optional<CoalitionCounters> CoalitionReader::read(uint64_t coalitionID) const {
  std::array<uint64_t, CoalitionUsageLayout::wordCapacity> words{};
  if (coalitions_.resourceUsage(coalitionID, words.data(), sizeof words) != 0) {
    return std::nullopt;
  }
  return CoalitionUsageLayout::counters(words, filled_, timebaseNumer_, timebaseDenom_);
}
