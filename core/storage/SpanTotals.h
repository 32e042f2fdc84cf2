#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/storage/SampleAccumulator.h"
#include "core/storage/StoredRows.h"

// The totals of stored rows over a span of time: what one set of tier rows
// stores, and what a report over any period merges from daily spans, hourly
// spans and the remaining minute rows. Plain values; sums are doubles and
// counters signed 64-bit integers that saturate.

// One process name within one app group (none for a process without a group).
struct NameKey {
  int64_t nameID = 0;
  std::optional<int64_t> groupID;

  friend bool operator==(const NameKey&, const NameKey&) = default;
};

// One app group's sleep blocker of one kind ("system" or "display").
struct BlockerKey {
  int64_t groupID = 0;
  std::string kind;

  friend bool operator==(const BlockerKey&, const BlockerKey&) = default;
};

// One process instance, for counting the distinct processes of a group.
struct ProcessKey {
  int32_t pid = 0;
  int64_t nameID = 0;

  friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

template <>
struct std::hash<NameKey> {
  size_t operator()(const NameKey& key) const noexcept;
};
template <>
struct std::hash<BlockerKey> {
  size_t operator()(const BlockerKey& key) const noexcept;
};
template <>
struct std::hash<ProcessKey> {
  size_t operator()(const ProcessKey& key) const noexcept;
};

// The process rows of one name, or of one app group. The footprint of a name
// or group is the sum over its processes at one timestamp; the largest such
// sum is kept. Rows must arrive in timestamp order.
struct UsageTotal {
  double cpuSeconds = 0;
  double energyJoules = 0;
  double diskWrittenBytes = 0;
  // The largest finished per-timestamp footprint sum.
  double maxFootprintBytes = 0;
  // Distinct timestamps with at least one row.
  int64_t sampleCount = 0;
  // The timestamp whose footprint is being summed, and its sum so far.
  std::optional<int64_t> currentTimestamp;
  double currentFootprintBytes = 0;

  void add(const ProcessUsageRow& row);
  // The largest footprint sum, counting the timestamp still being summed.
  double footprintMaximum() const;
  // Adds another total of the same name: sums added, the footprint maximum
  // the larger (the other's unfinished sum counted).
  void merge(const UsageTotal& other);

  friend bool operator==(const UsageTotal&, const UsageTotal&) = default;
};

// An app group's coalition-counter totals from `group_usage` rows.
struct KernelTotal {
  double cpuSeconds = 0;
  double energyJoules = 0;
  // Sums of the present values; none while no row had one.
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  double diskWrittenBytes = 0;
  double tasksStarted = 0;
  int64_t sampleCount = 0;
  std::optional<double> maxFootprintBytes;
  int64_t samplesWithFootprint = 0;
  double footprintByteSum = 0;

  void add(const GroupUsageRow& row);
  // Adds the totals of other rows of the same group: sums added, the
  // footprint maximum the larger.
  void merge(const KernelTotal& other);

  friend bool operator==(const KernelTotal&, const KernelTotal&) = default;
};

// One app group's totals in a span: its coalition totals in samples with app
// totals, its listed processes in the others.
struct AppTotal {
  double cpuSeconds = 0;
  double energyJoules = 0;
  double diskWrittenBytes = 0;
  // Samples in which the group appeared, and those of them with app totals.
  int64_t sampleCount = 0;
  int64_t samplesWithTotals = 0;
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  double tasksStarted = 0;
  // Coalition CPU not accounted for by the group's listed processes.
  double unlistedCpuSeconds = 0;
  double maxFootprintBytes = 0;
  int64_t samplesWithAppFootprint = 0;
  double footprintByteSum = 0;
  int64_t footprintSamples = 0;

  void merge(const AppTotal& other);

  friend bool operator==(const AppTotal&, const AppTotal&) = default;
};

// One app group's sleep blocker of one kind.
struct BlockerTotal {
  double heldSeconds = 0;
  // The part held while the display was off.
  double heldDisplayOffSeconds = 0;
  // The largest age of the oldest assertion.
  double longestHeldSeconds = 0;
  int64_t maxAssertions = 0;
  int64_t sampleCount = 0;
  // The largest row timestamp.
  int64_t lastSeenAt = 0;

  void add(const BlockerRow& row, bool displayOff);
  // Sums added, maxima the larger.
  void merge(const BlockerTotal& other);

  friend bool operator==(const BlockerTotal&, const BlockerTotal&) = default;
};

// The totals of one span: the form that is stored as tier rows and merged.
struct SpanTotals {
  SampleAccumulator system;
  // CPU and energy of everything: for samples with app totals the listed
  // groups' coalition totals plus the quiet and quiet-system groups, for the
  // others the listed and the quiet processes.
  double cpuSeconds = 0;
  double energyJoules = 0;
  // None when no part had any.
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  double listedCpuSeconds = 0;
  double listedEnergyJoules = 0;
  // By group id; none for processes without a group.
  std::unordered_map<std::optional<int64_t>, AppTotal> apps;
  std::unordered_map<NameKey, UsageTotal> names;
  std::unordered_map<BlockerKey, BlockerTotal> blockers;

  // Adds another span's totals. A name's footprint also counts the other's
  // unfinished per-timestamp sum.
  void merge(const SpanTotals& other);

  friend bool operator==(const SpanTotals&, const SpanTotals&) = default;
};
