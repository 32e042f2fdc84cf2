#include "core/reader/MinuteStretch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/storage/ProcessSet.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

void MinuteStretch::add(const SampleRow& sample) {
  if (sample.batteryPercent && !totals.system.firstBatteryPercent) {
    firstReadingOnBattery = sample.onBattery == true;
  }
  totals.add(sample);
}

void MinuteStretch::appendTo(MinuteTotals& running) const {
  const SampleAccumulator& later = totals.system;
  if (firstReadingOnBattery && running.system.lastBatteryPercent && later.firstBatteryPercent) {
    const double drop = *running.system.lastBatteryPercent - *later.firstBatteryPercent;
    if (drop >= 0) {
      running.system.batteryPercentDropped += drop;
    }
  }
  running.merge(totals);
}

void MinuteStretch::finish() {
  totals.withTotals = {};
  totals.displayOff = {};
  for (auto& [group, processes] : totals.processesByGroup) {
    processes.compact();
  }
}

namespace MinuteStretchScan {

namespace {

// The stretch of each ts, for rows that come in ts order.
class StretchCursor {
 public:
  explicit StretchCursor(std::span<MinuteStretch> stretches) : stretches_(stretches) {}

  MinuteStretch* at(int64_t ts) {
    while (position_ < stretches_.size() && ts > stretches_[position_].through) {
      ++position_;
    }
    if (position_ == stretches_.size() || ts <= stretches_[position_].after) {
      return nullptr;
    }
    return &stretches_[position_];
  }

 private:
  std::span<MinuteStretch> stretches_;
  size_t position_ = 0;
};

// Small non-negative ids (stored ids count up from 1) to slots through a
// table, others through a map.
class SlotTable {
 public:
  static constexpr int32_t none = -1;

  int32_t find(int64_t id) const {
    if (id >= 0 && static_cast<uint64_t>(id) < table_.size()) {
      return table_[static_cast<size_t>(id)];
    }
    const auto found = others_.find(id);
    return found == others_.end() ? none : found->second;
  }

  void set(int64_t id, int32_t slot) {
    if (id >= 0 && id < smallLimit) {
      if (static_cast<uint64_t>(id) >= table_.size()) {
        table_.resize(static_cast<size_t>(id) + 1, none);
      }
      table_[static_cast<size_t>(id)] = slot;
    } else {
      others_[id] = slot;
    }
    used_.push_back(id);
  }

  void clear() {
    for (const int64_t id : used_) {
      if (id >= 0 && static_cast<uint64_t>(id) < table_.size()) {
        table_[static_cast<size_t>(id)] = none;
      }
    }
    others_.clear();
    used_.clear();
  }

 private:
  static constexpr int64_t smallLimit = int64_t{1} << 20;
  std::vector<int32_t> table_;
  std::unordered_map<int64_t, int32_t> others_;
  std::vector<int64_t> used_;
};

// The process rows of one stretch, folded into small tables instead of one
// hash map update per row and key, and handed to the stretch's totals when
// it ends. Every total sees the same rows in the same order as
// MinuteTotals::add would give it, so the figures are the same to the bit.
class ProcessFold {
 public:
  void add(MinuteTotals& totals, const ProcessUsageRow& row, bool sampleHasAppTotals) {
    totals.listedCpu += row.cpuSeconds;
    totals.listedEnergy += row.energyJoules;
    Group& group = groupOf(row.groupID);
    if (sampleHasAppTotals) {
      group.listedWithTotals += row.cpuSeconds;
      group.hasListed = true;
    } else {
      totals.withoutTotalsCpu += row.cpuSeconds;
      totals.withoutTotalsEnergy += row.energyJoules;
      group.withoutTotals.add(row);
      group.hasWithout = true;
    }
    group.all.add(row);
    Name& name = nameOf(row.nameID);
    NameInGroup& inGroup = name.inGroup(groupSlot_);
    inGroup.usage.add(row);
    name.usage.add(row);
    // A process met again under the same name and group is in the set already.
    if (!inGroup.hasPid || inGroup.lastPid != row.pid) {
      group.processes.insert(ProcessKey{row.pid, row.nameID});
      inGroup.lastPid = row.pid;
      inGroup.hasPid = true;
    }
  }

  // Hands everything to `totals`, which has no process rows of its own yet.
  void flushInto(MinuteTotals& totals) {
    for (Group& group : groups_) {
      totals.byGroup.emplace(group.id, group.all);
      if (group.hasWithout) {
        totals.withoutTotalsByGroup.emplace(group.id, group.withoutTotals);
      }
      if (group.hasListed) {
        totals.listedWithTotals.emplace(group.id, group.listedWithTotals);
      }
      group.processes.compact();
      totals.processesByGroup.emplace(group.id, std::move(group.processes));
    }
    for (const Name& name : names_) {
      totals.byName.emplace(name.id, name.usage);
      for (const NameInGroup& inGroup : name.groups) {
        totals.byNameAndGroup.emplace(NameKey{name.id, groups_[static_cast<size_t>(inGroup.group)].id},
                                      inGroup.usage);
      }
    }
    groups_.clear();
    names_.clear();
    groupSlots_.clear();
    nameSlots_.clear();
    noGroupSlot_ = SlotTable::none;
  }

