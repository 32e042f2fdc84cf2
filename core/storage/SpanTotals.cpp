/*
 * Folds stored rows into per-span totals and merges the totals of different spans. Each total type
 * has an `add` that takes one row and a `merge` that takes another total of the same key. Sums are
 * added, counters are incremented with saturation, maxima keep the larger value, and optional GPU
 * values go through `sumOfPresent`. `UsageTotal` sums footprints per timestamp, so its rows must
 * arrive in timestamp order. `SpanTotals::merge` combines the system accumulator, the scalar sums
 * and every keyed map entry.
 */
#include "core/storage/SpanTotals.h"

#include <algorithm>

#include "base/Numeric.h"

namespace {

// Mixes `value` into `seed` together with shifted copies of `seed`, so the result depends on the
// order in which the key's fields are combined.
size_t combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// Counters stop at the int64 maximum instead of wrapping to negative.
int64_t plusOne(int64_t count) { return Numeric::saturatingAdd(count, int64_t{1}); }

}  // namespace

size_t std::hash<NameKey>::operator()(const NameKey& key) const noexcept {
  return combine(std::hash<int64_t>{}(key.nameID), std::hash<std::optional<int64_t>>{}(key.groupID));
}

size_t std::hash<BlockerKey>::operator()(const BlockerKey& key) const noexcept {
  return combine(std::hash<int64_t>{}(key.groupID), std::hash<std::string>{}(key.kind));
}

size_t std::hash<ProcessKey>::operator()(const ProcessKey& key) const noexcept {
  return combine(std::hash<int32_t>{}(key.pid), std::hash<int64_t>{}(key.nameID));
}

void UsageTotal::add(const ProcessUsageRow& row) {
  // A new timestamp closes the previous per-timestamp sum. For example, rows (t=5, 100), (t=5,
  // 50), (t=6, 30) leave max at 150, current at 30 and sampleCount at 2. The first row always
  // enters this branch because currentTimestamp starts empty.
  if (currentTimestamp != row.timestamp) {
    maxFootprintBytes = std::max(maxFootprintBytes, currentFootprintBytes);
    currentTimestamp = row.timestamp;
    sampleCount = plusOne(sampleCount);
    currentFootprintBytes = 0;
  }
  currentFootprintBytes += row.footprintBytes;
  cpuSeconds += row.cpuSeconds;
  energyJoules += row.energyJoules;
  diskWrittenBytes += row.diskWrittenBytes;
}

// The open per-timestamp sum is counted here because it is only folded into maxFootprintBytes when
// a later timestamp arrives. In the example above, max(150, 30) = 150.
double UsageTotal::footprintMaximum() const { return std::max(maxFootprintBytes, currentFootprintBytes); }

// Leaves this total's open timestamp and current sum untouched. The other total's open sum is
// counted only through its footprintMaximum.
void UsageTotal::merge(const UsageTotal& other) {
  cpuSeconds += other.cpuSeconds;
  energyJoules += other.energyJoules;
  diskWrittenBytes += other.diskWrittenBytes;
  sampleCount = Numeric::saturatingAdd(sampleCount, other.sampleCount);
  maxFootprintBytes = std::max(maxFootprintBytes, other.footprintMaximum());
}

void KernelTotal::add(const GroupUsageRow& row) {
  cpuSeconds += row.cpuSeconds;
  energyJoules += row.energyJoules;
  diskWrittenBytes += row.diskWrittenBytes;
  tasksStarted += row.tasksStarted;
  gpuSeconds = sumOfPresent(gpuSeconds, row.gpuSeconds);
  gpuEnergyJoules = sumOfPresent(gpuEnergyJoules, row.gpuEnergyJoules);
  sampleCount = plusOne(sampleCount);
  // Rows without a footprint still count in sampleCount but not in samplesWithFootprint. The first
  // present footprint becomes the maximum as it is.
  if (row.footprintBytes) {
    maxFootprintBytes = maxFootprintBytes ? std::max(*maxFootprintBytes, *row.footprintBytes) : *row.footprintBytes;
    samplesWithFootprint = plusOne(samplesWithFootprint);
    footprintByteSum += *row.footprintBytes;
  }
}

