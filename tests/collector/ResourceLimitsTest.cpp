// The real collector short of file descriptors: at start it ends with one
// line that says so before it makes any file; while it records, with what
// it buffered written; with what the limit leaves, it records.

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace resource_limits_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

// The collector started through a shell that first sets its limit of open files.
std::unique_ptr<CollectorProcess> collectorWithLimit(const fs::path& folder, int limit,
                                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"", collectorPath()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return std::make_unique<CollectorProcess>(folder, all, "collector", "/bin/sh");
}

std::vector<std::string> recording(const fs::path& db) {
  return {"--db", db.string(), "--interval", "1", "--flush-every", "2", "--no-reports"};
}

int64_t samples(const fs::path& db) { return fs::exists(db) ? scalar(db, "SELECT count(*) FROM sample") : 0; }

std::vector<int> openDescriptors(pid_t pid) {
  std::vector<int> descriptors;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    descriptors.push_back(std::stoi(entry.path().filename().string()));
  }
  return descriptors;
}

// The limit of open files that leaves `free` descriptor numbers below it
// that none of `open` takes.
rlim_t limitLeaving(const std::vector<int>& open, int free) {
  const std::set<int> taken(open.begin(), open.end());
  int left = 0;
  int number = 0;
  for (; left < free; ++number) {
    left += taken.contains(number) ? 0 : 1;
  }
  return static_cast<rlim_t>(number);
}

TEST(CollectorLimits, TooFewFileDescriptorsEndTheStartWithOneLineBeforeAnyFileIsMade) {
  for (const int limit : {6, 16, 24}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    const fs::path db = dir / "q.sqlite";
    auto collector = collectorWithLimit(dir.path(), limit, recording(db));
    EXPECT_EQ(collector->wait(), 74) << collector->log();
    const std::string log = collector->log();
    EXPECT_NE(log.find(" quillmered: cannot start: fewer than 28 file descriptors are free: this process ran out of "
                       "file descriptors (its limit of open files is " +
                       std::to_string(limit) + "; ulimit -n)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(occurrences(log, "\n"), 1) << log;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "collector.log" || name == "collector.out") << name;
    }
  }
}

// 40 is enough: the processes' files it keeps open take an eighth of them.
TEST(CollectorLimits, FortyFileDescriptorsAreEnoughToRecord) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  auto collector = collectorWithLimit(dir.path(), 40, recording(db));
  ASSERT_TRUE(collector->waitForLog("recording to " + db.string(), 120s)) << collector->log();
  ASSERT_TRUE(testing_support::waitUntil([&] { return samples(db) >= 4; }, 120s)) << collector->log();
  collector->signal(SIGTERM);
  EXPECT_EQ(collector->wait(), 0) << collector->log();
}

// A limit lowered while it records leaves it fewer descriptors than a
// reading needs: it writes what it buffered and ends with one line.
TEST(CollectorLimits, FileDescriptorsThatRunShortWhileRecordingEndItWithTheBufferWritten) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  auto collector = collectorWithLimit(dir.path(), 64, recording(db));
  ASSERT_TRUE(collector->waitForLog("recording to " + db.string(), 120s)) << collector->log();
  ASSERT_TRUE(testing_support::waitUntil([&] { return samples(db) >= 2; }, 120s)) << collector->log();
  const rlimit lowered{limitLeaving(openDescriptors(collector->pid()), 5), 64};
  ASSERT_EQ(::prlimit(collector->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  EXPECT_EQ(collector->wait(120s), 74) << collector->log();
  const std::string log = collector->log();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      log, match,
      std::regex(" quillmered: cannot go on: fewer than 8 file descriptors are free: this process ran out of file "
                 "descriptors \\(its limit of open files is " +
                 std::to_string(lowered.rlim_cur) +
                 R"(; ulimit -n\); stopped after \d+s awake: (\d+) record\(s\) written, none left unwritten\n$)")))
      << log;
  EXPECT_EQ(std::stoll(match[1]), samples(db));
}

}  // namespace resource_limits_test
