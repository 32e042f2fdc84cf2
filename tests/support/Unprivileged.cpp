/*
 * Runs a function in a forked child that has dropped root, and reports its outcome only as an exit
 * code.
 */
#include "tests/support/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace testing_support {

int runUnprivileged(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) {
    return 125;
  }
  if (child == 0) {
    // Someone who is not root is unprivileged already.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(unprivilegedUserID) != 0 ||
                           setuid(unprivilegedUserID) != 0)) {
      _exit(125);
    }
    int result = 124;
    try {
      result = body();
    } catch (const std::exception&) {
      // An escaped exception becomes 123 instead of unwinding through gtest's state in the child.
      result = 123;
    }
    _exit(result);
  }
  int status = 0;
  // A wait interrupted by a signal is retried; any other error reports 125.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return 125;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}

}  // namespace testing_support
