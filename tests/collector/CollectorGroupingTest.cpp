// The collector recording where processes sit in the root cgroup: its own
// group holds itself alone, a busy process started apart from it is
// recorded in the group of its own process tree, never the collector's, even
// when it calls itself by the collector's name or runs from the collector's
// app bundle, and a tree is named by what it runs now.

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

extern char** environ;

namespace collector_grouping_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

// The collector's executable here, and so its group's name.
const std::string collectorName = "quillmered-apart";

// A program started as a child of this test; killed and reaped at the end.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    if (::posix_spawn(&pid_, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + argv.front());
    }
  }
  // A child of this test that calls itself `name` and keeps one CPU busy,
  // as uid and gid 65534 so that it roots a process tree of its own.
  static Child namedAsNobody(const char* name) {
    Child child;
    child.pid_ = ::fork();
    if (child.pid_ < 0) {
      throw std::runtime_error("cannot fork");
    }
    if (child.pid_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
          ::prctl(PR_SET_NAME, name) != 0) {
        ::_exit(1);
      }
      for (volatile unsigned long turns = 0;;) {
        turns = turns + 1;
      }
    }
    return child;
  }
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for it to end by itself.
  void wait() {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  Child() = default;
  pid_t pid_ = -1;
};

// A shell loop that keeps one CPU busy in a session of its own, started
// through `prefix` (setpriv, say), the shell being `shell`.
Child startSpinner(const std::vector<std::string>& prefix, const std::string& shell = "/bin/sh") {
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {"/usr/bin/setsid", shell, "-c", "while :; do :; done"});
  return Child(argv);
}

// The processes a test started that are no children of it (a wrapper
// started and left them), by the pids they wrote to `file`; killed at the end.
struct Orphans {
  fs::path file;
  std::vector<pid_t> pids() const {
    std::vector<pid_t> pids;
    std::istringstream lines(testing_support::readFile(file));
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
  }
  ~Orphans() {
    if (!fs::exists(file)) return;
    for (const pid_t pid : pids()) ::kill(pid, SIGKILL);
  }
};

