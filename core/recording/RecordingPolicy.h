#pragma once

#include <cstdint>

// The listing minimums of the recorder. A process or app is listed by name
// when it reaches (is greater than or equal to) any one of them; everything
// else only counts into the quiet totals.
struct RecordingPolicy {
  // CPU time in the interval as a percent of the interval (100 = one core
  // busy throughout); for an app also its GPU time, computed the same way.
  double minCPUPercent = 0.1;
  // Bytes a process, or an app, wrote during the interval.
  uint64_t minDiskWrittenBytes = 1048576;
  // A process's footprint at the end of the interval (a level, not a change).
  uint64_t minFootprintBytes = 1073741824;
  // An app's footprint; an app without a footprint counts as 0.
  uint64_t minAppFootprintBytes = 268435456;

  // The collector's policy: 0.1 %, 1 MiB written, 1 GiB and 256 MiB.
  static const RecordingPolicy standard;

  friend bool operator==(const RecordingPolicy&, const RecordingPolicy&) = default;
};

inline constexpr RecordingPolicy RecordingPolicy::standard{0.1, 1048576, 1073741824, 268435456};
