#include "core/collector-support/FaultSignalCatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/collector-support/CollectorSignals.h"

namespace {

// The write end of the catcher in force; -1 when none is.
std::atomic<int> currentWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void onFault(int signal, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  const int writeEnd = currentWriteEnd.load();
  if (writeEnd >= 0 && info != nullptr && CollectorSignals::sentByAnotherProcess(info->si_code, info->si_pid, ::getpid())) {
    // One byte is all the loop needs; a full pipe already holds a stop.
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
    return;
  }
  // A real fault: the default action, as if nothing had caught it. The
  // signal sent again is blocked until the handler returns, and then ends
  // the process.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

FaultSignalCatcher::FaultSignalCatcher() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the pipe for fault signals");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  previousWriteEnd_ = currentWriteEnd.exchange(writeEnd_);
  struct sigaction action {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : CollectorSignals::faults()) {
    struct sigaction previous {};
    if (::sigaction(signal, &action, &previous) == 0) {
      previousActions_.emplace_back(signal, previous);
    }
  }
}

FaultSignalCatcher::~FaultSignalCatcher() {
  for (const auto& [signal, previous] : previousActions_) {
    ::sigaction(signal, &previous, nullptr);
  }
  currentWriteEnd.store(previousWriteEnd_);
  ::close(writeEnd_);
  if (readEnd_ >= 0) {
    ::close(readEnd_);
  }
}

int FaultSignalCatcher::releaseReadEnd() { return std::exchange(readEnd_, -1); }
