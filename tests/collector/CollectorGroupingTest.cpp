// The collector recording where processes sit in the root cgroup: its own
// group holds itself alone, and a busy process started apart from it is
// recorded in the group of its own process tree, never the collector's.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace collector_grouping_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

// The collector's executable here, and so its group's name.
const std::string collectorName = "quillmered-apart";

// A shell loop that keeps one CPU busy in a session of its own, started
// through `prefix` (setpriv, say) as a child of this test; killed and
// reaped at the end.
class Spinner {
 public:
  explicit Spinner(const std::vector<std::string>& prefix) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"/usr/bin/setsid", "/bin/sh", "-c", "while :; do :; done"});
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    if (::posix_spawn(&pid_, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
      throw std::runtime_error("cannot start the spinner");
    }
  }
  ~Spinner() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The built collector under a name of its own in `folder` (a hard link where
// it can be one), so that the collectors other tests run at the same time
// (each alone in a group of its name) are not taken for this one.
fs::path namedCollector(const fs::path& built, const fs::path& folder) {
  const fs::path named = folder / collectorName;
  std::error_code linked;
  fs::create_hard_link(built, named, linked);
  if (linked) {
    fs::copy_file(built, named);
  }
  return named;
}

TEST(CollectorGrouping, ASpinnerStartedApartIsRecordedInItsOwnTreeAndTheCollectorAlone) {
  if (testing_support::readFile("/proc/self/cgroup").find("0::/\n") == std::string::npos) {
    GTEST_SKIP() << "this test runs in a cgroup of its own, which the collector and the spinner would share";
  }
  const std::vector<std::string> asNobody{"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
  struct Case {
    const char* what;
    // Runs the collector and the spinner; empty: as this test's user.
    std::vector<std::string> prefix;
    // The spinner's group, where its tree is known; empty: not the collector's.
    std::string spinnerGroup;
  };
  std::vector<Case> cases{{"this test's user, started by this test", {}, ""}};
  if (::geteuid() == 0) {
    // A user's programs started by root's process: each roots a tree of its own.
    cases.push_back({"uid 65534, started by this test as root", asNobody, "sh"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path db = dir / "q.sqlite";
    // The collector first, so that it is the oldest of its user's processes
    // below this test.
    const fs::path built =
        c.prefix.empty() ? fs::path(collectorPath()) : testing_support::reachableCopy(collectorPath());
    std::vector<std::string> arguments;
    std::string program = namedCollector(built, dir.path()).string();
    if (!c.prefix.empty()) {
      arguments.assign(c.prefix.begin() + 1, c.prefix.end());
      arguments.push_back(std::exchange(program, c.prefix.front()));
    }
    arguments.insert(arguments.end(), {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
    CollectorProcess collector(dir.path(), arguments, "collector", program);
    ASSERT_TRUE(collector.waitForLog("recording to")) << collector.log();
    const Spinner spinner(c.prefix);
    const std::string spinnerRows = "SELECT count(*) FROM process_usage WHERE pid = " + std::to_string(spinner.pid());
    ASSERT_TRUE(testing_support::waitUntil([&] { return fs::exists(db) && scalar(db, spinnerRows) >= 2; }, 120s))
        << collector.log();
    collector.signal(SIGTERM);
    ASSERT_EQ(collector.wait(), 0) << collector.log();

    const std::string groupsOf =
        "SELECT DISTINCT g.name FROM process_usage u JOIN process_group g ON g.id = u.group_id WHERE u.pid = ";
    const std::string spinnerGroup = textScalar(db, groupsOf + std::to_string(spinner.pid()));
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM (" + groupsOf + std::to_string(spinner.pid()) + ")"), 1);
    EXPECT_NE(spinnerGroup, collectorName);
    if (!c.spinnerGroup.empty()) {
      EXPECT_EQ(spinnerGroup, c.spinnerGroup);
    }
    // Only the collector is recorded in its group, and the group's kernel
    // totals are its own: far below the spinner's.
    const std::string collectorRows =
        "SELECT DISTINCT u.pid FROM process_usage u JOIN process_group g ON g.id = u.group_id WHERE g.name = '" +
        collectorName + "'";
    EXPECT_EQ(column(db, collectorRows), std::vector<int64_t>{collector.pid()});
    const auto milliseconds = [&](const std::string& group) {
      return scalar(db, "SELECT CAST(round(sum(cpu_s) * 1000) AS INTEGER) FROM app_usage WHERE group_name = '" + group +
                            "' AND source = 'coalition'");
    };
    const int64_t spinnerMs = milliseconds(spinnerGroup);
    EXPECT_GE(spinnerMs, 1000);
    EXPECT_LT(milliseconds(collectorName), spinnerMs / 2);
  }
}

}  // namespace collector_grouping_test
