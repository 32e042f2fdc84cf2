#pragma once

// The steps the smoke programs that run the app in their own process share:
// waiting for a condition while this process's event loop turns, and
// checking and counting what holds.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>

namespace smoke {

// A loaded machine gets this long for each step.
inline constexpr int stepTime = 30000;

// The checks that did not hold.
inline int failures = 0;

// Runs this process's event loop until `done` holds or the step's time is over.
inline bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > stepTime) {
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  return true;
}

inline void check(bool holds, const std::string& what) {
  std::printf("%s: %s\n", what.c_str(), holds ? "yes" : "NO");
  if (!holds) {
    ++failures;
  }
}

}  // namespace smoke
