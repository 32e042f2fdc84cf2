#include "core/reader/MinuteStretch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
}

namespace MinuteStretchScan {

namespace {

// The stretch of each ts, for rows that come in ts order.
class StretchCursor {
 public:
  explicit StretchCursor(std::vector<MinuteStretch>& stretches) : stretches_(stretches) {}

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
  std::vector<MinuteStretch>& stretches_;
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
    std::unordered_set<ProcessKey> processes;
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
      groups_.push_back(Group{id, {}, {}, false, 0, false, {}});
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

void bindRange(Statement& statement, const std::vector<MinuteStretch>& stretches) {
  statement.bindInt64(stretches.front().after, 1);
  statement.bindInt64(stretches.back().through, 2);
}

}  // namespace

void fill(Connection& connection, std::vector<MinuteStretch>& stretches) {
  for (MinuteStretch& stretch : stretches) {
    stretch = MinuteStretch(stretch.after, stretch.through);
  }
  if (stretches.empty()) {
    return;
  }
  const int64_t since = stretches.front().after;
  const int64_t until = stretches.back().through;
  {
    StretchCursor cursor(stretches);
    StoredRowReaders::forEachSampleRow(connection, since, until, [&](const SampleRow& row) {
      if (MinuteStretch* stretch = cursor.at(row.timestamp)) {
        stretch->add(row);
      }
    });
  }
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  {
    StretchCursor cursor(stretches);
    Statement rows = connection.prepare(
        std::string("SELECT ts, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, pid, ") +
        (version >= 2 ? "group_id" : "NULL") + "\nFROM process_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts");
    bindRange(rows, stretches);
    ProcessUsageRow usage;
    ProcessFold fold;
    MinuteStretch* stretch = nullptr;
    int64_t currentTs = 0;
    bool withTotals = false;
    bool first = true;
    while (rows.step()) {
      usage.timestamp = rows.int64(0);
      if (first || usage.timestamp != currentTs) {
        first = false;
        currentTs = usage.timestamp;
        MinuteStretch* next = cursor.at(currentTs);
        if (next != stretch && stretch != nullptr) {
          fold.flushInto(stretch->totals);
        }
        stretch = next;
        withTotals = stretch != nullptr && stretch->totals.withTotals.contains(currentTs);
      }
      if (stretch == nullptr) {
        continue;
      }
      usage.nameID = rows.int64(1);
      usage.cpuSeconds = rows.real(2);
      usage.energyJoules = rows.real(3);
      usage.footprintBytes = static_cast<double>(rows.int64(4));
      usage.diskWrittenBytes = static_cast<double>(rows.int64(5));
      // Keeps the low 32 bits, as the row readers do.
      usage.pid = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rows.int64(6))));
      usage.groupID = rows.optionalInt64(7);
      fold.add(stretch->totals, usage, withTotals);
    }
    if (stretch != nullptr) {
      fold.flushInto(stretch->totals);
    }
  }
  {
    StretchCursor cursor(stretches);
    StoredRowReaders::forEachGroupUsageRow(connection, since, until, [&](const GroupUsageRow& row) {
      if (MinuteStretch* stretch = cursor.at(row.timestamp)) {
        stretch->totals.add(row);
      }
    });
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

}  // namespace MinuteStretchScan
