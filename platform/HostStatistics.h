#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

// The virtual-memory page counts that the memory figures are made of.
struct VMStatistics {
  uint64_t internalPageCount = 0;
  uint64_t purgeableCount = 0;
  uint64_t wireCount = 0;
  uint64_t compressorPageCount = 0;

  friend bool operator==(const VMStatistics&, const VMStatistics&) = default;
};

// The host's statistics. Nothing here throws; what cannot be read is none.
// Implementations are safe to call from several threads.
class HostStatistics {
 public:
  // Indexes of the CPU load counters.
  static constexpr int cpuStateUser = 0;
  static constexpr int cpuStateSystem = 1;
  static constexpr int cpuStateIdle = 2;
  static constexpr int cpuStateNice = 3;

  HostStatistics() = default;
  HostStatistics(const HostStatistics&) = delete;
  HostStatistics& operator=(const HostStatistics&) = delete;
  virtual ~HostStatistics() = default;

  // One reading of the host: between these calls, figures that come from
  // one source are read from it once and shared (see OneReading). Outside a
  // reading every call reads afresh. Readings may nest.
  virtual void beginReading() {}
  virtual void endReading() {}

  // The cumulative CPU tick counters (32-bit, wrapping), by state index.
  virtual std::optional<std::array<uint32_t, 4>> cpuLoad() = 0;
  virtual int64_t activeProcessorCount() = 0;
  virtual std::optional<VMStatistics> vmStatistics() = 0;
  // The host's page size in bytes (0 counts as unknown).
  virtual std::optional<uint64_t> pageSize() = 0;
  // Swap in use, in bytes.
  virtual std::optional<uint64_t> swapUsedBytes() = 0;
  // Swap set up, in bytes (0 without any swap).
  virtual std::optional<uint64_t> swapTotalBytes() = 0;
  // 1 normal, 2 warning, 4 critical.
  virtual std::optional<int32_t> memoryPressureLevel() = 0;
  // 0 nominal, 1 fair, 2 serious, 3 critical.
  virtual int64_t thermalState() = 0;
};

// This machine's statistics (one shared instance).
HostStatistics& machineHostStatistics();

}  // namespace platform
