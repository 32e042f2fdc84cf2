/*
 * Starts the collector as a child process and reads back what it leaves behind. The constructor
 * spawns the program with a copied environment whose QUILLMERE_DB points into the given folder,
 * stdin from /dev/null, stdout to name.out and stderr to name.log. wait, waitForLog, log and
 * output then poll or read those files by path, and the destructor kills and reaps a child that
 * wait never saw end. The query helpers open the database read-only with a five-second busy
 * timeout, so a running collector can be inspected while it writes.
 */
#include "tests/collector/CollectorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "core/storage/Connection.h"
#include "core/storage/Statement.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace collector_tests {

namespace collector_process {

// Copies the environment minus every entry starting with name followed by '=', then appends
// name=value, so the child sees exactly one such setting; matching up to the '=' keeps longer
// names such as QUILLMERE_DBX.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind(name + "=", 0) != 0) {
      result.emplace_back(*entry);
    }
  }
  result.push_back(name + "=" + value);
  return result;
}

// The pointers point into the strings' own buffers, so texts must stay alive and unchanged until
// the call that uses them; the trailing null ends the list as the spawn call requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace collector_process

std::string collectorPath() { return QUILLMERE_COLLECTOR_PATH; }

CollectorProcess::CollectorProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                   const std::string& name, const std::string& program)
    : stdoutPath_(folder / (name + ".out")), stderrPath_(folder / (name + ".log")) {
  std::vector<std::string> argv{program.empty() ? collectorPath() : program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = collector_process::environmentWith("QUILLMERE_DB", (folder / "default.sqlite").string());
  std::vector<char*> argvPointers = collector_process::pointers(argv);
  std::vector<char*> environmentPointers = collector_process::pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Stdout is truncated for each process but stderr is appended, so a later process with the same
  // name adds to the same log and waitForLog's counts include the earlier lines.
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int result =
      posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not errno.
  if (result != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

CollectorProcess::~CollectorProcess() {
  // A child that wait never reaped is killed and reaped here, so no collector outlives its test
  // object.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void CollectorProcess::signal(int signal) const { ::kill(pid_, signal); }

std::optional<int> CollectorProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A child ended by a signal maps to 128 plus the signal number, e.g. SIGTERM (15) gives 143.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else if (std::chrono::steady_clock::now() > deadline) {
      break;
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  // Empty when the deadline passed while the child was still running.
  return status_;
}

bool CollectorProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout, int times) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Rereads the whole log every 20 ms until the text appears the given number of times, counted
  // without overlap.
  while (occurrences(log(), text) < times) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string CollectorProcess::log() const { return testing_support::readFile(stderrPath_); }
std::string CollectorProcess::output() const { return testing_support::readFile(stdoutPath_); }

Finished runToEnd(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  CollectorProcess process(folder, arguments);
  Finished finished;
  // -1 when the child did not end within wait's timeout; the destructor then kills it.
  finished.status = process.wait().value_or(-1);
  finished.output = process.output();
  finished.log = process.log();
  return finished;
}

int occurrences(const std::string& haystack, const std::string& text) {
  int count = 0;
  // The search resumes after each match, so matches never overlap: "aa" occurs twice in "aaaa",
  // not three times.
  for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

namespace collector_process {

Statement query(const std::filesystem::path& database, const std::string& sql) {
  auto connection = Connection::open(database.string(), SQLITE_OPEN_READONLY);
  connection->execute("PRAGMA busy_timeout = 5000");
  return connection->prepare(sql);
}

}  // namespace collector_process

int64_t scalar(const std::filesystem::path& database, const std::string& sql) {
  Statement statement = collector_process::query(database, sql);
  // -1 when the query yields no row.
  return statement.step() ? statement.int64(0) : -1;
}

std::string textScalar(const std::filesystem::path& database, const std::string& sql) {
  Statement statement = collector_process::query(database, sql);
  return statement.step() ? statement.text(0) : std::string();
}

std::vector<int64_t> column(const std::filesystem::path& database, const std::string& sql) {
  Statement statement = collector_process::query(database, sql);
  std::vector<int64_t> values;
  while (statement.step()) {
    values.push_back(statement.int64(0));
  }
  return values;
}

}  // namespace collector_tests
