// The command-line tool on a busy week: writes the busy week ending now
// (7 days of 300 processes in 60 apps every minute) in a scratch folder, then
// runs the real `quillmere` program on it, each command RUNS times (default
// 5) as a fresh process, and prints for each command the median of its whole
// command's wall time beside its goal, with the medians of its CPU time (user
// and system, all threads, as wait4 reports them for the child), of its peak
// resident memory (ru_maxrss) and the spread. The finding shown is the first
// one `findings --json` lists.
//
// With --busy N it first starts N processes that keep a core busy each, as
// the goals beside six busy processes ask, and stops them at the end.
//
// Usage: bench_ToolBusyWeek [--days N] [--runs N] [--busy N] [--db PATH] [--make-db PATH] [--tool PATH]
//   --days N        days of busy history written (default 7; 16 is a machine's
//                   steady state, the minute tier's retention)
//   --runs N        runs of each command (default 5)
//   --busy N        busy processes beside the commands (default 0)
//   --db PATH       reads PATH instead of a new busy week
//   --make-db PATH  writes the busy week ending now to PATH and exits
//   --tool PATH     runs that program instead of the one built beside this one

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BusyWeek.h"
#include "bench/ScratchFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run of a command: its wall and CPU time, its peak resident memory,
// and what it printed.
struct Run {
  double wallMs = 0;
  double userMs = 0;
  double systemMs = 0;
  double peakMB = 0;
  int status = -1;
  std::string output;
};

double milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// Runs `arguments` (the program first) with its standard output read into
// the run, its errors to this program's.
Run runCommand(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  Run run;
  char buffer[65536];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) {
      run.output.append(buffer, static_cast<size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.userMs = milliseconds(usage.ru_utime);
  run.systemMs = milliseconds(usage.ru_stime);
  // Linux gives ru_maxrss in kilobytes.
  run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processes that each keep a core busy until they are stopped.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        volatile unsigned long spin = 0;
        for (;;) {
          spin = spin + 1;
        }
      }
      if (child > 0) {
        children_.push_back(child);
      }
    }
  }
  ~BusyProcesses() {
    for (const pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> children_;
};

// The id of the first finding the tool lists, if any.
std::optional<std::string> firstFindingID(const std::string& tool, const std::string& database) {
  const Run listed = runCommand({tool, "findings", "--json", "--db", database});
  if (listed.status != 0) {
    return std::nullopt;
  }
  const nlohmann::json json = nlohmann::json::parse(listed.output, nullptr, false);
  if (json.is_discarded() || !json.contains("report") || json["report"]["findings"].empty()) {
    return std::nullopt;
  }
  return json["report"]["findings"][0]["id"].get<std::string>();
}

struct Command {
  std::string name;
  std::vector<std::string> arguments;
  // Goals in milliseconds: on a quiet machine, and beside busy processes
  // where there is one.
  double quietGoalMs = 0;
  std::optional<double> busyGoalMs;
};

// Runs `command` `runs` times after one run that is not counted and prints
// its figures; false when a run failed.
bool measure(const std::string& tool, const std::string& database, const Command& command, int runs, int busy) {
  std::vector<std::string> arguments{tool};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  arguments.insert(arguments.end(), {"--db", database});
  runCommand(arguments);
  std::vector<double> wall;
  std::vector<double> user;
  std::vector<double> system;
  std::vector<double> peak;
  for (int run = 0; run < runs; ++run) {
    const Run done = runCommand(arguments);
    if (done.status != 0) {
      std::fprintf(stderr, "quillmere %s exited %d\n", command.name.c_str(), done.status);
      return false;
    }
    wall.push_back(done.wallMs);
    user.push_back(done.userMs);
    system.push_back(done.systemMs);
    peak.push_back(done.peakMB);
  }
  const std::optional<double> goal = busy > 0 ? command.busyGoalMs : command.quietGoalMs;
  const std::string goalText =
      goal ? "goal: under " + std::to_string(static_cast<int>(*goal)) + " ms" : "no goal beside busy processes";
  const std::string beside = busy > 0 ? " beside " + std::to_string(busy) + " busy processes" : "";
  std::printf(
      "tool %s%s: %.0f ms (%s), cpu %.0f ms user + %.0f ms system, peak %.0f MB, wall %.0f-%.0f ms (median of %d)\n",
      command.name.c_str(), beside.c_str(), median(wall), goalText.c_str(), median(user), median(system), median(peak),
      *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), runs);
  std::fflush(stdout);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_ToolBusyWeek [--days N] [--runs N] [--busy N] [--db PATH] [--make-db PATH] [--tool PATH]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int busy = 0;
  int64_t days = BusyWeek::days;
  std::string tool = QUILLMERE_TOOL_PATH;
  std::optional<std::string> database;
  std::optional<std::string> newDatabase;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      return usage();
    }
    const std::string value = argv[i + 1];
    if (option == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--days") {
      days = std::max<int64_t>(1, std::atoll(value.c_str()));
    } else if (option == "--busy") {
      busy = std::max(0, std::atoi(value.c_str()));
    } else if (option == "--db") {
      database = value;
    } else if (option == "--make-db") {
      newDatabase = value;
    } else if (option == "--tool") {
      tool = value;
    } else {
      return usage();
    }
  }

  // The history's last minute is the current one.
  const int64_t firstMinute = BusyWeek::firstMinuteEndingAt(static_cast<int64_t>(std::time(nullptr)), days);
  if (newDatabase) {
    BusyWeek::writeBusyWeek(*newDatabase, firstMinute, days);
    return 0;
  }
  ScratchFolder folder;
  if (!database) {
    database = (folder.path() / "quillmere.sqlite").string();
    BusyWeek::writeBusyWeek(*database, firstMinute, days);
  }
  const std::optional<std::string> findingID = firstFindingID(tool, *database);
  if (!findingID) {
    std::fprintf(stderr, "quillmere findings --json listed no finding on %s\n", database->c_str());
    return 1;
  }
  const std::vector<Command> commands{
      {"status", {"status"}, 300, std::nullopt},
      {"findings", {"findings"}, 1000, 3000},
      {"findings --json", {"findings", "--json"}, 1000, 3000},
      {"finding <id> --json", {"finding", *findingID, "--json"}, 1000, 3000},
  };
  const BusyProcesses busyProcesses(busy);
  for (const Command& command : commands) {
    if (!measure(tool, *database, command, runs, busy)) {
      return 1;
    }
  }
  return 0;
}
