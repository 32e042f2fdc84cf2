#pragma once

// Runs an operation of the app to its end in a test: virtual time moves to
// each wait's end and the event loop turns between them.

#include <QCoreApplication>

#include "ui/foundations/services/Task.h"
#include "ui/foundations/live/VirtualLiveClock.h"

namespace testing_support {

// Turns the clock and the event loop until `finished` is set; false when it
// never was (after a bounded number of turns).
inline bool finishOnClock(const bool& finished, VirtualLiveClock& clock) {
  for (int turn = 0; !finished && turn < 10000; ++turn) {
    if (!clock.advanceToNextWait()) {
      QCoreApplication::processEvents();
    }
  }
  return finished;
}

// Starts the task and runs it to its end; false when it did not end.
inline bool runOnClock(Task task, VirtualLiveClock& clock) {
  bool finished = false;
  TaskRunning::run(std::move(task), [&finished] { finished = true; });
  return finishOnClock(finished, clock);
}

}  // namespace testing_support
