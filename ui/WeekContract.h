#pragma once

#include <functional>
#include <optional>

#include "ui/AsyncTask.h"
#include "ui/DatabaseStatus.h"

// What the app model asks of the Week section's model (WeekModel). Main
// thread only.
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

  // `co_await model.loading(status)`: the same in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { load(status, std::move(done)); });
  }
};
