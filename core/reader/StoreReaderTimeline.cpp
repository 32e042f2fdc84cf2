#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Numeric.h"
#include "core/reader/ReaderArguments.h"
#include "core/reader/ReportMath.h"
#include "core/reader/ReportApps.h"
#include "core/reader/ReportTiers.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/reader/StoreReader.h"
#include "core/recording/TimelineBuckets.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/SaturatingUInt64.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

namespace {

// Periods of minute rows from which timelines read over several connections.
constexpr int64_t parallelTimelineFromSeconds = 6 * 3600;

using ReportMath::EnergyAndCpu;

// The process name id or app-list index with the most CPU energy (at equal
// energy the most CPU time), and what it used.
template <typename Key>
using TopEnergy = std::optional<std::pair<Key, EnergyAndCpu>>;

// What one bucket received.
struct BucketTotals {
  int64_t end = 0;
  SampleAccumulator system;
  // The coarsest roll-up tier placed in the bucket.
  std::optional<StoreTier> tier;
  // CPU energy and CPU time of the rolled-up rows by process name id and by
  // app-list index.
  std::unordered_map<int64_t, EnergyAndCpu> nameEnergy;
  std::unordered_map<size_t, EnergyAndCpu> appEnergy;
  // Once the bucket's minute rows are read: its top process and app over
  // all of its rows (the rolled-up sums above included), decided while its
  // sums were at hand, so no bucket keeps a sum per name.
  bool topsDecided = false;
  TopEnergy<int64_t> topName;
  TopEnergy<size_t> topApp;
};

// The buckets of one timeline by key (start, raised to since), with the last
// one found kept so that consecutive rows of a bucket cost no map search.
class BucketMap {
 public:
  BucketMap(TimelineBuckets grid, int64_t since) : grid_(std::move(grid)), since_(since) {}
  BucketMap(const BucketMap&) = delete;
  BucketMap& operator=(const BucketMap&) = delete;

  // The bucket holding the interval that ends at t; `created` tells whether
  // it was new.
  BucketTotals& forSampleAt(int64_t t, bool& created) {
    const TimelineBuckets::Bucket bucket = grid_.bucketForSampleAt(t);
    const int64_t key = std::max(bucket.start, since_);
    created = false;
    if (last_ != buckets_.end() && last_->first == key) {
      return last_->second;
    }
    auto [found, added] = buckets_.try_emplace(key);
    if (added) {
      found->second.end = bucket.end;
      created = true;
    }
    last_ = found;
    return found->second;
  }

  BucketTotals& forSampleAt(int64_t t) {
    bool created = false;
    return forSampleAt(t, created);
  }

  const std::map<int64_t, BucketTotals>& buckets() const { return buckets_; }

  // The key of the bucket holding the interval that ends at t.
  int64_t keyForSampleAt(int64_t t) { return std::max(grid_.bucketForSampleAt(t).start, since_); }

  // The bucket with this key, when it has one.
  const BucketTotals* find(int64_t key) const {
    const auto found = buckets_.find(key);
    return found == buckets_.end() ? nullptr : &found->second;
  }

  // Takes the tops that another map of the same grid decided from the minute
  // rows of its buckets (none of which has minute rows here).
  void addTops(const BucketMap& other) {
    for (const auto& [key, totals] : other.buckets_) {
      const auto [found, added] = buckets_.try_emplace(key);
      if (added) {
        found->second.end = totals.end;
      }
      if (totals.topsDecided) {
        found->second.topsDecided = true;
        found->second.topName = totals.topName;
        found->second.topApp = totals.topApp;
      }
    }
  }

  // The end of the bucket holding the sample at t: the ts up to which a
  // range takes whole buckets.
  int64_t bucketEndAfter(int64_t t) { return grid_.bucketForSampleAt(t).end; }

