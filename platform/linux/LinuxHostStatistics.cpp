/*
 * Reads host CPU, memory, pressure and thermal figures from procfs and sysfs under configurable
 * roots. Pure parsers in linuxhost turn file text into figures. LinuxHostStatistics holds a reader
 * for each file, each made with a flag for whether its root is a kernel file system, and passes
 * their text to the parsers. Between beginReading and endReading, meminfo is parsed once and
 * reused, so swap and VM figures within one reading agree; outside a reading every call rereads.
 * Readings nest by a count, which shares one mutex with the cached figures.
 */
#include "platform/linux/LinuxHostStatistics.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/ProcFiles.h"
#include "platform/linux/SysFiles.h"

namespace platform {

namespace linuxhost {

std::optional<int64_t> parseCPUList(std::string_view text) {
  // Only the first line counts; empty text gives none.
  text = text.substr(0, text.find('\n'));
  int64_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string_view range = text.substr(start, end - start);
    const size_t dash = range.find('-');
    const auto first = procfs::parseUnsigned(range.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : procfs::parseUnsigned(range.substr(dash + 1));
    // Ranges must ascend and span fewer than 2^20 cpus, or the whole list is none. For example,
    // "0-3,8" counts 4 + 1 = 5.
    if (!first || !last || *last < *first || *last - *first >= (1u << 20)) {
      return std::nullopt;
    }
    count += static_cast<int64_t>(*last - *first + 1);
    start = end + 1;
  }
  return count > 0 ? std::optional(count) : std::nullopt;
}

std::optional<std::array<uint32_t, 4>> parseCPULoad(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  // Only the aggregate "cpu" line, which must come first, is read; per-cpu lines are ignored.
  if (procfs::word(line, 0) != std::optional<std::string_view>("cpu")) {
    return std::nullopt;
  }
  // user nice system idle iowait irq softirq steal; the later ones may be
  // missing on old kernels.
  std::array<uint64_t, 8> fields{};
  size_t count = 0;
  // At most eight numbers are read, and later fields such as guest time are ignored. A non-number
  // among the first eight fails the whole line.
  while (count < fields.size()) {
    const auto word = procfs::word(line, count + 1);
    if (!word) {
      break;
    }
    const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), fields[count]);
    if (error != std::errc() || end != word->data() + word->size()) {
      return std::nullopt;
    }
    ++count;
  }
  // Fewer than four counters gives none. Later fields that are missing stay zero in the sums.
  if (count < 4) {
    return std::nullopt;
  }
  // The sums may wrap: only their value modulo 2^32 is kept, like the counters'.
  const uint64_t user = fields[0];
  const uint64_t nice = fields[1];
  // irq and softirq count as system time, iowait and steal as idle. For example, fields 10 2 30
  // 400 5 1 1 0 give user 10, nice 2, system 32 and idle 405.
  const uint64_t system = fields[2] + fields[5] + fields[6];
  const uint64_t idle = fields[3] + fields[4] + fields[7];
  std::array<uint32_t, 4> load{};
  load[HostStatistics::cpuStateUser] = static_cast<uint32_t>(user);
  load[HostStatistics::cpuStateSystem] = static_cast<uint32_t>(system);
  load[HostStatistics::cpuStateIdle] = static_cast<uint32_t>(idle);
  load[HostStatistics::cpuStateNice] = static_cast<uint32_t>(nice);
  return load;
}

