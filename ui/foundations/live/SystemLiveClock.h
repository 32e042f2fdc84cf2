#pragma once

#include "ui/foundations/services/LiveClock.h"

// The app's clock: the wall clock for dates, CLOCK_BOOTTIME for instants and
// waits. A wait is a timerfd on CLOCK_BOOTTIME watched by the event loop, so
// it keeps counting through a suspend and a wait whose end fell into one
// finishes right after wake (Qt's own timers use CLOCK_MONOTONIC, which
// stops in suspend). No thread blocks while it waits.
class SystemLiveClock final : public LiveClock {
 public:
  Date now() const override;
  std::chrono::nanoseconds instant() const override;
  void sleep(std::chrono::nanoseconds duration, const CancellationToken& token,
             std::function<void(SleepResult)> done) override;
};
