#include "core/sampling/CoalitionReader.h"

#include <algorithm>
#include <array>

#include "base/Numeric.h"
#include "core/sampling/MachTime.h"

namespace CoalitionUsageLayout {

namespace {
constexpr size_t tasksStartedWord = 0;
constexpr size_t tasksExitedWord = 1;
constexpr size_t nonemptyWord = 2;
constexpr size_t cpuTimeWord = 3;
constexpr size_t bytesWrittenWord = 7;
constexpr size_t gpuTimeWord = 8;
constexpr size_t energyWord = 11;
constexpr size_t qosCountWord = 23;
constexpr size_t qosFirstWord = 24;
constexpr size_t qosBuckets = 7;
constexpr size_t footprintWord = 40;
constexpr size_t gpuEnergyWord = 41;
constexpr int64_t minimumWords = 12;
}  // namespace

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
      n >= static_cast<int64_t>(qosFirstWord + qosBuckets) && words[qosCountWord] == qosBuckets;
  uint64_t raw = words[cpuTimeWord];
  if (breakdownUsable) {
    raw = 0;
    for (size_t bucket = 0; bucket < qosBuckets; ++bucket) {
      raw = Numeric::saturatingAdd(raw, words[qosFirstWord + bucket]);
    }
  }
  CoalitionCounters result;
  result.cpuTimeNs = MachTime::nanoseconds(raw, timebaseNumer, timebaseDenom);
  result.energyNj = words[energyWord];
  result.gpuTimeNs = words[gpuTimeWord];
  result.diskWrittenBytes = words[bytesWrittenWord];
  result.tasksStarted = words[tasksStartedWord];
  result.tasksExited = words[tasksExitedWord];
  result.nonemptyNs = words[nonemptyWord];
  if (breakdownUsable && n > static_cast<int64_t>(footprintWord)) {
    result.physFootprintBytes = words[footprintWord];
  }
  if (breakdownUsable && n > static_cast<int64_t>(gpuEnergyWord)) {
    result.gpuEnergyNj = words[gpuEnergyWord];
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
