#pragma once

#include <functional>
#include <optional>

#include "ui/services/AsyncTask.h"
#include "ui/services/DatabaseStatus.h"

// What the app model asks of the Consumers section's model (ReportModel):
// its refresh for the database status of the moment. Main thread only.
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

  // `co_await model.refreshing(status)`: the same in a coroutine.
  auto refreshing(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refresh(status, std::move(done)); });
  }
};
