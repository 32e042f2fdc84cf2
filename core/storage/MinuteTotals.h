#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/storage/ProcessSet.h"
#include "core/storage/SpanTotals.h"
#include "core/storage/StoredRows.h"

// The accumulation of the minute rows of one span, before it becomes a
// SpanTotals. All of a span's sample rows must be added before its process,
// group and blocker rows, because those look up which samples had app totals
// and which had the display off; each kind comes in ascending timestamp
// order. Rows are folded as they stream; no row is kept.
struct MinuteTotals {
  SampleAccumulator system;
  // Timestamps of samples with app totals, and of samples whose display was off.
  std::unordered_set<int64_t> withTotals;
  std::unordered_set<int64_t> displayOff;
  // All process rows, by group.
  std::unordered_map<std::optional<int64_t>, UsageTotal> byGroup;
  // Process rows of samples without app totals, by group.
  std::unordered_map<std::optional<int64_t>, UsageTotal> withoutTotalsByGroup;
  // CPU seconds of the process rows of samples with app totals, by group.
  std::unordered_map<std::optional<int64_t>, double> listedWithTotals;
  // `group_usage` rows of samples with app totals.
  std::unordered_map<int64_t, KernelTotal> kernelByGroup;
  std::unordered_map<NameKey, UsageTotal> byNameAndGroup;
  std::unordered_map<BlockerKey, BlockerTotal> blockers;
  double listedCpu = 0;
  double listedEnergy = 0;
  double withoutTotalsCpu = 0;
  double withoutTotalsEnergy = 0;
  // Whether byName and processesByGroup are kept (for usage reports).
  bool tracksReportDetail = false;
  std::unordered_map<int64_t, UsageTotal> byName;
  std::unordered_map<std::optional<int64_t>, ProcessSet> processesByGroup;
  // Groups owned by the system or by other users: their coalition CPU is
  // never "unlisted".
  std::unordered_set<int64_t> nonUserGroupIDs;

  MinuteTotals() = default;
  // Empty totals. `lastBatteryPercent` is the last reading known from before
  // the span, so that the drop to the span's first reading counts.
  MinuteTotals(bool tracksReportDetail, std::optional<double> lastBatteryPercent,
               std::unordered_set<int64_t> nonUserGroupIDs);

  void add(const SampleRow& sample);
  void add(const ProcessUsageRow& process);
  // Only rows of samples with app totals count.
  void add(const GroupUsageRow& group);
  void add(const BlockerRow& blocker);

  SpanTotals spanTotals() const;

  // Adds the totals of a later stretch of rows, accumulated on their own:
  // the result equals feeding both stretches' rows into one accumulation,
  // up to the rounding of sums added in another order, except for the
  // battery drop from this stretch's last reading to the later one's first,
  // which only the caller can judge (it depends on whether that first
  // reading was taken on battery). The later stretch's timestamps must all
  // come after this one's. `tracksReportDetail` and `nonUserGroupIDs` stay
  // this accumulation's own.
  void merge(const MinuteTotals& later);
};
