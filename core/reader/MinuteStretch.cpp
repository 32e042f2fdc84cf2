#include "core/reader/MinuteStretch.h"

#include <algorithm>
#include <string>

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
    MinuteStretch* stretch = nullptr;
    int64_t currentTs = 0;
    bool first = true;
    while (rows.step()) {
      usage.timestamp = rows.int64(0);
      if (first || usage.timestamp != currentTs) {
        first = false;
        currentTs = usage.timestamp;
        stretch = cursor.at(currentTs);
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
      stretch->totals.add(usage);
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
