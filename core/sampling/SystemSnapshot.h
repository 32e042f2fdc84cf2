#pragma once

#include <cstdint>
#include <optional>

// The host's cumulative CPU tick counters as the kernel keeps them: 32-bit and
// wrapping. A failed read is marked `unread` (with all counters 0) so that it is
// never taken for a figure: an interval with an unread end has no CPU figure.
struct CPUTicks {
  uint32_t user = 0;
  uint32_t system = 0;
  uint32_t idle = 0;
  uint32_t nice = 0;
  bool unread = false;

  // The value of a read that failed: all counters 0, marked unread.
  static CPUTicks unreadTicks() { return CPUTicks{0, 0, 0, 0, true}; }

  friend bool operator==(const CPUTicks&, const CPUTicks&) = default;
};

struct BatteryState {
  // Charge, 0 to 100.
  double percent = 0;
  // Running from the battery (external power reported as not connected).
  bool onBattery = false;
  bool isCharging = false;
  // Watts flowing out of the battery: positive while draining, negative while
  // charging, 0 when idle on external power.
  double dischargeWatts = 0;

  friend bool operator==(const BatteryState&, const BatteryState&) = default;
};

struct MemoryState {
  // App memory (internal pages that are not purgeable) + wired + compressed.
  uint64_t usedBytes = 0;
  // Memory held by the compressor.
  uint64_t compressedBytes = 0;
  uint64_t swapUsedBytes = 0;
  // 1 normal, 2 warning, 4 critical.
  int64_t pressureLevel = 1;
  // Swap set up (0 when there is none); none when it cannot be read.
  std::optional<uint64_t> swapTotalBytes = std::nullopt;

  friend bool operator==(const MemoryState&, const MemoryState&) = default;
};

// The whole-system part of one reading.
struct SystemSnapshot {
  CPUTicks cpuTicks;
  // Active processor count.
  int64_t cpuCount = 0;
  // Absent without a battery or when its charge cannot be read.
  std::optional<BatteryState> battery;
  MemoryState memory;
  // 0 nominal, 1 fair, 2 serious, 3 critical.
  int64_t thermalState = 0;

  friend bool operator==(const SystemSnapshot&, const SystemSnapshot&) = default;
};
