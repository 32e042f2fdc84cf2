#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "core/reader/BatteryStatus.h"
#include "desktop/AsyncTask.h"
#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/features/consumers/ConsumerScope.h"
#include "ui/features/consumers/ConsumersContent.h"
#include "ui/foundations/services/DatabaseStatus.h"

class QObject;

// What the app model and the Consumers section's host ask of the section's
// model (ReportModel): its refresh for the database status of the moment, and
// what the section shows and sets. Main thread only.
class ReportContract {
 public:
  ReportContract() = default;
  ReportContract(const ReportContract&) = delete;
  ReportContract& operator=(const ReportContract&) = delete;
  virtual ~ReportContract() = default;

  // Reloads the consumers report when its load key changed. `done` runs on
  // the main thread when the refresh is over, unless the model went away
  // meanwhile. Never fails: a failed load stays inside the model.
  virtual void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) = 0;

  // The chosen period and metric; a new one loads at once.
  virtual ConsumerPeriod period() const = 0;
  virtual void setPeriod(ConsumerPeriod period) = 0;
  virtual ConsumerMetric metric() const = 0;
  virtual void setMetric(ConsumerMetric metric) = 0;
  // The metrics and periods offered for the battery status.
  virtual std::vector<ConsumerMetric> metrics() const = 0;
  virtual std::vector<ConsumerPeriod> periods() const = 0;
  virtual const BatteryStatus& batteryStatus() const = 0;
  // The notice that replaces or tops the list; `settingsStarts` as for
  // StateMessages::database.
  virtual std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status,
                                              bool settingsStarts) const = 0;
  // The list for a scope; none before a report was loaded.
  virtual std::optional<ConsumersContent> consumersContent(ConsumerScope scope) const = 0;
  // Calls `changed` after each change of what the section shows (period,
  // metric, report, battery, battery status, error), on the main thread
  // while `context` lives.
  virtual void observe(QObject* context, std::function<void()> changed) = 0;

  // `co_await model.refreshing(status)`: the same in a coroutine.
  auto refreshing(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refresh(status, std::move(done)); });
  }
};
