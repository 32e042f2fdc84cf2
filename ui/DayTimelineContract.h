#pragma once

#include <functional>
#include <optional>

#include "ui/AsyncTask.h"
#include "ui/DatabaseStatus.h"

class UserDefaults;

// What the app and its model ask of the Timeline section's model
// (DayTimelineModel). Main thread only.
class DayTimelineContract {
 public:
  DayTimelineContract() = default;
  DayTimelineContract(const DayTimelineContract&) = delete;
  DayTimelineContract& operator=(const DayTimelineContract&) = delete;
  virtual ~DayTimelineContract() = default;

  // Keeps `defaults` (which outlive the model) for later writes of the
  // chosen span, and starts the window at the span stored under
  // "timelineSpan" when it names one. The start-up calls it once.
  virtual void attachDefaults(UserDefaults& defaults) = 0;

  // Loads the timeline of the current window and scope unless the load key
  // is unchanged. `done` runs on the main thread when the load is over,
  // unless the model went away meanwhile. Never fails: a failure stays in
  // the model.
  virtual void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) = 0;

  // `co_await model.loading(status)`: the same in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { load(status, std::move(done)); });
  }
};
