#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingRule.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingsData.h"
#include "core/findings/FindingsReport.h"
#include "core/findings/ProcessDetailsScan.h"
#include "core/reader/SnapshotWorkers.h"

// The findings data of the last period loaded, kept so that the next
// findings report of an overlapping period (the Timeline's day, the Findings
// section's week, the Week section's two weeks) reads only what the kept data
// lack instead of loading every row again; with them the reports made of
// them, the engine's findings (which reports of other starts over the same
// samples share) and the process details read for their findings, so that
// the same question is answered again without any work. The entry belongs to one state of
// one database file (its identity, schema version and roll-up progress):
// samples are only appended in ts order and removed only by a roll-up, so
// within one state the samples of a period, once recorded, never change. The
// caller also checks that the apps and devices are still the same before it
// uses the entry. Nothing is ever written to the database.
//
// Safe to share between readers on several threads; a store service can hold
// one across questions.
class FindingsDataCache {
 public:
  // What a report or the engine's findings depend on besides the rules: a
  // start, the newest sample of the period, the zone of its days and the
  // thresholds. A report starts at its since; the engine's findings, which
  // reports of other starts over the same samples share, at the period's
  // first sample.
  struct ReportKey {
    int64_t start = 0;
    int64_t through = 0;
    TimeZone timeZone;
    FindingsConfiguration configuration;
    std::set<FindingRule> rules;

    friend bool operator==(const ReportKey&, const ReportKey&) = default;
  };
  using KnownDetails =
      std::unordered_map<ProcessDetailsScan::Request, ProcessDetailsScan::Answer, ProcessDetailsScan::RequestHash>;

  // The newest reports, evaluations and the details kept at most.
  static constexpr size_t keptReportsLimit = 8;
  static constexpr size_t keptEvaluationsLimit = 4;
  static constexpr size_t knownDetailsLimit = 4096;

  // The data of the samples with from < ts <= through, read in `state`, with
  // reports and details of the same data. The samples at or before
  // `kernelFiguresThrough` may be in the reduced form (FindingsData::load);
  // the evaluations kept were made of these data as they are.
  struct Entry {
    SnapshotWorkers::State state;
    int64_t from = 0;
    int64_t through = 0;
    int64_t kernelFiguresThrough = 0;
    std::shared_ptr<FindingsData> data;
    // Oldest first.
    std::vector<std::pair<ReportKey, FindingsReport>> reports;
    // All the engine's findings of a period's samples, before a report's
    // start cuts them and without process details; oldest first.
    std::vector<std::pair<ReportKey, std::vector<Finding>>> evaluations;
    KnownDetails details;
  };

  FindingsDataCache() = default;
  FindingsDataCache(const FindingsDataCache&) = delete;
  FindingsDataCache& operator=(const FindingsDataCache&) = delete;

  // Removes the kept entry and hands it over when it belongs to `state`; an
  // entry of another state is dropped. Taking it lets the caller extend the
  // data in place while nobody else holds them. An entry of the same file
  // whose minutes were only rolled up since, through a time before its
  // newest sample, is handed over as `state`'s: a roll-up removes the
  // minutes at or before its progress and changes no later one, so the kept
  // samples after it are what a load in `state` reads. Its samples at or
  // before that time go, with the reports, evaluations and details kept.
  // Without this a collector's hourly roll-up would have every view read
  // all its findings data again.
  std::optional<Entry> take(const SnapshotWorkers::State& state);
  // Keeps `entry` in place of any other.
  void store(Entry entry);
  // Held by one report at a time while it takes, uses and stores the entry.
  std::unique_lock<std::mutex> exclusiveUse() { return std::unique_lock(use_); }

  // Whether an entry is kept.
  bool holdsData() const;
  void clear();

 private:
  // Makes a rolled-on entry `state`'s, as take() describes.
  static void rollOn(Entry& entry, const SnapshotWorkers::State& state);

  std::mutex use_;
  mutable std::mutex mutex_;
  std::optional<Entry> entry_;
};