 private:
  TimelineBuckets grid_;
  int64_t since_;
  std::map<int64_t, BucketTotals> buckets_;
  std::map<int64_t, BucketTotals>::iterator last_ = buckets_.end();
};

using ReportMath::ratio;

// The key with the most energy; at equal energy the one with the most CPU
// time, then the one whose name sorts first.
template <typename Key, typename NameOf>
void offerTop(TopEnergy<Key>& best, const Key& key, const EnergyAndCpu& used, const NameOf& nameOf) {
  if (!best || ReportMath::rankedBefore(used, nameOf(key), best->second, nameOf(best->first))) {
    best = std::pair<Key, EnergyAndCpu>(key, used);
  }
}

template <typename Key, typename NameOf>
TopEnergy<Key> top(const std::unordered_map<Key, EnergyAndCpu>& used, const NameOf& nameOf) {
  TopEnergy<Key> best;
  for (const auto& [key, sums] : used) {
    offerTop(best, key, sums, nameOf);
  }
  return best;
}

// A name id without a stored name reads as an empty name.
std::string_view storedName(const std::unordered_map<int64_t, std::string>& names, int64_t nameID) {
  const auto found = names.find(nameID);
  return found == names.end() ? std::string_view() : std::string_view(found->second);
}

TimelineBucket bucketOf(int64_t start, const BucketTotals& totals, const ReportApps& apps,
                        const std::unordered_map<int64_t, std::string>& names) {
  const SampleAccumulator& system = totals.system;
  TimelineBucket bucket;
  bucket.start = start;
  bucket.sampleCount = system.count;
  bucket.recordedSeconds = system.recordedSeconds;
  bucket.averageCpuPercent = ratio(system.cpuPercentSeconds, system.recordedSeconds).value_or(0);
  bucket.averageDischargeWattsOnBattery = ratio(system.dischargeWattSeconds, system.onBatterySeconds);
  // A reading carried in from an earlier bucket is no reading of this one.
  if (system.firstBatteryPercent) {
    bucket.batteryPercentAtEnd = system.lastBatteryPercent;
  }
  bucket.onBatteryFraction = ratio(system.onBatterySeconds, system.recordedSeconds).value_or(0);
  bucket.maxMemoryPressureLevel = system.maxMemoryPressureLevel.value_or(0);

  const auto nameOf = [&](int64_t nameID) { return storedName(names, nameID); };
  const auto appNameOf = [&](size_t index) { return apps.name(index); };
  const TopEnergy<int64_t> process = totals.topsDecided ? totals.topName : top(totals.nameEnergy, nameOf);
  const TopEnergy<size_t> app = totals.topsDecided ? totals.topApp : top(totals.appEnergy, appNameOf);
  if (process) {
    bucket.topProcessName = std::string(nameOf(process->first));
    bucket.topProcessEnergyJoules = process->second.energyJoules;
  }
  if (app) {
    bucket.topGroupName = std::string(apps.name(app->first));
    bucket.topGroupBundleID = apps.bundleID(app->first);
    bucket.topGroupEnergyJoules = app->second.energyJoules;
    bucket.topGroupOwner = apps.owner(app->first);
  }
  if (system.samplesWithPower >= 1) {
    bucket.asleepSeconds = system.asleepSeconds;
  }
  if (system.samplesWithDisplay >= 1) {
    bucket.displayOffSeconds = system.awakeDisplayOffSeconds;
  }
  bucket.tier = totals.tier;
  bucket.averageSystemWatts = ratio(system.systemEnergyJoules, system.systemPowerSeconds);
  bucket.averageGpuUtilizationPercent = ratio(system.gpuUtilizationPercentSeconds, system.gpuUtilizationSeconds);
  if (const auto memory = ratio(system.memUsedByteSeconds, system.memUsedSeconds)) {
    bucket.averageMemoryUsedBytes = saturatingUInt64(*memory);
  }
  bucket.end = totals.end;
  return bucket;
}


// The energy and CPU sums of the bucket whose rows are being read. Minute
// rows come in ts order and a bucket's rows arrive together, so one dense
// array serves every bucket in turn: it starts from the bucket's rolled-up
// sums, takes the bucket's rows in the order a map of its own would, and
// tells the top key when the bucket is done.
template <typename Key>
class DenseSums {
 public:
  DenseSums() = default;
  DenseSums(const DenseSums&) = delete;
  DenseSums& operator=(const DenseSums&) = delete;

