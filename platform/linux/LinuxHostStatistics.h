#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/HostStatistics.h"
#include "platform/linux/SysFiles.h"

namespace platform {

namespace linuxhost {

// The figures of <proc>/meminfo that the memory readings use, in bytes.
struct Meminfo {
  std::optional<uint64_t> memTotal;
  std::optional<uint64_t> memAvailable;
  std::optional<uint64_t> zswap;
  std::optional<uint64_t> swapTotal;
  std::optional<uint64_t> swapFree;

  friend bool operator==(const Meminfo&, const Meminfo&) = default;
};

}  // namespace linuxhost

// The host's statistics from /proc and /sys, whose roots are given (tests use
// fixture trees). Within a reading, the page counts and the swap in use come
// from one read of meminfo. On a real /proc and /sys, stat, meminfo, the
// memory pressure and the list of online processors are kept open between
// readings. Nothing here throws.
class LinuxHostStatistics final : public HostStatistics {
 public:
  LinuxHostStatistics(std::filesystem::path procRoot, std::filesystem::path sysRoot);

  void beginReading() override;
  void endReading() override;

  std::optional<std::array<uint32_t, 4>> cpuLoad() override;
  int64_t activeProcessorCount() override;
  std::optional<VMStatistics> vmStatistics() override;
  std::optional<uint64_t> pageSize() override;
  std::optional<uint64_t> swapUsedBytes() override;
  std::optional<uint64_t> swapTotalBytes() override;
  std::optional<int32_t> memoryPressureLevel() override;
  int64_t thermalState() override;

 private:
  // meminfo: read afresh, or once per reading.
  linuxhost::Meminfo meminfo();

  std::filesystem::path procRoot_;
  std::filesystem::path sysRoot_;
  bool kept_ = false;
  sysfiles::KeptFile stat_;
  sysfiles::KeptFile meminfoFile_;
  sysfiles::KeptFile pressure_;
  bool keptSys_ = false;
  sysfiles::KeptFile online_;
  std::mutex mutex_;
  int readings_ = 0;
  std::optional<linuxhost::Meminfo> meminfo_;
};

namespace linuxhost {

// How many processors a list such as "0-3,6,8-9" (the online file of
// <sys>/devices/system/cpu) names; none for anything else.
std::optional<int64_t> parseCPUList(std::string_view text);
// The "cpu" line of a <proc>/stat text (its first line) folded into user,
// system (system + irq + softirq), idle (idle + iowait + steal) and nice,
// each kept modulo 2^32.
std::optional<std::array<uint32_t, 4>> parseCPULoad(std::string_view text);
// The "Name: value kB" lines of a meminfo text that the readings use; a line
// that does not parse leaves its figure absent.
Meminfo parseMeminfo(std::string_view text);
// Page counts such that used = MemTotal − MemAvailable and compressed = the
// zswap pool; none without both totals or a page size.
std::optional<VMStatistics> vmStatistics(const Meminfo& meminfo, uint64_t pageSize);
// SwapTotal − SwapFree in bytes.
std::optional<uint64_t> swapUsedBytes(const Meminfo& meminfo);
// From a <proc>/pressure/memory text: 4 when full avg10 ≥ 10 or some avg10
// ≥ 40, 2 when some avg10 ≥ 10, else 1.
std::optional<int32_t> parseMemoryPressureLevel(const std::string& text);
// The hottest state of the <sys>/class/thermal zones: 3 at or above a critical
// or hot trip, 2 at or above a passive trip, 1 within 10 °C below a passive
// trip, else 0; none without a readable zone.
std::optional<int64_t> readThermalState(const std::filesystem::path& sysRoot);

}  // namespace linuxhost
}  // namespace platform