const std::vector<std::string> asNobody{"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};

bool inRootCgroup() { return testing_support::readFile("/proc/self/cgroup").find("0::/\n") != std::string::npos; }

const std::string groupsOf =
    "SELECT DISTINCT g.name FROM process_usage u JOIN process_group g ON g.id = u.group_id WHERE u.pid = ";

// `program` as `named` (a hard link where it can be one), with the folders
// above it.
fs::path placed(const fs::path& program, const fs::path& named) {
  fs::create_directories(named.parent_path());
  std::error_code linked;
  fs::create_hard_link(program, named, linked);
  if (linked) {
    fs::copy_file(program, named);
  }
  return named;
}

// The processes recorded in a group.
std::vector<int64_t> pidsIn(const fs::path& db, const std::string& group) {
  return column(db, "SELECT DISTINCT u.pid FROM process_usage u JOIN process_group g ON g.id = u.group_id WHERE "
                    "g.name = '" + group + "' ORDER BY u.pid");
}

// The CPU milliseconds the kernel counted for a group's processes.
int64_t coalitionMilliseconds(const fs::path& db, const std::string& group) {
  return scalar(db, "SELECT CAST(round(coalesce(sum(cpu_s), 0) * 1000) AS INTEGER) FROM app_usage WHERE "
                    "group_name = '" + group + "' AND source = 'coalition'");
}

// The collector runs from an app bundle under a name of its own, so that the
// collectors other tests run at the same time (each alone in a group of its
// name) are not taken for this one; the spinner is the bundle's app.
TEST(CollectorGrouping, ASpinnerStartedApartIsRecordedInItsOwnTreeAndTheCollectorAlone) {
  if (!inRootCgroup()) {
    GTEST_SKIP() << "this test runs in a cgroup of its own, which the collector and the spinner would share";
  }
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
    cases.push_back({"uid 65534, started by this test as root", asNobody, "Quillmere"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    if (!c.prefix.empty()) {
      // uid 65534's own folder, where this test (as root) reads its database.
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      ASSERT_EQ(::chown(dir.path().c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID),
                0);
    }
    const fs::path db = dir / "q.sqlite";
    const fs::path contents = dir / "Quillmere.app/Contents";
    // The collector first, so that it is the oldest of its user's processes
    // below this test.
    const fs::path built =
        c.prefix.empty() ? fs::path(collectorPath()) : testing_support::reachableCopy(collectorPath());
    std::vector<std::string> arguments;
    std::string program = placed(built, contents / "Helpers" / collectorName).string();
    if (!c.prefix.empty()) {
      arguments.assign(c.prefix.begin() + 1, c.prefix.end());
      arguments.push_back(std::exchange(program, c.prefix.front()));
    }
    arguments.insert(arguments.end(), {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
    CollectorProcess collector(dir.path(), arguments, "collector", program);
    ASSERT_TRUE(collector.waitForLog("recording to")) << collector.log();
    const Child spinner = startSpinner(c.prefix, placed(fs::canonical("/bin/sh"), contents / "MacOS/Quillmere").string());
    const std::string spinnerGroups = groupsOf + std::to_string(spinner.pid());
    // Until the spinner has used a second of CPU in recorded readings and the
    // collector has a row of its own, however slowly either runs.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
          return fs::exists(db) && coalitionMilliseconds(db, textScalar(db, spinnerGroups)) >= 1000 &&
                 !pidsIn(db, collectorName).empty();
        },
        120s))
        << collector.log();
    collector.signal(SIGTERM);
    ASSERT_EQ(collector.wait(), 0) << collector.log();

    const std::string spinnerGroup = textScalar(db, spinnerGroups);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM (" + spinnerGroups + ")"), 1);
    EXPECT_NE(spinnerGroup, collectorName);
    if (!c.spinnerGroup.empty()) {
      EXPECT_EQ(spinnerGroup, c.spinnerGroup);
    }
    // Only the collector is recorded in its group, and the group's kernel
    // totals are its own: far below the spinner's.
    EXPECT_EQ(pidsIn(db, collectorName), std::vector<int64_t>{collector.pid()});
    EXPECT_LT(coalitionMilliseconds(db, collectorName), coalitionMilliseconds(db, spinnerGroup) / 2);
  }
}

// Trees of uid 65534 started apart while the collector records: two shells
// that exec their programs, one started through env and setsid, a shell that
// starts two programs in the background and ends; and a process that calls
// itself "quillmered". Each tree is recorded under the program it runs, and
// only the collector in the collector's group.
TEST(CollectorGrouping, TreesAreNamedByWhatTheyRunAndOnlyTheCollectorIsNamedAsIt) {
  if (!inRootCgroup()) {
    GTEST_SKIP() << "this test runs in a cgroup of its own, which the collector and the trees would share";
  }
  if (::geteuid() != 0) {
    GTEST_SKIP() << "trees of their own are started as another user, which needs root";
  }
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path db = dir / "q.sqlite";
  CollectorProcess collector(dir.path(),
                             {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to")) << collector.log();

  const auto execing = [&](std::vector<std::string> wrappers, const std::string& program) {
    std::vector<std::string> argv = asNobody;
    argv.insert(argv.end(), wrappers.begin(), wrappers.end());
    argv.insert(argv.end(), {"/bin/sh", "-c", "sleep 2; exec " + program + " /dev/zero"});
    return Child(argv);
  };
  const Child md5 = execing({}, "md5sum");
  const Child sha1 = execing({}, "sha1sum");
  const Child wrapped = execing({"/usr/bin/env", "/usr/bin/setsid"}, "sha224sum");
  const Child impostor = Child::namedAsNobody("quillmered");
  // Recorded in the shell's tree first, then left by it.
  const Orphans orphans{dir / "orphans"};
  const std::string started = " /dev/zero & echo $! >> " + orphans.file.string() + "; ";
  std::vector<std::string> wrapper = asNobody;
  wrapper.insert(wrapper.end(), {"/bin/sh", "-c", "cksum" + started + "b2sum" + started + "sleep 3"});
  Child leaving(wrapper);
  leaving.wait();

  const auto rows = [&](pid_t pid) {
    return scalar(db, "SELECT count(*) FROM process_usage WHERE pid = " + std::to_string(pid));
  };
  std::map<pid_t, int64_t> rowsWhenLeft;
  for (const pid_t pid : orphans.pids()) rowsWhenLeft[pid] = rows(pid);
  ASSERT_EQ(rowsWhenLeft.size(), 2u);
  // The group of a process's latest row.
  const auto latestGroup = [&](pid_t pid) {
    return textScalar(db, "SELECT g.name FROM process_usage u JOIN process_group g ON g.id = u.group_id WHERE u.pid = " +
                              std::to_string(pid) + " ORDER BY u.ts DESC LIMIT 1");
  };
  std::vector<pid_t> programs{md5.pid(), sha1.pid(), wrapped.pid(), impostor.pid()};
  ASSERT_TRUE(testing_support::waitUntil(
      [&] {
        return std::all_of(programs.begin(), programs.end(), [&](pid_t pid) { return rows(pid) >= 3; }) &&
               !pidsIn(db, "quillmered").empty() &&
               std::all_of(rowsWhenLeft.begin(), rowsWhenLeft.end(),
                           [&](const auto& left) { return rows(left.first) >= left.second + 3; });
      },
      120s))
      << collector.log();
  collector.signal(SIGTERM);
  ASSERT_EQ(collector.wait(), 0) << collector.log();

  EXPECT_EQ(latestGroup(md5.pid()), "md5sum");
  EXPECT_EQ(latestGroup(sha1.pid()), "sha1sum");
  EXPECT_EQ(latestGroup(wrapped.pid()), "sha224sum");
  // The programs a wrapper started and left are apps of their own.
  std::vector<std::string> left;
  for (const pid_t pid : orphans.pids()) left.push_back(latestGroup(pid));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b2sum", "cksum"}));

  EXPECT_EQ(textScalar(db, groupsOf + std::to_string(impostor.pid())), "quillmered (other process)");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM (" + groupsOf + std::to_string(impostor.pid()) + ")"), 1);
  EXPECT_EQ(pidsIn(db, "quillmered"), std::vector<int64_t>{collector.pid()});
  EXPECT_LT(coalitionMilliseconds(db, "quillmered"), coalitionMilliseconds(db, "quillmered (other process)") / 2);
}

}  // namespace collector_grouping_test