 private:
  struct Group {
    std::optional<int64_t> id;
    UsageTotal all;
    UsageTotal withoutTotals;
    bool hasWithout = false;
    double listedWithTotals = 0;
    bool hasListed = false;
    ProcessSet processes;
  };
  struct NameInGroup {
    int32_t group = 0;
    UsageTotal usage;
    int32_t lastPid = 0;
    bool hasPid = false;
  };
  struct Name {
    int64_t id = 0;
    UsageTotal usage;
    std::vector<NameInGroup> groups;

    NameInGroup& inGroup(int32_t group) {
      for (NameInGroup& entry : groups) {
        if (entry.group == group) {
          return entry;
        }
      }
      groups.push_back(NameInGroup{group, {}, 0, false});
      return groups.back();
    }
  };

  Group& groupOf(const std::optional<int64_t>& id) {
    int32_t slot = id ? groupSlots_.find(*id) : noGroupSlot_;
    if (slot == SlotTable::none) {
      slot = static_cast<int32_t>(groups_.size());
      groups_.push_back(Group{id, {}, {}, false, 0, false, ProcessSet()});
      if (id) {
        groupSlots_.set(*id, slot);
      } else {
        noGroupSlot_ = slot;
      }
    }
    groupSlot_ = slot;
    return groups_[static_cast<size_t>(slot)];
  }

  Name& nameOf(int64_t id) {
    int32_t slot = nameSlots_.find(id);
    if (slot == SlotTable::none) {
      slot = static_cast<int32_t>(names_.size());
      names_.push_back(Name{id, {}, {}});
      nameSlots_.set(id, slot);
    }
    return names_[static_cast<size_t>(slot)];
  }

  std::vector<Group> groups_;
  std::vector<Name> names_;
  SlotTable groupSlots_;
  SlotTable nameSlots_;
  int32_t noGroupSlot_ = SlotTable::none;
  // The slot of the group last looked up.
  int32_t groupSlot_ = 0;
};

// The app rows of one stretch: the rows of samples with app totals, summed
// per group in a table and handed to the stretch's totals when it ends, in
// the order MinuteTotals::add would sum them.
class KernelFold {
 public:
  void add(const GroupUsageRow& row) {
    int32_t slot = slots_.find(row.groupID);
    if (slot == SlotTable::none) {
      slot = static_cast<int32_t>(groups_.size());
      groups_.emplace_back(row.groupID, KernelTotal());
      slots_.set(row.groupID, slot);
    }
    groups_[static_cast<size_t>(slot)].second.add(row);
  }

  void flushInto(MinuteTotals& totals) {
    for (const auto& [id, total] : groups_) {
      totals.kernelByGroup.emplace(id, total);
    }
    groups_.clear();
    slots_.clear();
  }

 private:
  std::vector<std::pair<int64_t, KernelTotal>> groups_;
  SlotTable slots_;
};

// Follows rows in ts order through consecutive stretches: the stretch of the
// current ts, whether its sample had app totals, and a fold that is handed
// to a stretch's totals when its rows end.
template <typename Fold>
class FoldCursor {
 public:
  FoldCursor(std::span<MinuteStretch> stretches, Fold& fold) : stretches_(stretches), fold_(fold) {}

  // The stretch of `ts`, none when it lies outside them all.
  MinuteStretch* at(int64_t ts) {
    if (started_ && ts == currentTs_) {
      return stretch_;
    }
    started_ = true;
    currentTs_ = ts;
    MinuteStretch* next = stretches_.at(ts);
    if (next != stretch_ && stretch_ != nullptr) {
      fold_.flushInto(stretch_->totals);
    }
    stretch_ = next;
    withTotals_ = stretch_ != nullptr && stretch_->totals.withTotals.contains(ts);
    return stretch_;
  }

  // Whether the sample of the ts last asked for had app totals.
  bool withTotals() const { return withTotals_; }

  void finish() {
    if (stretch_ != nullptr) {
      fold_.flushInto(stretch_->totals);
      stretch_ = nullptr;
    }
  }

 private:
  StretchCursor stretches_;
  Fold& fold_;
  MinuteStretch* stretch_ = nullptr;
  int64_t currentTs_ = 0;
  bool started_ = false;
  bool withTotals_ = false;
};

}  // namespace

struct ProcessFeed::Layer {
  ProcessFold fold;
  FoldCursor<ProcessFold> cursor;

