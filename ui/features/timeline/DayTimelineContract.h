#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/foundations/program/StateMessage.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/features/timeline/TimelineMomentData.h"
#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineSpan.h"
#include "ui/features/timeline/TimelineWindow.h"

class QObject;
class UserDefaults;

// What the app, its model and the Timeline section's host ask of the
// section's model (DayTimelineModel). Main thread only.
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

  // Loads the usage report of the point nearest the selection; a failure
  // becomes the moment's error. `done` as for `load`.
  virtual void loadMoment(std::function<void()> done) = 0;

  // The window shown; a new one drops the selection.
  virtual const TimelineWindow& window() const = 0;
  // The user's scope for day windows; none lets each day choose.
  virtual const std::optional<TimelineScope>& chosenScope() const = 0;
  virtual void setChosenScope(std::optional<TimelineScope> scope) = 0;
  // The last loaded window, kept through failures.
  virtual const std::optional<DayTimelineData>& data() const = 0;
  // The user's sentence for the last failed load.
  virtual const std::optional<std::string>& error() const = 0;
  virtual bool isLoading() const = 0;
  // The moment picked on the chart; a new one drops the moment read.
  virtual std::optional<Date> selection() const = 0;
  virtual void setSelection(std::optional<Date> selection) = 0;
  // What was read for the selection.
  virtual const std::optional<TimelineMomentData>& moment() const = 0;

  // One window back (-1) or forward (+1), when that move is allowed.
  virtual void step(int64_t steps) = 0;
  // The window of the same span that ends now.
  virtual void showLatest() = 0;
  // The window of another span around the same end.
  virtual void changeSpan(TimelineSpan span) = 0;
  // Lets the next load choose a day's scope afresh, when it chose one itself.
  virtual void forgetAutomaticScope() = 0;

  // The database's notice (`settingsStarts` as for StateMessages::database),
  // else "Cannot read the timeline" after a failed load.
  virtual std::optional<StateMessage> notice(const std::optional<DatabaseStatus>& status,
                                             bool settingsStarts) const = 0;

  // Calls `changed` after each change of the window, the chosen scope, the
  // data, the error, the loading flag, the selection or the moment, on the
  // main thread while `context` lives.
  virtual void observe(QObject* context, std::function<void()> changed) = 0;

  // `co_await model.loading(status)`: the same in a coroutine.
  auto loading(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { load(status, std::move(done)); });
  }
  auto loadingMoment() {
    return awaitDone([this](std::function<void()> done) { loadMoment(std::move(done)); });
  }
};
