#pragma once

#include <cstdint>
#include <vector>

#include "core/recording/IntervalRecord.h"

// The app that holds the assertion.
inline ProcessGroup sleepHolder() { return ProcessGroup("Player", "org.example.player", GroupOwner::user, std::nullopt); }

// A reading with the display on and the user at the keyboard, in which the
// holder holds a sleep assertion of the system kind, or none.
inline IntervalRecord sleepRecord(int64_t timestamp, double intervalSeconds, bool held) {
  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = intervalSeconds;
  record.system.cpuPercent = 10;
  record.system.memory.usedBytes = 4'294'967'296;
  record.system.memory.pressureLevel = 1;
  PowerUsage power;
  power.display = DisplayState{true, 0};
  power.userIdleSeconds = 0;
  if (held) {
    power.sleepBlockers.push_back(SleepBlocker{sleepHolder(), SleepBlockerKind::system, intervalSeconds, 1, 600});
  }
  record.power = power;
  return record;
}

// A recording from `first` to `last` in which the holder holds its
// assertion the whole time: a reading every ten minutes, and one every
// `fineStep` seconds from `fineFrom` to `fineThrough`, where the start of a
// period's data is to fall, so that a later period starts at another sample.
inline std::vector<IntervalRecord> heldSleepRecording(int64_t first, int64_t last, int64_t fineFrom,
                                                      int64_t fineThrough, int64_t fineStep) {
  std::vector<IntervalRecord> records;
  int64_t previous = first - 600;
  for (int64_t t = first; t <= last;) {
    records.push_back(sleepRecord(t, static_cast<double>(t - previous), true));
    previous = t;
    t += t >= fineFrom && t < fineThrough ? fineStep : 600;
  }
  return records;
}
