#pragma once

// The steps the smoke programs that run the app in their own process share:
// waiting for a condition while this process's event loop turns, and
// checking and counting what holds.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "desktop/WorkerThreads.h"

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

// Where a smoke program that makes the app in its own process cannot run:
// the exit status it ends with (77 without an X display, 2 without the app
// program and the screenshots' folder), after saying why; none once it can,
// with Qt set to draw on the X display.
inline std::optional<int> cannotRun(int argc, char** argv, const std::string& name) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "%s: skipped, no X display (run it with tests/smoke/window-return)\n", name.c_str());
    return 77;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <Quillmere program> <folder for the screenshots>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  return std::nullopt;
}

// Once the app is gone: lets the work it left in the background end and
// hands its results back, as the app's event loop would have, so that
// nothing waits for them when this program ends.
inline void settle() {
  // A result handed back may start more work (a read after a read, the
  // service manager asked after the status, a busy database's read asked
  // again shortly), so hand results back for a while that covers them on a
  // loaded machine.
  QElapsedTimer quiet;
  quiet.start();
  while (!quiet.hasExpired(5000)) {
    WorkerThreads::shared()->waitForDone();
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

inline void check(bool holds, const std::string& what) {
  std::printf("%s: %s\n", what.c_str(), holds ? "yes" : "NO");
  if (!holds) {
    ++failures;
  }
}

}  // namespace smoke
