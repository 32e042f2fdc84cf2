#pragma once

#include <csignal>
#include <utility>
#include <vector>

// Catches the fault signals (CollectorSignals::faults) while it lives. One
// that another process sent (CollectorSignals::sentByAnotherProcess) is
// passed on as one byte, the signal's number, written to a pipe whose read
// end the collector's loop watches, so that it stops as on SIGTERM. Any
// other (a real fault of this process) gets its default action at once: the
// handler restores it and sends the signal again, so that the process ends
// with its core dump as if nothing had caught it.
//
// The handler only compares numbers, writes to the pipe, and calls
// sigaction() and raise(): all safe in a signal handler. Catchers nest: the
// one made last is in force, and each restores what was before it.
class FaultSignalCatcher {
 public:
  // Throws std::system_error when the pipe cannot be made.
  FaultSignalCatcher();
  ~FaultSignalCatcher();
  FaultSignalCatcher(const FaultSignalCatcher&) = delete;
  FaultSignalCatcher& operator=(const FaultSignalCatcher&) = delete;

  // The pipe's read end (non-blocking, closed on exec); the caller owns it
  // from then on. -1 after the first call.
  int releaseReadEnd();

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
  int previousWriteEnd_ = -1;
  std::vector<std::pair<int, struct sigaction>> previousActions_;
};
