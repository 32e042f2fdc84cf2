#include "tests/support/BoundedRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace testing_support {

// Runs a piece of work in a forked process and reads its answer over a pipe under a deadline;
// waitUntil separately polls a condition until a deadline. The child puts "=" before the answer so
// that an empty answer still differs from none, and it reports failure only through its exit
// status. The parent accepts the text only if it saw the end of output in time, the child exited
// with 0, and the text starts with "=".
std::optional<std::string> boundedRun(const std::function<std::string()>& work, std::chrono::milliseconds limit) {
  int channel[2];
  if (::pipe(channel) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    // A thrown exception exits with 2 and a failed write with 3; either makes the parent return
    // none.
    try {
      answer = "=";
      answer += work();
    } catch (...) {
      ::_exit(2);
    }
    size_t written = 0;
    while (written < answer.size()) {
      const ssize_t n = ::write(channel[1], answer.data() + written, answer.size() - written);
      if (n <= 0) ::_exit(3);
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd wait{channel[0], POLLIN, 0};
    // The timeout is recomputed from the deadline on each pass, so all the polls together wait no
    // longer than limit.
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[65536];
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ended = true;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(channel[0]);
  // Only a child that had not closed its end by the deadline is killed; waitpid then reaps it
  // either way.
  if (!ended) {
    ::kill(child, SIGKILL);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty() || text.front() != '=') {
    return std::nullopt;
  }
  return text.substr(1);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so one that already holds succeeds even with a zero
  // limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testing_support
