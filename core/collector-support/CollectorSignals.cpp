/*
 * Names the signal sets the collector treats as stopping, as faults or as ignored, and turns a
 * signal number into readable text. sentByAnotherProcess uses only its arguments, so it can run
 * inside a signal handler.
 */
#include "core/collector-support/CollectorSignals.h"

#include <csignal>
#include <cstring>

namespace CollectorSignals {

std::vector<int> stopping() {
  std::vector<int> signals{SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGXCPU};
  // SIGRTMIN and SIGRTMAX are run-time values in the C library, so the range is built by a loop.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    signals.push_back(signal);
  }
  return signals;
}

std::vector<int> faults() { return {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}; }

bool sentByAnotherProcess(int code, pid_t sender, pid_t self) {
  // Signals the kernel raises have a positive si_code and fail this test.
  return (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) && sender != self;
}

std::vector<int> ignored() { return {SIGPIPE, SIGXFSZ}; }

std::string name(int signal) {
  // The C library's real-time range starts above the kernel's: it keeps the
  // first few for itself.
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
    if (signal == SIGRTMAX) {
      return "SIGRTMAX";
    }
    // For example, SIGRTMIN plus 3 gives "SIGRTMIN+3".
    return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  }
  if (const char* abbreviation = ::sigabbrev_np(signal)) {
    return std::string("SIG") + abbreviation;
  }
  return "signal " + std::to_string(signal);
}

}  // namespace CollectorSignals
