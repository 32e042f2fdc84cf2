/*
 * Starts a program in its own process group, with standard input from /dev/null and standard
 * output and error going into one pipe. A test can then read that pipe, wait for given text or for
 * the end, and signal the group. read drains the pipe into text_ and reap records the exit status
 * once; output, waitForOutput, wait and running are built from these two. The destructor kills the
 * group and closes the pipe, and environmentWith builds the environment list that Options takes.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow the strings' buffers, so they stay valid only while texts lives; the
// trailing null ends the list for exec.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (const std::string& text : texts) {
    result.push_back(const_cast<char*>(text.c_str()));
  }
  result.push_back(nullptr);
  return result;
}

int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  if (options.arguments.empty()) {
    throw std::invalid_argument("ChildProcess needs a program");
  }
  int pipe[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the program; the copies dup2 makes on 1 and
  // 2 do not carry the flag, so they survive exec.
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  // Built before the fork: the child only calls async-signal-safe functions.
  const std::vector<char*> argv = pointers(options.arguments);
  const std::vector<char*> envp = pointers(options.environment);
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    throw std::runtime_error("cannot fork");
  }
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    // Any failure before or in exec exits with 127, which the test then sees as the program's
    // status.
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(pipe[1], 1) < 0 || ::dup2(pipe[1], 2) < 0) {
      ::_exit(127);
    }
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Set here too, so a signal to the group cannot come before the child's own call.
  ::setpgid(pid_, pid_);
  ::close(pipe[1]);
  output_ = pipe[0];
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    // The group is killed before the blocking waitpid, so the wait cannot hang on a program that
    // still runs.
    signal(SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  } else {
    // The program ended; what it started may not have.
    signal(SIGKILL);
  }
  ::close(output_);
}

ChildProcess::Result ChildProcess::run(const Options& options, std::chrono::milliseconds limit) {
  ChildProcess child(options);
  const std::optional<int> status = child.wait(limit);
  return Result{status.value_or(-1), child.output()};
}

const std::string& ChildProcess::output() {
  read(std::chrono::milliseconds(0));
  return text_;
}

void ChildProcess::read(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd entry{output_, POLLIN, 0};
    // A negative remainder is clamped to 0, so once the time is used up poll only checks for data
    // and never blocks.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    char buffer[4096];
    const ssize_t count = ::read(output_, buffer, sizeof buffer);
    if (count <= 0) {
      // End of output: every writer is gone. Wait out the rest of the time
      // only when asked to, so callers' loops do not spin.
      if (count == 0 && limit.count() > 0) {
        reap();
        if (!status_) {
          ::usleep(20000);
        }
      }
      return;
    }
    text_.append(buffer, static_cast<size_t>(count));
    // Once data has come, only what is already waiting is read, so a steady writer does not keep
    // one call waiting for the whole limit.
    limit = std::chrono::milliseconds(0);
  }
}

void ChildProcess::reap() {
  if (status_) {
    return;
  }
  int raw = 0;
  // WNOHANG makes this a check only; status_ is set once, and every later call returns at once.
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = statusOf(raw);
  }
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (output().find(text) == std::string::npos) {
    reap();
    if (status_) {
      // The text is checked once more after the end, since the output read in the meantime may
      // hold it.
      return output().find(text) != std::string::npos;
    }
    if (Clock::now() >= end) {
      return false;
    }
    read(std::chrono::milliseconds(50));
  }
  return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    reap();
    if (status_) {
      // A last drain picks up output written before the exit.
      read(std::chrono::milliseconds(0));
      return status_;
    }
    if (Clock::now() >= end) {
      return std::nullopt;
    }
    read(std::chrono::milliseconds(20));
    ::usleep(5000);
  }
}

bool ChildProcess::running() {
  reap();
  return !status_;
}

void ChildProcess::signal(int number) const { ::kill(-pid_, number); }

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Entries are keyed by the name before the first "=", so a change replaces the whole entry and
    // the result comes out sorted by name.
    entries[text.substr(0, text.find('='))] = text;
  }
  for (const std::string& change : changes) {
    const size_t equals = change.find('=');
    if (equals == std::string::npos) {
      entries.erase(change);
    } else {
      entries[change.substr(0, equals)] = change;
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, entry] : entries) {
    result.push_back(entry);
  }
  return result;
}

}  // namespace testing_support
