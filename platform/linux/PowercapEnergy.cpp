/*
 * Finds the intel-rapl package zones under <sysRoot>/class/powercap once, at construction, and
 * then totals their energy use at each read(). For each zone whose name starts with "package", it
 * prefers a direct subzone named "core". It keeps that zone's energy_uj as a KeptFile and records
 * max_energy_range_uj for wrap handling. read() turns each counter's change since the previous
 * reading into nanojoules and adds them with saturation. A domain without an earlier value adds
 * nothing that time.
 */
#include "platform/linux/PowercapEnergy.h"

#include <cstdint>
#include <filesystem>

#include "base/Numeric.h"
#include "platform/linux/ProcFiles.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t nanojoulesPerMicrojoule = 1000;

// "intel-rapl:<n>" (a package's zone) and "intel-rapl:<n>:<m>" (its subzones).
bool isZoneName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

std::optional<uint64_t> readUnsigned(const fs::path& path) {
  const auto line = sysfiles::readLine(path);
  return line ? procfs::parseUnsigned(*line) : std::nullopt;
}

}  // namespace

PowercapEnergy::PowercapEnergy(const std::string& sysRoot) {
  const fs::path powercap = fs::path(sysRoot) / "class" / "powercap";
  const bool keep = sysfiles::isKernelFileSystem(powercap);
  const std::vector<std::string> zones = sysfiles::entryNames(powercap);
  for (const std::string& zone : zones) {
    if (!isZoneName(zone, "intel-rapl:")) {
      continue;
    }
    const auto name = sysfiles::readLine(powercap / zone / "name");
    if (!name || name->rfind("package", 0) != 0) {
      continue;
    }
    fs::path chosen = powercap / zone;
    std::string chosenName = *name;
    for (const std::string& sub : zones) {
      // Only this zone's own subzones are considered; the first one named exactly "core", in
      // listing order, wins.
      if (isZoneName(sub, zone + ":") && sysfiles::readLine(powercap / sub / "name") == std::string("core")) {
        chosen = powercap / sub;
        chosenName = "core";
        break;
      }
    }
    Domain domain;
    domain.name = std::move(chosenName);
    domain.energy = std::make_unique<sysfiles::KeptFile>(chosen / "energy_uj", keep);
    domain.rangeUj = readUnsigned(chosen / "max_energy_range_uj");
    domains_.push_back(std::move(domain));
  }
}

PowercapEnergy::~PowercapEnergy() = default;

PowercapEnergy::Reading PowercapEnergy::read() {
  Reading reading;
  for (Domain& domain : domains_) {
    const auto text = domain.energy->read();
    const auto line = text ? procfs::word(*text, 0) : std::nullopt;
    const auto now = line ? procfs::parseUnsigned(*line) : std::nullopt;
    if (!now) {
      domain.lastUj.reset();  // gone or refused: counted again from its next reading
      continue;
    }
    reading.readable = true;
    if (domain.lastUj) {
      std::optional<uint64_t> used;
      // Wrap example: range 1000, last 900, now 50 → 1000 − 900 + 50 = 150 µJ. A drop with no
      // known range, or with last above the range, adds nothing but still becomes the new last
      // value.
      if (*now >= *domain.lastUj) {
        used = *now - *domain.lastUj;
      } else if (domain.rangeUj && *domain.lastUj <= *domain.rangeUj) {
        used = *domain.rangeUj - *domain.lastUj + *now;  // wrapped past its range
      }
      if (used) {
        const uint64_t nanojoules = procfs::scaled(*used, nanojoulesPerMicrojoule, 1);
        reading.energyNj = Numeric::saturatingAdd(reading.energyNj, nanojoules);
      }
    }
    domain.lastUj = now;
  }
  return reading;
}

std::vector<std::string> PowercapEnergy::domainNames() const {
  std::vector<std::string> names;
  for (const Domain& domain : domains_) {
    names.push_back(domain.name);
  }
  return names;
}

}  // namespace platform
