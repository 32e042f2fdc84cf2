#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs the user's service tool `systemctl` as a child process. Blocks the
// calling thread until the child ends, so callers run it in the background.
namespace Systemctl {

struct Result {
  // The exit status; -1 when the tool could not be started, was ended by a
  // signal or did not finish in time.
  int32_t status = -1;
  // Everything it wrote to standard output and standard error, in order,
  // invalid UTF-8 replaced.
  std::string output;

  friend bool operator==(const Result&, const Result&) = default;
};

struct Tool {
  // A path, or a name looked up on PATH.
  std::string program = "systemctl";
  // A run that takes longer is killed.
  std::chrono::milliseconds timeLimit = std::chrono::seconds(20);
  // Told the arguments and exit status of every run that ended (the app
  // writes its debug-log line); null: nobody is told. Called on the thread
  // that ran the tool.
  std::function<void(const std::vector<std::string>& arguments, int32_t status)> log{};
};

// Runs the tool with these arguments, its environment, working folder and
// standard input inherited; hands every run that ended to the tool's `log`.
// Never throws.
Result run(const Tool& tool, const std::vector<std::string>& arguments);

// "20 s", "0.5 s": the time limit as the timeout message gives it.
std::string secondsText(std::chrono::milliseconds limit);

// The tool could not reach a user service manager: none runs for this
// session (no user bus, no runtime folder, or a session bus on which none
// runs and none can be started).
bool foundNoUserManager(const Result& result);
// A sentence for a person about a run of "systemctl --user <arguments>" that
// failed: the missing user manager named as such, else the run and what the
// tool said (or its status). The tool's words never stand alone.
std::string failureSentence(const std::vector<std::string>& arguments, const Result& result);
// The same for a question about the collector's service that got no answer.
std::string unansweredSentence(const Result& result);

}  // namespace Systemctl