  explicit Layer(std::span<MinuteStretch> stretches) : cursor(stretches, fold) {}
};

ProcessFeed::ProcessFeed(const std::vector<std::span<MinuteStretch>>& layers) {
  layers_.reserve(layers.size());
  for (const std::span<MinuteStretch> stretches : layers) {
    for (MinuteStretch& stretch : stretches) {
      clearProcesses(stretch.totals);
    }
    layers_.push_back(std::make_unique<Layer>(stretches));
  }
}

ProcessFeed::~ProcessFeed() = default;
ProcessFeed::ProcessFeed(ProcessFeed&&) noexcept = default;

void ProcessFeed::add(const ProcessUsageRow& row) {
  for (const std::unique_ptr<Layer>& layer : layers_) {
    if (MinuteStretch* stretch = layer->cursor.at(row.timestamp)) {
      layer->fold.add(stretch->totals, row, layer->cursor.withTotals());
    }
  }
}

void ProcessFeed::finish() {
  for (const std::unique_ptr<Layer>& layer : layers_) {
    layer->cursor.finish();
  }
}

void ProcessFeed::clearProcesses(MinuteTotals& totals) {
  totals.listedCpu = 0;
  totals.listedEnergy = 0;
  totals.withoutTotalsCpu = 0;
  totals.withoutTotalsEnergy = 0;
  totals.byGroup.clear();
  totals.withoutTotalsByGroup.clear();
  totals.listedWithTotals.clear();
  totals.byName.clear();
  totals.byNameAndGroup.clear();
  totals.processesByGroup.clear();
}

void startWithSamples(Connection& connection, std::span<MinuteStretch> stretches) {
  for (MinuteStretch& stretch : stretches) {
    stretch = MinuteStretch(stretch.after, stretch.through);
  }
  if (stretches.empty()) {
    return;
  }
  StretchCursor cursor(stretches);
  StoredRowReaders::forEachSampleRow(connection, stretches.front().after, stretches.back().through,
                                     [&](const SampleRow& row) {
                                       if (MinuteStretch* stretch = cursor.at(row.timestamp)) {
                                         stretch->add(row);
                                       }
                                     });
}

void addProcessRows(Connection& connection, std::span<MinuteStretch> stretches) {
  if (stretches.empty()) {
    return;
  }
  const int64_t since = stretches.front().after;
  const int64_t until = stretches.back().through;
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  Statement rows = connection.prepare(
      std::string("SELECT ts, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, pid, ") +
      (version >= 2 ? "group_id" : "NULL") + "\nFROM process_usage WHERE ts > ?1 ORDER BY ts");
  // The rows come in ts order, so the scan stops at the first one past the
  // stretches instead of comparing every row's key with the end as well.
  rows.bindInt64(since, 1);
  ProcessFeed feed({stretches});
  while (rows.step()) {
    const int64_t timestamp = rows.int64(0);
    if (timestamp > until) {
      break;
    }
    feed.add(ProcessFeed::rowOf(rows, timestamp, ProcessFeed::Columns{1, 2, 3, 4, 5, 6, 7}));
  }
  feed.finish();
}

ProcessUsageRow ProcessFeed::rowOf(const Statement& row, int64_t timestamp, const Columns& columns) {
  ProcessUsageRow usage;
  usage.timestamp = timestamp;
  usage.nameID = row.int64(columns.name);
  usage.cpuSeconds = row.real(columns.cpu);
  usage.energyJoules = row.real(columns.energy);
  usage.footprintBytes = static_cast<double>(row.int64(columns.footprint));
  usage.diskWrittenBytes = static_cast<double>(row.int64(columns.disk));
  // Keeps the low 32 bits, as the row readers do.
  usage.pid = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(row.int64(columns.pid))));
  // Stored group ids count up from 1: only a 0 can be a NULL.
  const int64_t group = row.int64(columns.group);
  usage.groupID = group != 0 || !row.isNull(columns.group) ? std::optional<int64_t>(group) : std::nullopt;
  return usage;
}

void addAppAndBlockerRows(Connection& connection, std::span<MinuteStretch> stretches) {
  if (stretches.empty()) {
    return;
  }
  const int64_t since = stretches.front().after;
  const int64_t until = stretches.back().through;
  {
    KernelFold fold;
    FoldCursor<KernelFold> cursor(stretches, fold);
    StoredRowReaders::forEachGroupUsageRow(connection, since, until, [&](const GroupUsageRow& row) {
      if (cursor.at(row.timestamp) != nullptr && cursor.withTotals()) {
        fold.add(row);
      }
    });
    cursor.finish();
  }
  {
    StretchCursor cursor(stretches);
    StoredRowReaders::forEachSleepBlockerRow(connection, since, until, [&](const BlockerRow& row) {
      if (MinuteStretch* stretch = cursor.at(row.timestamp)) {
        stretch->totals.add(row);
      }
    });
  }
}

void fill(Connection& connection, std::span<MinuteStretch> stretches) {
  startWithSamples(connection, stretches);
  addProcessRows(connection, stretches);
  addAppAndBlockerRows(connection, stretches);
}

}  // namespace MinuteStretchScan
