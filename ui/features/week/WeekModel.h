#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "ui/foundations/program/StateMessage.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/StoreReads.h"
#include "ui/features/week/WeekContract.h"
#include "ui/features/week/WeekData.h"

// The Week section's model: this calendar week so far, Monday first, beside
// the week before, day by day, with the findings of both. A load reads again
// only on a new day or a new sample, and a load asked while one for the same
// day and sample runs waits for that one instead of reading everything a
// second time. There is no load generation: each load's result is applied
// when it completes, and a failed load keeps the data shown. Main thread only; every property signals only when it really
// changes.
class WeekModel final : public QObject, public WeekContract {
  Q_OBJECT

 public:
  // The list limit of each day's usage report.
  static constexpr int64_t reportLimit = 500;

  WeekModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent = nullptr);

  // The periods of the day reports a load as of `now` reads, in the order it
  // asks for them: this week's days begun by then, those of the week before,
  // today's weekday of last week followed by that day up to this moment one
  // week ago.
  static std::vector<StoreReads::Window> reportPeriods(Date now, const TimeZone& zone);

  const std::optional<WeekData>& data() const override { return data_.get(); }
  const std::optional<std::string>& error() const override { return error_.get(); }
  // The key of the state the data was loaded for: the day's start and the
  // newest sample, "1794528000.0|1794567600".
  const std::optional<std::string>& loadedKey() const { return loadedKey_; }

  // Reads both weeks when the status has samples and the day or the newest
  // sample changed since the last successful load; while a read for that
  // day and sample runs, `done` comes when it ends.
  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr) override;
  using WeekContract::loading;

  std::optional<StateMessage> notice(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override;
  void observe(QObject* context, std::function<void()> changed) override;

 signals:
  void dataChanged();
  void errorChanged();

 private:
  // Reads both weeks as of `now` and applies the result unless the model
  // went away; a success stores `key`.
  AsyncTask loadWeek(Date now, std::string key, std::function<void()> done);

  ObservedValue<std::optional<WeekData>> data_;
  ObservedValue<std::optional<std::string>> error_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  std::optional<std::string> loadedKey_;
  // The keys of the reads that run, each with the loads waiting for it.
  std::map<std::string, std::vector<std::function<void()>>> running_;
};
