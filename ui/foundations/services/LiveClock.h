#pragma once

#include <chrono>
#include <functional>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/CancellationToken.h"

// How a wait on a live clock ended.
enum class SleepResult { elapsed, cancelled };

// What time it is and how to wait, for the app's time-driven loops (live
// sampling, refresh passes, polls). The app uses SystemLiveClock; tests use
// VirtualLiveClock, whose time moves only when the test says so. Call it on
// the main thread.
class LiveClock {
 public:
  LiveClock() = default;
  LiveClock(const LiveClock&) = delete;
  LiveClock& operator=(const LiveClock&) = delete;
  virtual ~LiveClock() = default;

  // The wall-clock date.
  virtual Date now() const = 0;
  // The continuous clock, which keeps counting while the machine sleeps:
  // elapsed times are differences of two instants.
  virtual std::chrono::nanoseconds instant() const = 0;

  // Calls `done` on the main thread, from the event loop, once `duration`
  // has passed on the continuous clock (`elapsed`), or soon after `token` is
  // cancelled (`cancelled`), whichever comes first; never from inside this
  // call. A duration of 0 or less ends at the next turn of the event loop.
  virtual void sleep(std::chrono::nanoseconds duration, const CancellationToken& token,
                     std::function<void(SleepResult)> done) = 0;

  // `co_await clock.sleepFor(duration, token)`: the same wait in a coroutine.
  auto sleepFor(std::chrono::nanoseconds duration, CancellationToken token) {
    return awaitCompletion<SleepResult>(
        [this, duration, token = std::move(token)](Completion<SleepResult> completion) {
          sleep(duration, token, std::move(completion));
        });
  }
};