  // Starts a bucket from its rolled-up sums (none: from nothing).
  void open(const std::unordered_map<Key, EnergyAndCpu>* rolled) {
    clear();
    if (rolled != nullptr) {
      for (const auto& [key, sum] : *rolled) {
        at(slotOf(key)) = sum;
      }
    }
  }

  void add(const Key& key, double joules, double seconds) { at(slotOf(key)).add(joules, seconds); }

  // The key with the most energy among the bucket's sums; at equal energy
  // the one with the most CPU time, then the one whose name sorts first.
  template <typename NameOf>
  TopEnergy<Key> top(const NameOf& nameOf) const {
    TopEnergy<Key> best;
    for (const uint32_t slot : touched_) {
      offerTop(best, keys_[slot], sums_[slot], nameOf);
    }
    return best;
  }

  void clear() {
    for (const uint32_t slot : touched_) {
      sums_[slot] = {};
      seen_[slot] = false;
    }
    touched_.clear();
  }

 private:
  // Small non-negative keys (stored ids count up from 1) index a table;
  // others go through a map.
  uint32_t slotOf(const Key& key) {
    const auto small = static_cast<uint64_t>(key);
    if (small < smallSlots_.size() && smallSlots_[small] != none) {
      return smallSlots_[small];
    }
    if (small >= smallLimit) {
      const auto [found, added] = otherSlots_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
      if (added) {
        newSlot(key);
      }
      return found->second;
    }
    if (small >= smallSlots_.size()) {
      smallSlots_.resize(static_cast<size_t>(small) + 1, none);
    }
    smallSlots_[small] = static_cast<uint32_t>(keys_.size());
    newSlot(key);
    return smallSlots_[small];
  }

  void newSlot(const Key& key) {
    keys_.push_back(key);
    sums_.emplace_back();
    seen_.push_back(false);
  }

  EnergyAndCpu& at(uint32_t slot) {
    if (!seen_[slot]) {
      seen_[slot] = true;
      touched_.push_back(slot);
    }
    return sums_[slot];
  }

  static constexpr uint32_t none = UINT32_MAX;
  static constexpr uint64_t smallLimit = 1u << 20;
  std::vector<uint32_t> smallSlots_;
  std::unordered_map<Key, uint32_t> otherSlots_;
  std::vector<Key> keys_;
  std::vector<EnergyAndCpu> sums_;
  std::vector<bool> seen_;
  std::vector<uint32_t> touched_;
};

// A statement read in ts order, one row ahead.
class TsStream {
 public:
  explicit TsStream(Statement statement) : statement_(std::move(statement)) {}

  void next() {
    pending_ = statement_.step();
    ts_ = pending_ ? statement_.int64(0) : 0;
  }
  bool pendingThrough(int64_t through) const { return pending_ && ts_ <= through; }
  bool pending() const { return pending_; }
  int64_t ts() const { return ts_; }
  const Statement& row() const { return statement_; }

