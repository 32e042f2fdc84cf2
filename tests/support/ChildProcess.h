#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A program run by a test in a process group of its own, its standard output
// and error gathered together as they come. Whatever still runs of the group
// is killed when the object goes away.
class ChildProcess {
 public:
  struct Options {
    // The program (a path, or a name looked up on PATH) and its arguments.
    std::vector<std::string> arguments;
    // The whole environment, "NAME=value" each.
    std::vector<std::string> environment;
    // The working folder; empty: the test's own.
    std::string folder;
  };

  // What a run that went to its end left.
  struct Result {
    // The exit status; -1 when a signal ended it or it ran out of time.
    int status = -1;
    std::string output;
  };

  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs a program to its end (killed after `limit`).
  static Result run(const Options& options, std::chrono::milliseconds limit);

  pid_t pid() const { return pid_; }
  // Everything written so far.
  const std::string& output();
  // Waits until the output holds `text`; false when the time ran out or the
  // program ended first without writing it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // Waits for the end: the exit status, -1 for a signal; none when it still
  // runs after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  bool running();
  // Sends a signal to the whole group.
  void signal(int number) const;

 private:
  // Reads what is waiting, for at most `limit`.
  void read(std::chrono::milliseconds limit);
  // Reaps the process when it has ended.
  void reap();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
  std::optional<int> status_;
};

// The process environment as "NAME=value" entries, with `changes` applied
// ("NAME=value" sets, a bare "NAME" removes).
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

}  // namespace testing_support
