#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace collector_tests {

using namespace std::chrono_literals;

// The real quillmered, started in the background with its standard output
// and standard error in files of a test folder. QUILLMERE_DB points into that
// folder, so a test that forgets --db never touches the user's database.
// Killed when the object goes away while it still runs. A `program` given
// runs instead of the built one (a copy another user can reach, say).
class CollectorProcess {
 public:
  CollectorProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& name = "collector", const std::string& program = "");
  ~CollectorProcess();
  CollectorProcess(const CollectorProcess&) = delete;
  CollectorProcess& operator=(const CollectorProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int signal) const;
  // The exit status, 128 + the signal when a signal ended it, or none when it
  // still runs after the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = 240s);
  // Whether the log holds `text` (at least `times` times) before the timeout.
  bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = 240s, int times = 1) const;

  std::string log() const;
  std::string output() const;

 private:
  std::filesystem::path stdoutPath_;
  std::filesystem::path stderrPath_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The built quillmered's path.
std::string collectorPath();

// Runs the program to its end.
struct Finished {
  int status = -1;
  std::string output;
  std::string log;
};
Finished runToEnd(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// How often `text` occurs in `haystack`.
int occurrences(const std::string& haystack, const std::string& text);

// Reading a database the collector wrote (read-only, its own connection).
int64_t scalar(const std::filesystem::path& database, const std::string& sql);
std::string textScalar(const std::filesystem::path& database, const std::string& sql);
std::vector<int64_t> column(const std::filesystem::path& database, const std::string& sql);

}  // namespace collector_tests
