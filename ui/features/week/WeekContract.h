#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/foundations/program/StateMessage.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/week/WeekData.h"

class QObject;

// What the app model and the Week section's host ask of the section's model
// (WeekModel). Main thread only.
class WeekContract {
 public:
  WeekContract() = default;
  WeekContract(const WeekContract&) = delete;
  WeekContract& operator=(const WeekContract&) = delete;
  virtual ~WeekContract() = default;

  // Loads this week and last week day by day unless the load key is
  // unchanged. `done` runs on the main thread when the load is over, unless
  // the model went away meanwhile. Never fails: a failure stays in the model.
  virtual void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) = 0;

  // The last successful load, kept through failures.
  virtual const std::optional<WeekData>& data() const = 0;
  // The user's sentence for the last failed load.
  virtual const std::optional<std::string>& error() const = 0;

  // The database's notice (`settingsStarts` as for StateMessages::database),
  // else "Cannot read the week" after a failed load.
  virtual std::optional<StateMessage> notice(const std::optional<DatabaseStatus>& status,
                                             bool settingsStarts) const = 0;

  // Calls `changed` after each change of the data or the error, on the main
  // thread while `context` lives.
  virtual void observe(QObject* context, std::function<void()> changed) = 0;

  // `co_await model.loading(status)`: the same in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { load(status, std::move(done)); });
  }
};
