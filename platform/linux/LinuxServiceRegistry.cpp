/*
 * Answers service-class queries from sysfs: one battery's properties from power_supply, display
 * controllers and GPU load from drm, and input idle time from logind. LinuxServiceRegistry caches
 * each class's answer and the drm entry list only while a reading is open. Readings are counted by
 * beginReading and endReading, so queries within one reading agree, and the caches are cleared
 * when the last reading ends. Lookups run outside the mutex, which guards only the caches and the
 * count.
 */
#include "platform/linux/LinuxServiceRegistry.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/ServiceProperties.h"
#include "platform/linux/Logind.h"
#include "platform/linux/SysFiles.h"

namespace platform {

namespace Keys = ServiceProperties;

namespace linuxservices {

namespace {

// Whether a name is "card" followed by digits only.
bool isCardName(const std::string& name) {
  // At least one digit must follow "card". "card0" passes; "card" alone fails. "card0-eDP-1" fails
  // at its dash.
  if (name.size() <= 4 || name.rfind("card", 0) != 0) {
    return false;
  }
  return name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// The connector part of "card0-eDP-1", or none for other names.
std::optional<std::string> connectorName(const std::string& name) {
  // Splits at the first dash. "card0-eDP-1" gives "eDP-1", while "card0-" and a name with no dash
  // give none.
  const auto dash = name.find('-');
  if (dash == std::string::npos || !isCardName(name.substr(0, dash)) || dash + 1 == name.size()) {
    return std::nullopt;
  }
  return name.substr(dash + 1);
}

// Matching is by prefix, so "eDP-1" counts as built in and "HDMI-A-1" as external.
bool isBuiltInConnector(const std::string& connector) {
  for (const char* prefix : {"eDP", "LVDS", "DSI"}) {
    if (connector.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

// A µ-unit reading that is present and not negative.
std::optional<int64_t> reading(const std::filesystem::path& folder, const char* name) {
  // A negative or unreadable value is treated as absent.
  const auto value = sysfiles::readInteger(folder / name);
  return value && *value >= 0 ? value : std::nullopt;
}

// llround rounds halves away from zero, e.g. 2.5 gives 3.
int64_t roundedDivision(double numerator, double denominator) { return std::llround(numerator / denominator); }

// Whether an external supply is online: none without any mains supply.
std::optional<bool> externalPowerOnline(const std::filesystem::path& folder,
                                        const std::vector<std::string>& names) {
  // Stays none until a Mains supply is seen. After that it is true if any Mains supply reads
  // online 1, e.g. Mains supplies at 0 and 1 give true.
  std::optional<bool> online;
  for (const auto& name : names) {
    if (sysfiles::readLine(folder / name / "type") != "Mains") {
      continue;
    }
    online = online.value_or(false) || sysfiles::readInteger(folder / name / "online") == 1;
  }
  return online;
}

}  // namespace

std::optional<PropertyValue::Dictionary> readBattery(const std::filesystem::path& sysRoot) {
  const auto folder = sysRoot / "class" / "power_supply";
  const auto names = sysfiles::entryNames(folder);
  std::optional<std::filesystem::path> battery;
  // The first entry in entryNames' order that is a battery, not of Device scope and not reading
  // present 0 wins. A missing present file does not exclude it.
  for (const auto& name : names) {
    const auto supply = folder / name;
    // Batteries of devices (mice, headsets) have scope "Device".
    if (sysfiles::readLine(supply / "type") != "Battery" || sysfiles::readLine(supply / "scope") == "Device" ||
        sysfiles::readInteger(supply / "present") == 0) {
      continue;
    }
    battery = supply;
    break;
  }
  if (!battery) {
    return std::nullopt;
  }

  PropertyValue::Dictionary properties;
  // A missing status reads as "", which counts as neither charging nor discharging.
  const std::string status = sysfiles::readLine(*battery / "status").value_or("");
  const auto designMicrovolts = reading(*battery, "voltage_min_design");
  // The design voltage, when given, is used both for the reported voltage and for the current
  // derived from power.
  const auto voltageMicrovolts = designMicrovolts ? designMicrovolts : reading(*battery, "voltage_now");

  // Capacities in mAh: from charge, else from energy at the design voltage;
  // else the percent as a capacity out of 100.
  std::optional<int64_t> currentCapacity;
  std::optional<int64_t> maxCapacity;
  bool capacitiesInMilliampereHours = false;
  // charge_* is in µAh, and dividing by 1000 truncates to mAh, e.g. 4'523'900 gives 4523.
  if (const auto now = reading(*battery, "charge_now"), full = reading(*battery, "charge_full"); now && full) {
    currentCapacity = *now / 1000;
    maxCapacity = *full / 1000;
    capacitiesInMilliampereHours = true;
  } else if (const auto energyNow = reading(*battery, "energy_now"), energyFull = reading(*battery, "energy_full");
             energyNow && energyFull && designMicrovolts && *designMicrovolts > 0) {
    // µWh ÷ µV = Ah.
    currentCapacity = roundedDivision(static_cast<double>(*energyNow) * 1000.0, static_cast<double>(*designMicrovolts));
    // For example, 57'000'000 µWh × 1000 ÷ 11'400'000 µV gives 5000 mAh.
    maxCapacity = roundedDivision(static_cast<double>(*energyFull) * 1000.0, static_cast<double>(*designMicrovolts));
    capacitiesInMilliampereHours = true;
  } else if (const auto percent = reading(*battery, "capacity")) {
    // With the percent fallback the capacities are a share of 100, so batteryData is left out
    // below.
    currentCapacity = *percent;
    maxCapacity = 100;
  }
  if (currentCapacity) {
    properties.emplace_back(Keys::currentCapacity, *currentCapacity);
  }
  if (maxCapacity) {
    properties.emplace_back(Keys::maxCapacity, *maxCapacity);
  }
  // externalConnected is reported only when some Mains supply exists.
  if (const auto external = externalPowerOnline(folder, names)) {
    properties.emplace_back(Keys::externalConnected, *external);
  }
  properties.emplace_back(Keys::isCharging, status == "Charging");

  // The current in mA, from current_now or else power_now ÷ voltage.
  std::optional<int64_t> milliamperes;
  // current_now skips the non-negative filter and its magnitude is taken, e.g. −1'500'000 µA gives
  // 1500 mA. The sign is set from status below.
  if (const auto microamperes = sysfiles::readInteger(*battery / "current_now")) {
    milliamperes = std::llabs(*microamperes) / 1000;
  } else if (const auto microwatts = reading(*battery, "power_now"); microwatts && voltageMicrovolts &&
                                                                     *voltageMicrovolts > 0) {
    // µW × 1000 ÷ µV gives mA, e.g. 15'000'000 µW at 12'000'000 µV give 1250 mA.
    milliamperes = roundedDivision(static_cast<double>(*microwatts) * 1000.0, static_cast<double>(*voltageMicrovolts));
  }
  // Any other status, such as Full, reports an amperage of 0 even when a current was read.
  int64_t signedMilliamperes = 0;
  if (milliamperes && status == "Discharging") {
    signedMilliamperes = -*milliamperes;
  } else if (milliamperes && status == "Charging") {
    signedMilliamperes = *milliamperes;
  }
  if (milliamperes) {
    properties.emplace_back(Keys::amperage, signedMilliamperes);
  }
  if (voltageMicrovolts) {
    // µV to mV, truncating.
    properties.emplace_back(Keys::voltage, *voltageMicrovolts / 1000);
  }
  if (const auto seconds = reading(*battery, "time_to_empty_now")) {
    // Seconds to whole minutes, truncating.
    properties.emplace_back(Keys::avgTimeToEmpty, *seconds / 60);
  }
  // Both capacities are set whenever this flag is true.
  if (capacitiesInMilliampereHours) {
    properties.emplace_back(Keys::batteryData,
                            PropertyValue::Dictionary{{std::string(Keys::fullChargeCapacity), *maxCapacity},
                                                      {std::string(Keys::remainingCapacity), *currentCapacity}});
  }
  // On battery the whole machine runs from it: its drain is the system load.
  if (signedMilliamperes < 0 && voltageMicrovolts) {
    // mA × µV ÷ 1'000'000 gives mW, e.g. 1250 mA at 12'000'000 µV give 15'000 mW.
    const int64_t milliwatts =
        roundedDivision(static_cast<double>(-signedMilliamperes) * static_cast<double>(*voltageMicrovolts), 1'000'000.0);
    properties.emplace_back(Keys::powerTelemetryData,
                            PropertyValue::Dictionary{{std::string(Keys::systemLoad), milliwatts}});
  }
  return properties;
}

std::optional<std::vector<std::string>> drmEntries(const std::filesystem::path& sysRoot) {
  bool exists = false;
  // `exists` tells a missing drm folder (none) from an empty one (an empty list).
  auto names = sysfiles::entryNames(sysRoot / "class" / "drm", &exists);
  return exists ? std::optional(std::move(names)) : std::nullopt;
}

std::optional<std::vector<PropertyValue::Dictionary>> displayControllers(
    const std::filesystem::path& sysRoot, const std::optional<std::vector<std::string>>& drmNames) {
  // A missing drm folder gives none rather than an empty list, and lookUp passes that on as it is.
  if (!drmNames) {
    return std::nullopt;
  }
  const auto folder = sysRoot / "class" / "drm";
  std::vector<PropertyValue::Dictionary> controllers;
  int externalIndex = 0;
  for (const auto& name : *drmNames) {
    const auto connector = connectorName(name);
    if (!connector) {
      continue;
    }
    const auto status = sysfiles::readLine(folder / name / "status");
    const auto dpms = sysfiles::readLine(folder / name / "dpms");
    // A connector without a readable status is skipped. A missing dpms counts as off.
    if (!status) {
      continue;
    }
    const bool on = *status == "connected" && dpms == "On";
    // External connectors are numbered DCPEXT0, DCPEXT1… in listing order, counting only those
    // with a status. Every built-in one is "DCP".
    const std::string role = isBuiltInConnector(*connector) ? "DCP" : "DCPEXT" + std::to_string(externalIndex++);
    controllers.push_back(
        PropertyValue::Dictionary{{std::string(Keys::role), role}, {std::string(Keys::dcpPowerState), on ? 1 : 0}});
  }
  return controllers;
}

std::vector<PropertyValue::Dictionary> accelerators(const std::filesystem::path& sysRoot,
                                                    const std::optional<std::vector<std::string>>& drmNames) {
  const auto folder = sysRoot / "class" / "drm";
  std::vector<PropertyValue::Dictionary> found;
  // A missing drm folder gives an empty list here. A card without gpu_busy_percent is skipped.
  for (const auto& name : drmNames.value_or(std::vector<std::string>{})) {
    if (!isCardName(name)) {
      continue;
    }
    if (const auto percent = sysfiles::readInteger(folder / name / "device" / "gpu_busy_percent")) {
      found.push_back(PropertyValue::Dictionary{
          {std::string(Keys::performanceStatistics),
           PropertyValue::Dictionary{{std::string(Keys::deviceUtilization), *percent}}}});
    }
  }
  return found;
}

}  // namespace linuxservices

LinuxServiceRegistry::LinuxServiceRegistry(std::filesystem::path sysRoot, Logind* logind,
                                           std::function<uint64_t()> monotonicNs)
    : sysRoot_(std::move(sysRoot)), logind_(logind), monotonicNs_(std::move(monotonicNs)) {}

// Readings nest. The caches fill only while this count is above zero.
void LinuxServiceRegistry::beginReading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++readings_;
}

void LinuxServiceRegistry::endReading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An endReading at zero is ignored. The end of the last open reading clears both caches.
  if (readings_ > 0 && --readings_ == 0) {
    answers_.clear();
    drmNames_.reset();
  }
}

// Checks the cache under the lock, reads sysfs unlocked, then stores the result only if a reading
// is open. Outside a reading, every call reads afresh.
std::optional<std::vector<std::string>> LinuxServiceRegistry::drmNames() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (drmNames_) {
      return *drmNames_;
    }
  }
  auto names = linuxservices::drmEntries(sysRoot_);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (readings_ > 0) {
    drmNames_ = names;
  }
  return names;
}

std::optional<std::vector<PropertyValue::Dictionary>> LinuxServiceRegistry::services(std::string_view className) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto answered = answers_.find(className); answered != answers_.end()) {
      return answered->second;
    }
  }
  auto answer = lookUp(className);
  const std::lock_guard<std::mutex> lock(mutex_);
  // Outside a reading nothing is stored. If two threads look up the same class at once, the later
  // insert_or_assign wins.
  if (readings_ > 0) {
    answers_.insert_or_assign(std::string(className), answer);
  }
  return answer;
}

// Battery and accelerator classes give a possibly empty list, and display gives none without a drm
// folder. The input class gives an empty list without logind or an idle time, and so does any
// other class.
std::optional<std::vector<PropertyValue::Dictionary>> LinuxServiceRegistry::lookUp(std::string_view className) {
  std::vector<PropertyValue::Dictionary> found;
  if (className == Keys::batteryClass) {
    if (auto battery = linuxservices::readBattery(sysRoot_)) {
      found.push_back(std::move(*battery));
    }
  } else if (className == Keys::displayClass) {
    // Display and accelerator lookups share the cached drm listing within a reading.
    return linuxservices::displayControllers(sysRoot_, drmNames());
  } else if (className == Keys::acceleratorClass) {
    found = linuxservices::accelerators(sysRoot_, drmNames());
  } else if (className == Keys::inputClass) {
    if (logind_) {
      // The current monotonic time is the reference from which logind's idle time is measured.
      if (const auto idle = logind_->idleNs(monotonicNs_())) {
        found.push_back(PropertyValue::Dictionary{{std::string(Keys::hidIdleTime), *idle}});
      }
    }
  }
  return found;
}

}  // namespace platform
