#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QObject>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/StoreReads.h"

// The battery draw to plan with when the app estimates how long the battery
// lasts: the recent draw of the current run blended with the usual draw of
// the last two weeks, recomputed once per new recorded sample and changed
// only by a large enough step (BatteryForecast). Main thread only; `watts`
// signals only when it really changes.
class BatteryForecastModel final : public QObject {
  Q_OBJECT

 public:
  BatteryForecastModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent = nullptr);

  // The draw to plan with; none without enough recent data.
  const std::optional<double>& watts() const { return watts_.get(); }
  // The newest sample time (unix seconds) a forecast was computed for.
  const std::optional<int64_t>& loadedSample() const { return loadedSample_; }

  // Recomputes the forecast when `status` reports a newest sample other than
  // the loaded one; else does nothing. `done` runs on the main thread when
  // the pass is over (at once when nothing was read), unless the model went
  // away meanwhile. A failed read changes nothing and writes the debug
  // log's forecast failure, so the next pass reads again.
  void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr);

  // `co_await model.refreshing(status)`: the same pass in a coroutine.
  auto refreshing(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refresh(status, std::move(done)); });
  }

 signals:
  void wattsChanged();

 private:
  void apply(int64_t sample, const ReadResult<BatteryDrawHistory>& result);

  ObservedValue<std::optional<double>> watts_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  std::optional<int64_t> loadedSample_;
};
