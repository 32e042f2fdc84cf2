#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testing_support {

// Another process holding a lock until end() (or destruction): either
// util-linux flock(1) on a lock file, or a forked child holding a
// CollectorLock of its own.
class OtherProcess {
 public:
  // flock -x <file> sh -c 'echo held; read line': holds the file's flock
  // until its standard input closes.
  static OtherProcess flockTool(const std::string& file);

  // A child process that takes the collector lock and reports "held" (or
  // "busy" when it could not).
  static OtherProcess collector(const std::string& database);

  OtherProcess(OtherProcess&& other) noexcept;
  ~OtherProcess();
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  OtherProcess& operator=(OtherProcess&&) = delete;

  // What the process wrote first on its standard output.
  const std::string& answer() const { return answer_; }

  // Closes its input, so it lets go, and waits for it.
  void end();

 private:
  // Runs `body` in a forked child with pipes on its standard input and
  // output, then waits for its first answer.
  explicit OtherProcess(const std::function<void()>& body);

  pid_t pid_ = -1;
  int input_ = -1;
  std::string answer_;
};

}  // namespace testing_support
