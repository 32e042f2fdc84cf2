#pragma once

#include <cstdint>
#include <vector>

#include "core/recording/IntervalRecord.h"

// `count` minutes on battery after `start`, one record every 60 s at 20 %
// CPU and `watts` of discharge, the charge falling from 90 % by
// `percentPerMinute` each minute: a recording to write with StoreWriter.
inline std::vector<IntervalRecord> batteryMinutes(int64_t start, int count, double watts, double percentPerMinute) {
  std::vector<IntervalRecord> records;
  for (int i = 1; i <= count; ++i) {
    IntervalRecord record;
    record.timestamp = start + 60 * i;
    record.intervalSeconds = 60;
    record.system.cpuPercent = 20;
    record.system.memory.usedBytes = 8'589'934'592;
    record.system.memory.pressureLevel = 1;
    record.system.battery = BatteryState{90.0 - percentPerMinute * i, true, false, watts};
    records.push_back(record);
  }
  return records;
}