namespace {

// The bytes of a "<number> kB" (or a bare number) meminfo value; none when
// it is not one or does not fit.
std::optional<uint64_t> meminfoBytes(std::string_view value) {
  const auto numberWord = procfs::word(value, 0);
  const auto number = numberWord ? procfs::parseUnsigned(*numberWord) : std::nullopt;
  if (!number) {
    return std::nullopt;
  }
  // Any unit other than "kB", or none, counts as bytes.
  const uint64_t scale = procfs::word(value, 1) == std::optional<std::string_view>("kB") ? 1024 : 1;
  uint64_t bytes = 0;
  // A kB value above 2^64 / 1024 does not fit in bytes and gives none.
  if (__builtin_mul_overflow(*number, scale, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

Meminfo parseMeminfo(std::string_view text) {
  Meminfo figures;
  const std::pair<std::string_view, std::optional<uint64_t> Meminfo::*> fields[] = {
      {"MemTotal", &Meminfo::memTotal},   {"MemAvailable", &Meminfo::memAvailable}, {"Zswap", &Meminfo::zswap},
      {"SwapTotal", &Meminfo::swapTotal}, {"SwapFree", &Meminfo::swapFree},
  };
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    for (const auto& [fieldName, field] : fields) {
      // Names must match exactly, so "Zswapped" does not set zswap.
      if (name == fieldName) {
        // A line that does not parse leaves the figure as it was.
        if (const auto bytes = meminfoBytes(line.substr(colon + 1))) {
          figures.*field = bytes;
        }
        break;
      }
    }
  }
  return figures;
}

std::optional<VMStatistics> vmStatistics(const Meminfo& meminfo, uint64_t pageSize) {
  if (pageSize == 0 || !meminfo.memTotal || !meminfo.memAvailable) {
    return std::nullopt;
  }
  const uint64_t total = *meminfo.memTotal;
  const uint64_t available = *meminfo.memAvailable;
  // Used memory is total minus available, in whole pages rounded down. When available is the
  // larger, used is zero.
  const uint64_t usedPages = (total > available ? total - available : 0) / pageSize;
  // zswap is capped at the used pages so the internal count cannot wrap. For example, 8 GiB total,
  // 6 GiB available and 4 KiB pages give 524288 used pages; 1 GiB of zswap makes 262144 of them
  // compressor pages.
  const uint64_t compressorPages = std::min(meminfo.zswap.value_or(0) / pageSize, usedPages);
  VMStatistics statistics;
  statistics.internalPageCount = usedPages - compressorPages;
  statistics.compressorPageCount = compressorPages;
  return statistics;
}

std::optional<uint64_t> swapUsedBytes(const Meminfo& meminfo) {
  if (!meminfo.swapTotal || !meminfo.swapFree) {
    return std::nullopt;
  }
  // Free above total gives zero rather than wrapping.
  return *meminfo.swapTotal > *meminfo.swapFree ? *meminfo.swapTotal - *meminfo.swapFree : 0;
}

std::optional<int32_t> parseMemoryPressureLevel(const std::string& text) {
  std::optional<double> some;
  std::optional<double> full;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    std::string average;
    words >> kind >> average;
    // Only the first two words of a line are read; a line whose second word is not avg10= is
    // skipped.
    if (average.rfind("avg10=", 0) != 0) {
      continue;
    }
    // from_chars reads "." as the decimal point whatever the process's locale.
    const std::string number = average.substr(6);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
      continue;
    }
    if (kind == "some") {
      some = value;
    } else if (kind == "full") {
      full = value;
    }
  }
  if (!some && !full) {
    return std::nullopt;
  }
  // A missing kind counts as 0. Full stalls of 10% or some stalls of 40% give 4, some stalls of
  // 10% give 2, and anything less gives 1; e.g. some=12.5 with full=2.0 gives 2.
  if (full.value_or(0) >= 10 || some.value_or(0) >= 40) {
    return 4;
  }
  if (some.value_or(0) >= 10) {
    return 2;
  }
  return 1;
}

std::optional<int64_t> readThermalState(const std::filesystem::path& sysRoot) {
  const auto folder = sysRoot / "class" / "thermal";
  std::optional<int64_t> hottest;
  for (const auto& name : sysfiles::entryNames(folder)) {
    if (name.rfind("thermal_zone", 0) != 0) {
      continue;
    }
    const auto zone = folder / name;
    const auto temperature = sysfiles::readInteger(zone / "temp");
    if (!temperature) {
      continue;
    }
    int64_t state = 0;
    // Trip points are read from 0 up to the first missing type file. A trip without a usable
    // temperature is skipped and does not end the loop.
    for (int trip = 0;; ++trip) {
      const std::string prefix = "trip_point_" + std::to_string(trip) + "_";
      const auto type = sysfiles::readLine(zone / (prefix + "type"));
      if (!type) {
        break;
      }
      const auto tripTemperature = sysfiles::readInteger(zone / (prefix + "temp"));
      // Disabled trips read as 0 or below.
      if (!tripTemperature || *tripTemperature <= 0) {
        continue;
      }
      if (*type == "critical" || *type == "hot") {
        if (*temperature >= *tripTemperature) {
          state = std::max<int64_t>(state, 3);
        }
      } else if (*type == "passive") {
        if (*temperature >= *tripTemperature) {
          state = std::max<int64_t>(state, 2);
        } else if (*temperature >= *tripTemperature - 10'000) {
          state = std::max<int64_t>(state, 1);
        }
      }
    }
    // A zone with a temperature but no reached trip still counts as 0. The result is none only
    // when no zone had a readable temperature.
    hottest = std::max(hottest.value_or(0), state);
  }
  return hottest;
}

}  // namespace linuxhost

