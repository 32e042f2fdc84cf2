// The app model's knowledge of the machine's battery and power meter, which
// every section and window reads from the live monitor.

#include <QPointer>

#include "ui/foundations/services/UserDefaults.h"
#include "ui/model/AppModel.h"

namespace {

// The last launch's conclusion, where both halves were kept.
std::optional<PowerSources> remembered(const UserDefaults& defaults) {
  const std::optional<bool> battery = defaults.boolValue(AppModel::hasBatteryKey);
  const std::optional<bool> meter = defaults.boolValue(AppModel::measuresPowerKey);
  if (!battery || !meter) {
    return std::nullopt;
  }
  return PowerSources{*battery, *meter};
}

void keep(UserDefaults& defaults, const PowerSources& sources) {
  if (remembered(defaults) != sources) {
    defaults.setBool(AppModel::hasBatteryKey, sources.battery);
    defaults.setBool(AppModel::measuresPowerKey, sources.meter);
  }
}

}  // namespace

void AppModel::knowPower(UserDefaults& defaults, const std::function<PowerSources()>& machinePower) {
  live_->rememberPower(remembered(defaults));
  if (machinePower) {
    live_->learnMachinePower(machinePower());
  }
  keep(defaults, live_->powerSources());
  connect(live_.get(), &LiveMonitor::powerSourcesChanged, this,
          [this, &defaults] { keep(defaults, live_->powerSources()); });
  // The history is asked once, when it first has readings: a full look at
  // each tier, cheap beside the status read. A failed read is asked again at
  // the next status.
  connect(this, &AppModel::statusChanged, this, [this] {
    if (recordedPowerAsked_ || !DatabaseStatus::hasSamples(status_.get())) {
      return;
    }
    recordedPowerAsked_ = true;
    store_->readRecordedPower([self = QPointer<AppModel>(this)](ReadResult<RecordedPower> result) {
      if (!self) {
        return;
      }
      if (result.hasValue()) {
        self->live_->learnRecordedPower(PowerPresence::ofHistory(result.value()));
      } else {
        self->recordedPowerAsked_ = false;
      }
    });
  });
}