 private:
  Statement statement_;
  bool pending_ = false;
  int64_t ts_ = 0;
};

// Decides the top process and app of every bucket that minute rows reach,
// reading only the columns that needs, bucket by bucket: the bucket's
// process rows, then its app rows, over its rolled-up sums (in `rolled`,
// the map the roll-ups were placed in; `buckets` itself when one map serves).
// A process row counts for its app only in samples without app totals; an
// app row only in samples with them.
void decideMinuteTops(Connection& connection, int64_t since, int64_t until, BucketMap& buckets,
                      const BucketMap& rolled, const std::unordered_set<int64_t>& withTotals, const ReportApps& apps,
                      const std::unordered_map<int64_t, std::string>& names) {
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  const auto select = [&](const std::string& sql) {
    Statement statement = connection.prepare(sql);
    statement.bindInt64(since, 1);
    statement.bindInt64(until, 2);
    return TsStream(std::move(statement));
  };
  TsStream processes = select(std::string("SELECT ts, name_id, ") + (version >= 2 ? "group_id" : "NULL") +
                              ", energy_j, cpu_s FROM process_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts");
  // Before version 3 there are no app rows: a query that returns none.
  TsStream appRows =
      select(version >= 3
                 ? "SELECT ts, group_id, energy_j, cpu_s FROM group_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts"
                 : "SELECT 0, 0, 0.0, 0.0 WHERE ?1 IS NULL AND ?2 IS NULL");
  processes.next();
  appRows.next();

  // Whether the sample at ts has app totals, asked once per ts.
  std::optional<int64_t> knownTs;
  bool knownHasTotals = false;
  const auto hasTotals = [&](int64_t ts) {
    if (knownTs != ts) {
      knownTs = ts;
      knownHasTotals = withTotals.contains(ts);
    }
    return knownHasTotals;
  };
  const auto nameOf = [&](int64_t nameID) { return storedName(names, nameID); };
  const auto appNameOf = [&](size_t index) { return apps.name(index); };

  DenseSums<int64_t> nameSums;
  DenseSums<size_t> appSums;
  while (true) {
    // App rows of samples without app totals count nowhere.
    while (appRows.pending() && !hasTotals(appRows.ts())) {
      appRows.next();
    }
    if (!processes.pending() && !appRows.pending()) {
      break;
    }
    const int64_t first = !processes.pending() ? appRows.ts()
                          : !appRows.pending() ? processes.ts()
                                               : std::min(processes.ts(), appRows.ts());
    BucketTotals& bucket = buckets.forSampleAt(first);
    // The bucket holds the rows up to its end.
    const int64_t through = bucket.end;
    const BucketTotals* base = &rolled == &buckets ? &bucket : rolled.find(buckets.keyForSampleAt(first));
    nameSums.open(base != nullptr ? &base->nameEnergy : nullptr);
    appSums.open(base != nullptr ? &base->appEnergy : nullptr);

    for (; processes.pendingThrough(through); processes.next()) {
      const Statement& row = processes.row();
      const double energy = row.real(3);
      const double cpu = row.real(4);
      nameSums.add(row.int64(1), energy, cpu);
      if (!hasTotals(processes.ts())) {
        const size_t index = apps.index(row.optionalInt64(2));
        if (index != ReportApps::ungrouped) {
          appSums.add(index, energy, cpu);
        }
      }
    }
    for (; appRows.pendingThrough(through); appRows.next()) {
      if (!hasTotals(appRows.ts())) {
        continue;
      }
      const Statement& row = appRows.row();
      const size_t index = apps.index(row.int64(1));
      if (index != ReportApps::ungrouped) {
        appSums.add(index, row.real(2), row.real(3));
      }
    }
    bucket.topsDecided = true;
    bucket.topName = nameSums.top(nameOf);
    bucket.topApp = appSums.top(appNameOf);
  }
}

}  // namespace