// Each reader is told whether its root, procRoot_ or sysRoot_, is a kernel file system.
LinuxHostStatistics::LinuxHostStatistics(std::filesystem::path procRoot, std::filesystem::path sysRoot)
    : procRoot_(std::move(procRoot)),
      sysRoot_(std::move(sysRoot)),
      kept_(sysfiles::isKernelFileSystem(procRoot_)),
      stat_(procRoot_ / "stat", kept_),
      meminfoFile_(procRoot_ / "meminfo", kept_),
      pressure_(procRoot_ / "pressure" / "memory", kept_),
      keptSys_(sysfiles::isKernelFileSystem(sysRoot_)),
      online_(sysRoot_ / "devices" / "system" / "cpu" / "online", keptSys_) {}

std::optional<std::array<uint32_t, 4>> LinuxHostStatistics::cpuLoad() {
  const auto text = stat_.read();
  return text ? linuxhost::parseCPULoad(*text) : std::nullopt;
}

int64_t LinuxHostStatistics::activeProcessorCount() {
  // The list sysconf reads, from the kept file: sysconf opens it by path.
  if (keptSys_) {
    if (const auto text = online_.read()) {
      if (const auto count = linuxhost::parseCPUList(*text)) {
        return *count;
      }
    }
  }
  // sysconf is the fallback when sysRoot_ is not a kernel file system or the list fails to parse;
  // a non-positive answer becomes 1.
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? count : 1;
}

void LinuxHostStatistics::beginReading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++readings_;
}

void LinuxHostStatistics::endReading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Unmatched endReading calls at zero are ignored; only the last of nested readings drops the
  // cached figures.
  if (readings_ > 0 && --readings_ == 0) {
    meminfo_.reset();
  }
}

linuxhost::Meminfo LinuxHostStatistics::meminfo() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (meminfo_) {
    return *meminfo_;
  }
  const auto text = meminfoFile_.read();
  linuxhost::Meminfo figures = text ? linuxhost::parseMeminfo(*text) : linuxhost::Meminfo{};
  // Outside a reading nothing is cached, so every call rereads the file. A missing file gives
  // empty figures, which a reading also caches.
  if (readings_ > 0) {
    meminfo_ = figures;
  }
  return figures;
}

std::optional<VMStatistics> LinuxHostStatistics::vmStatistics() {
  const auto page = pageSize();
  // None when the page size, total memory or available memory is unknown.
  return page ? linuxhost::vmStatistics(meminfo(), *page) : std::nullopt;
}

std::optional<uint64_t> LinuxHostStatistics::pageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? std::optional<uint64_t>(static_cast<uint64_t>(size)) : std::nullopt;
}

std::optional<uint64_t> LinuxHostStatistics::swapUsedBytes() { return linuxhost::swapUsedBytes(meminfo()); }

std::optional<uint64_t> LinuxHostStatistics::swapTotalBytes() { return meminfo().swapTotal; }

std::optional<int32_t> LinuxHostStatistics::memoryPressureLevel() {
  const auto text = pressure_.read();
  return text ? linuxhost::parseMemoryPressureLevel(*text) : std::nullopt;
}

// When no zone has a readable temperature, this reads as 0.
int64_t LinuxHostStatistics::thermalState() { return linuxhost::readThermalState(sysRoot_).value_or(0); }

HostStatistics& machineHostStatistics() {
  static LinuxHostStatistics statistics("/proc", "/sys");
  return statistics;
}

}  // namespace platform
