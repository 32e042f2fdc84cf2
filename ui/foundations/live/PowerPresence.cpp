/*
 * Turns a live frame, the stored history or the /sys tree into PowerSources, and decide merges the
 * three witnesses into one verdict per source. decide reads each field through a member pointer,
 * so battery and meter follow the same rule.
 */
#include "ui/foundations/live/PowerPresence.h"

#include "platform/linux/LinuxServiceRegistry.h"
#include "platform/linux/PowercapEnergy.h"

namespace PowerPresence {

PowerSources decide(const PowerEvidence& evidence) {
  // Per field: the machine's word, else the remembered one, else true; the history's word, else
  // the remembered one, else false; either being true wins. Example: machine says no battery,
  // history silent, remembered yes gives true.
  const auto field = [&](bool PowerSources::* source) {
    const std::optional<bool> remembered =
        evidence.remembered ? std::optional<bool>((*evidence.remembered).*source) : std::nullopt;
    const bool now = evidence.machine ? (*evidence.machine).*source : remembered.value_or(true);
    const bool recorded = evidence.recorded ? (*evidence.recorded).*source : remembered.value_or(false);
    return now || recorded;
  };
  return PowerSources{field(&PowerSources::battery), field(&PowerSources::meter)};
}

PowerSources ofFrame(const LiveFrame& frame) {
  const bool battery = frame.battery.has_value();
  // A battery counts as a meter too, since its discharge measures the draw.
  return PowerSources{battery, battery || frame.energyMeasured || frame.systemWatts().has_value()};
}

PowerSources ofLatest(const std::optional<LiveFrame>& latest) { return latest ? ofFrame(*latest) : PowerSources{}; }

std::optional<PowerSources> ofHistory(const RecordedPower& recorded) {
  if (!recorded.hasReadings) {
    return std::nullopt;
  }
  return PowerSources{recorded.battery, recorded.battery || recorded.power};
}

PowerSources ofMachine(const std::string& sysRoot) {
  const bool battery = platform::linuxservices::readBattery(sysRoot).has_value();
  // The energy counters are read once here, only to learn whether they are readable.
  return PowerSources{battery, battery || platform::PowercapEnergy(sysRoot).read().readable};
}

bool has(const PowerSources& sources, bool recorded) { return recorded || sources.battery; }

}  // namespace PowerPresence