void KernelTotal::merge(const KernelTotal& other) {
  cpuSeconds += other.cpuSeconds;
  energyJoules += other.energyJoules;
  diskWrittenBytes += other.diskWrittenBytes;
  tasksStarted += other.tasksStarted;
  gpuSeconds = sumOfPresent(gpuSeconds, other.gpuSeconds);
  gpuEnergyJoules = sumOfPresent(gpuEnergyJoules, other.gpuEnergyJoules);
  sampleCount = Numeric::saturatingAdd(sampleCount, other.sampleCount);
  // An absent maximum in `other` leaves this one unchanged. A present one is copied when this
  // total has none yet.
  if (other.maxFootprintBytes) {
    maxFootprintBytes =
        maxFootprintBytes ? std::max(*maxFootprintBytes, *other.maxFootprintBytes) : *other.maxFootprintBytes;
  }
  samplesWithFootprint = Numeric::saturatingAdd(samplesWithFootprint, other.samplesWithFootprint);
  footprintByteSum += other.footprintByteSum;
}

void AppTotal::merge(const AppTotal& other) {
  cpuSeconds += other.cpuSeconds;
  energyJoules += other.energyJoules;
  diskWrittenBytes += other.diskWrittenBytes;
  sampleCount = Numeric::saturatingAdd(sampleCount, other.sampleCount);
  samplesWithTotals = Numeric::saturatingAdd(samplesWithTotals, other.samplesWithTotals);
  tasksStarted += other.tasksStarted;
  unlistedCpuSeconds += other.unlistedCpuSeconds;
  samplesWithAppFootprint = Numeric::saturatingAdd(samplesWithAppFootprint, other.samplesWithAppFootprint);
  footprintByteSum += other.footprintByteSum;
  footprintSamples = Numeric::saturatingAdd(footprintSamples, other.footprintSamples);
  gpuSeconds = sumOfPresent(gpuSeconds, other.gpuSeconds);
  gpuEnergyJoules = sumOfPresent(gpuEnergyJoules, other.gpuEnergyJoules);
  // Plain max, because both maxima default to 0 rather than being optional.
  maxFootprintBytes = std::max(maxFootprintBytes, other.maxFootprintBytes);
}

void BlockerTotal::add(const BlockerRow& row, bool displayOff) {
  heldSeconds += row.heldSeconds;
  if (displayOff) {
    heldDisplayOffSeconds += row.heldSeconds;
  }
  // Keeps the single largest oldest-assertion age seen, not a sum.
  longestHeldSeconds = std::max(longestHeldSeconds, row.oldestAgeSeconds);
  maxAssertions = std::max(maxAssertions, row.assertions);
  sampleCount = plusOne(sampleCount);
  lastSeenAt = std::max(lastSeenAt, row.timestamp);
}

void BlockerTotal::merge(const BlockerTotal& other) {
  heldSeconds += other.heldSeconds;
  heldDisplayOffSeconds += other.heldDisplayOffSeconds;
  sampleCount = Numeric::saturatingAdd(sampleCount, other.sampleCount);
  longestHeldSeconds = std::max(longestHeldSeconds, other.longestHeldSeconds);
  maxAssertions = std::max(maxAssertions, other.maxAssertions);
  lastSeenAt = std::max(lastSeenAt, other.lastSeenAt);
}

void SpanTotals::merge(const SpanTotals& other) {
  system.merge(other.system);
  cpuSeconds += other.cpuSeconds;
  energyJoules += other.energyJoules;
  listedCpuSeconds += other.listedCpuSeconds;
  listedEnergyJoules += other.listedEnergyJoules;
  gpuSeconds = sumOfPresent(gpuSeconds, other.gpuSeconds);
  gpuEnergyJoules = sumOfPresent(gpuEnergyJoules, other.gpuEnergyJoules);
  // `operator[]` default-constructs entries for keys present only in `other`, so those entries
  // become copies of the other's totals after the merge. For names, that copy holds no open
  // timestamp, and the other's open sum is already folded into its maximum.
  for (const auto& [key, app] : other.apps) {
    apps[key].merge(app);
  }
  for (const auto& [key, usage] : other.names) {
    names[key].merge(usage);
  }
  for (const auto& [key, blocker] : other.blockers) {
    blockers[key].merge(blocker);
  }
}
