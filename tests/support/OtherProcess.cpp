/*
 * Runs a body in a forked child connected by two pipes. The child reads its stdin from `input_`,
 * and the constructor waits for the child's first answer (up to 16 bytes). flockTool and collector
 * print a word once they hold the lock or fail to, then block reading stdin. end() closes `input_`
 * so they see end-of-file and exit, then reaps them.
 */
#include "tests/support/OtherProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "core/collector-support/CollectorLock.h"

namespace testing_support {

OtherProcess OtherProcess::flockTool(const std::string& file) {
  return OtherProcess([file] {
    // execlp replaces the child; if it returns, the constructor's _exit(0) ends the child.
    execlp("flock", "flock", "-x", file.c_str(), "sh", "-c", "echo held; read line", static_cast<char*>(nullptr));
  });
}

OtherProcess OtherProcess::collector(const std::string& database) {
  return OtherProcess([database] {
    auto lock = CollectorLock::tryAcquire(database);
    // The lock lives only in the child and is held until the read below returns.
    const char* answer = lock ? "held\n" : "busy\n";
    (void)::write(STDOUT_FILENO, answer, std::strlen(answer));
    char byte;
    (void)::read(STDIN_FILENO, &byte, 1);
  });
}

OtherProcess::OtherProcess(OtherProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), input_(std::exchange(other.input_, -1)), answer_(other.answer_) {}

OtherProcess::~OtherProcess() { end(); }

// Input must close before waitpid: the child blocks reading stdin, so waiting first would never
// return.
void OtherProcess::end() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

OtherProcess::OtherProcess(const std::function<void()>& body) {
  int toChild[2];
  int fromChild[2];
  // On failure, a test failure is recorded and the constructor returns without starting a child.
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // _exit keeps the child from running the parent's destructors and exit handlers.
    body();
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  input_ = toChild[1];
  char buffer[16];
  // One read returns as soon as the child writes. If the child exits without writing, the read
  // sees end-of-file and answer_ stays empty.
  const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
  answer_.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  ::close(fromChild[0]);
}

}  // namespace testing_support
