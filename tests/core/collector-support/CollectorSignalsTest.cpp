#include "core/collector-support/CollectorSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace collector_signals_test {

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

}  // namespace collector_signals_test
