#include "core/collector-support/CollectorSignals.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "core/collector-support/FaultSignalCatcher.h"

namespace collector_signals_test {

// Runs `body` in a forked child that writes no core file, with a catcher in
// force; the child tells it is ready with one byte on `ready`'s write end.
// Returns the child's wait status.
int statusOfChild(const std::function<void(FaultSignalCatcher&)>& body, const std::function<void(pid_t)>& parent) {
  int ready[2];
  if (::pipe(ready) != 0) {
    ADD_FAILURE() << "no pipe";
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    FaultSignalCatcher catcher;
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) {
      ::_exit(100);
    }
    body(catcher);
    ::_exit(101);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (started) {
    parent(pid);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(CollectorSignalsTest, NamesAsTheStopLineShowsThem) {
  struct Case {
    int signal;
    std::string name;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
      {SIGUSR1, "SIGUSR1"},
      {SIGPOLL, "SIGPOLL"},
      {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 1, "SIGRTMIN+1"},
      {SIGRTMAX - 1, "SIGRTMIN+" + std::to_string(SIGRTMAX - 1 - SIGRTMIN)},
      {SIGRTMAX, "SIGRTMAX"},
      {0, "signal 0"},
      {SIGRTMAX + 1, "signal " + std::to_string(SIGRTMAX + 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorSignals::name(c.signal), c.name) << c.signal;
  }
}

// Who sent a fault signal, as the handler sees it: another process by
// kill(), sigqueue() or tgkill() (from outside the pid namespace the sender
// reads as 0), or the process itself (abort() and raise() use tgkill), or
// the kernel for a real fault.
TEST(CollectorSignalsTest, OnlyAFaultSignalAnotherProcessSentCountsAsSent) {
  constexpr pid_t self = 4242;
  constexpr pid_t other = 17;
  struct Case {
    int code;
    pid_t sender;
    bool sent;
  };
  const Case cases[] = {
      {SI_USER, other, true},       {SI_QUEUE, other, true},     {SI_TKILL, other, true},
      {SI_USER, 0, true},           {SI_USER, self, false},      {SI_QUEUE, self, false},
      {SI_TKILL, self, false},      {SEGV_MAPERR, 0, false},     {BUS_ADRERR, 0, false},
      {ILL_ILLOPN, 0, false},       {TRAP_BRKPT, 0, false},      {SI_KERNEL, 0, false},
      {SI_TIMER, other, false},     {SI_ASYNCIO, other, false},  {SI_MESGQ, other, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorSignals::sentByAnotherProcess(c.code, c.sender, self), c.sent)
        << "code " << c.code << " from " << c.sender;
  }
}

// Each fault signal another process sends comes out of the catcher's pipe as
// its number, and the process goes on.
TEST(CollectorSignalsTest, AFaultSignalFromAnotherProcessIsPassedOnThroughThePipe) {
  for (const int signal : CollectorSignals::faults()) {
    SCOPED_TRACE(CollectorSignals::name(signal));
    const int status = statusOfChild(
        [](FaultSignalCatcher& catcher) {
          const int readEnd = catcher.releaseReadEnd();
          pollfd watch{readEnd, POLLIN, 0};
          unsigned char number = 0;
          while (::poll(&watch, 1, -1) < 0 || ::read(readEnd, &number, 1) != 1) {
          }
          ::_exit(number);
        },
        [signal](pid_t child) { ::kill(child, signal); });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), signal);
  }
}

// A fault of the process itself ends it by the signal, as without the
// catcher: abort(), a signal it sends itself, an illegal instruction.
TEST(CollectorSignalsTest, AFaultOfTheProcessItselfKeepsItsDefaultAction) {
  struct Case {
    const char* what;
    int signal;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"abort()", SIGABRT, [] { std::abort(); }},
      {"raise(SIGBUS)", SIGBUS, [] { ::raise(SIGBUS); }},
      {"kill(itself, SIGSEGV)", SIGSEGV, [] { ::kill(::getpid(), SIGSEGV); }},
      {"an illegal instruction", SIGILL, [] { __builtin_trap(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = statusOfChild([&c](FaultSignalCatcher&) { c.fault(); }, [](pid_t) {});
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
}

}  // namespace collector_signals_test