Timeline StoreReader::timeline(int64_t since, int64_t until, int64_t bucketSeconds, const TimeZone& timeZone,
                               TimelineTops tops) {
  ReaderArguments::checkPeriod(since, until);
  ReaderArguments::checkBucketSeconds(bucketSeconds, since, until);
  BucketMap buckets(TimelineBuckets(bucketSeconds, timeZone, since), since);

  return readTransaction([&](Connection& connection) {
    const ReportApps apps(StoredRowReaders::loadProcessGroups(connection));
    const std::unordered_map<int64_t, std::string> names = StoredRowReaders::loadProcessNames(connection);
    const std::vector<RollupSpan> daily = loadRollupSpans(connection, RollupTier::daily, since, until);
    const std::vector<RollupSpan> hourly = loadRollupSpans(connection, RollupTier::hourly, since, until);

    // A rolled-up row goes whole into the bucket that holds half a bucket
    // after its start, or its middle when it is shorter than a bucket.
    std::optional<double> carriedBattery;
    for (const auto& [spans, tier] : {std::pair{&daily, StoreTier::day}, std::pair{&hourly, StoreTier::hour}}) {
      for (const RollupSpan& span : *spans) {
        const int64_t length = std::max<int64_t>(Numeric::saturatingSubtract(span.end, span.start), 0);
        const int64_t point =
            std::clamp(Numeric::saturatingAdd(span.start, std::min(length, bucketSeconds) / 2), since + 1, until);
        BucketTotals& bucket = buckets.forSampleAt(point);
        bucket.system.merge(span.totals.system);
        bucket.tier = bucket.tier ? std::max(*bucket.tier, tier) : tier;
        if (span.totals.system.firstBatteryPercent) {
          carriedBattery = span.totals.system.lastBatteryPercent;
        }
        if (tops == TimelineTops::unnamed) {
          continue;
        }
        for (const auto& [groupID, app] : span.totals.apps) {
          const size_t index = apps.index(groupID);
          if (index != ReportApps::ungrouped) {
            bucket.appEnergy[index].add(app.energyJoules, app.cpuSeconds);
          }
        }
        for (const auto& [key, usage] : span.totals.names) {
          bucket.nameEnergy[key.nameID].add(usage.energyJoules, usage.cpuSeconds);
        }
      }
    }

    SampleAccumulator minutes;
    std::unordered_set<int64_t> withTotals;
    StoredRowReaders::forEachSampleRow(connection, since, until, [&](const SampleRow& row) {
      minutes.add(row);
      bool created = false;
      BucketTotals& bucket = buckets.forSampleAt(row.timestamp, created);
      if (created) {
        // The drop from the reading before the bucket counts.
        bucket.system.lastBatteryPercent = carriedBattery;
      }
      bucket.system.add(row);
      if (row.batteryPercent) {
        carriedBattery = row.batteryPercent;
      }
      if (row.quietGroups) {
        withTotals.insert(row.timestamp);
      }
    });
    // Long periods: the process and app rows of whole buckets are read over
    // several connections, each deciding the tops of its buckets in a map of
    // its own from the rolled-up sums placed above.
    // No part reads past this snapshot's newest sample, which later
    // snapshots may have passed.
    std::optional<int64_t> newest;
    {
      Statement statement = connection.prepare("SELECT max(ts) FROM sample");
      if (statement.step()) {
        newest = statement.optionalInt64(0);
      }
    }
    const int64_t through = newest ? std::min(until, *newest) : until;
    const int connections = SnapshotWorkers::connectionsFor(scanConnections_);
    if (tops == TimelineTops::unnamed) {
      // No tops to decide.
    } else if (connections > 1 && file_ && through - since >= parallelTimelineFromSeconds) {
      const SnapshotWorkers::State state = SnapshotWorkers::read(connection, file_);
      SnapshotWorkers::Ranges ranges;
      for (const SnapshotWorkers::Ranges& part :
           SnapshotWorkers::split({{since, through}}, SnapshotWorkers::tasksFor(connections))) {
        const int64_t start = ranges.empty() ? since : ranges.back().second;
        const int64_t end = std::min(through, buckets.bucketEndAfter(part.back().second));
        if (end > start) {
          ranges.emplace_back(start, end);
        }
      }
      std::vector<std::unique_ptr<BucketMap>> parts(ranges.size());
      std::vector<std::function<void(Connection&)>> tasks;
      for (size_t part = 0; part < ranges.size(); ++part) {
        tasks.push_back([&, part](Connection& on) {
          parts[part] = std::make_unique<BucketMap>(TimelineBuckets(bucketSeconds, timeZone, since), since);
          decideMinuteTops(on, ranges[part].first, ranges[part].second, *parts[part], buckets, withTotals, apps,
                           names);
        });
      }
      SnapshotWorkers::run(connection, state, path_, openMode_, connections, tasks);
      for (const auto& part : parts) {
        buckets.addTops(*part);
      }
    } else {
      decideMinuteTops(connection, since, until, buckets, buckets, withTotals, apps, names);
    }

    Timeline timeline;
    timeline.since = since;
    timeline.until = until;
    timeline.bucketSeconds = bucketSeconds;
    timeline.buckets.reserve(buckets.buckets().size());
    for (const auto& [start, totals] : buckets.buckets()) {
      timeline.buckets.push_back(bucketOf(start, totals, apps, names));
    }
    timeline.tiers = ReportTiers::spans(daily, hourly, minutes);
    return timeline;
  });
}
