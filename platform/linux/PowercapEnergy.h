#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/SysFiles.h"

namespace platform {

// The CPU's energy counters of the kernel's powercap zones
// (class/powercap/intel-rapl:<n> under a /sys tree, used by Intel and AMD
// processors alike). Each package zone counts one domain: its "core"
// subzone where there is one (the cores alone), else the package. Zones
// that are not packages (psys, dram) are left out. The zones are found once,
// when the reader is made; their energy_uj is read at each reading.
// Nothing here throws; safe to use from one thread at a time.
class PowercapEnergy {
 public:
  // What one reading found.
  struct Reading {
    // Whether any domain's counter could be read.
    bool readable = false;
    // The energy the readable domains used since their last reading, in
    // nanojoules; 0 for a domain read for the first time (or again after it
    // could not be read).
    uint64_t energyNj = 0;
  };

  explicit PowercapEnergy(const std::string& sysRoot = "/sys");
  ~PowercapEnergy();
  PowercapEnergy(const PowercapEnergy&) = delete;
  PowercapEnergy& operator=(const PowercapEnergy&) = delete;

  Reading read();
  // The names of the domains found ("package-0", "core", …), in zone order.
  std::vector<std::string> domainNames() const;
  bool hasDomains() const { return !domains_.empty(); }

 private:
  struct Domain {
    std::string name;
    std::unique_ptr<sysfiles::KeptFile> energy;
    // Where the counter wraps to 0; none where unknown.
    std::optional<uint64_t> rangeUj;
    std::optional<uint64_t> lastUj;
  };

  std::vector<Domain> domains_;
};

}  // namespace platform
