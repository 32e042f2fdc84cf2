/*
 * Keeps the battery draw to plan with. refresh starts a read only when the status reports a newest
 * sample other than the loaded one, and apply folds the result into watts_. loadedSample_ moves
 * forward only on a successful read, so a failed pass is read again next time.
 */
#include "ui/model/BatteryForecastModel.h"

#include <algorithm>

#include <QPointer>

#include "ui/foundations/program/DebugLog.h"
#include "core/reader/BatteryForecast.h"
#include "ui/foundations/services/StoreMessages.h"

BatteryForecastModel::BatteryForecastModel(std::shared_ptr<StoreReads> store, AppEnvironment environment,
                                           QObject* parent)
    : QObject(parent),
      watts_([this] { emit wattsChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)) {}

void BatteryForecastModel::refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  // With loadedSample_ at 1000, a status whose newest sample is 1000 skips the read and calls done
  // at once; 1060 starts one.
  const bool hasNewSample = DatabaseStatus::hasSamples(status) &&
                            status->summary->lastSampleAt && status->summary->lastSampleAt != loadedSample_;
  if (!hasNewSample) {
    if (done) {
      done();
    }
    return;
  }
  const int64_t sample = *status->summary->lastSampleAt;
  // The read reaches the later of the sample time and the clock: sample 1060 with the clock at
  // 1050 reads up to 1060.
  const int64_t at = std::max(sample, wholeUnixSeconds(environment_.now()));
  store_->readBatteryDraw(at, [self = QPointer<BatteryForecastModel>(this), sample,
                               done = std::move(done)](ReadResult<BatteryDrawHistory> result) {
    // The model went away while the read ran: nothing is applied, and done is not called.
    if (!self) {
      return;
    }
    self->apply(sample, result);
    if (done) {
      done();
    }
  });
}

void BatteryForecastModel::apply(int64_t sample, const ReadResult<BatteryDrawHistory>& result) {
  if (!result.hasValue()) {
    DebugLog::batteryForecastFailed(StoreMessages::message(result.error()));
    return;
  }
  // The old value is passed in, so the new blend replaces it only by the step rule in
  // BatteryForecast.
  watts_.set(BatteryForecast::stableWatts(watts_.get(), BatteryForecast::blendedWatts(result.value())));
  loadedSample_ = sample;
}
