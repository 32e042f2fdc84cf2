// The real collector over applications folders any program can write: a
// FIFO named like an entry, one linked to /dev/zero, thousands of FIFOs and
// folders linked to themselves never stop or swell its readings, what it
// skipped is in its log once per folder, and the log stays within its bound
// while it runs.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace untrusted_entries_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;
using testing_support::writeFile;

int64_t samples(const fs::path& db) { return fs::exists(db) ? scalar(db, "SELECT count(*) FROM sample") : 0; }

// Sets environment variables for the processes the test starts; the old
// values come back at the end.
class EnvironmentChange {
 public:
  EnvironmentChange(std::vector<std::pair<std::string, std::string>> values) {
    for (auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~EnvironmentChange() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(CollectorUntrustedEntries, FifosDevicesAndFolderLoopsAreSkippedAndToldOnce) {
  TempDir dir;
  TempDir dataHome;
  TempDir dataDirs;
  const fs::path apps = dataHome / "applications";
  for (int i = 0; i < 100; ++i) {
    writeFile(apps / ("app" + std::to_string(i) + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nExec=app" + std::to_string(i) + "\n");
  }
  for (int i = 0; i < 12; ++i) {
    fs::create_directory_symlink(".", apps / ("self" + std::to_string(i)));
  }
  ASSERT_EQ(::mkfifo((apps / "x.desktop").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", apps / "zero.desktop");
  const fs::path db = dir / "q.sqlite";

  const EnvironmentChange environment({{"XDG_DATA_HOME", dataHome.path().string()},
                                       {"XDG_DATA_DIRS", dataDirs.path().string()}});
  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to " + db.string(), 120s)) << collector.log();
  ASSERT_TRUE(testing_support::waitUntil([&] { return samples(db) >= 2; }, 120s)) << collector.log();
  const std::string told = "skipped 2 entries in " + apps.string() + " that are not regular files: x.desktop, zero.desktop\n";
  EXPECT_TRUE(collector.waitForLog(told, 60s)) << collector.log();

  // A FIFO that appears while it records, in another data folder: the
  // folders are read again, the readings go on, and the new one is told;
  // one more in the first folder is covered by that folder's line.
  ASSERT_EQ(::mkfifo((apps / "y.desktop").c_str(), 0600), 0);
  fs::create_directories(dataDirs / "applications");
  ASSERT_EQ(::mkfifo((dataDirs / "applications" / "y.desktop").c_str(), 0600), 0);
  EXPECT_TRUE(collector.waitForLog(
      "skipped " + (dataDirs / "applications" / "y.desktop").string() + ": not a regular file\n", 60s))
      << collector.log();
  const int64_t before = samples(db);
  ASSERT_TRUE(testing_support::waitUntil([&] { return samples(db) >= before + 2; }, 120s)) << collector.log();

  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  EXPECT_EQ(occurrences(log, "skipped "), 2) << log;
  EXPECT_EQ(occurrences(log, told), 1) << log;
  // The notices are log lines like any other.
  EXPECT_NE(log.find(" quillmered: " + told), std::string::npos) << log;
}

// Data folders whose applications folders appear while the collector runs,
// each with one FIFO: the line that names it shows that the collector read
// the folders again.
class LateFolders {
 public:
  explicit LateFolders(int count) {
    for (int i = 0; i < count; ++i) folders_.push_back(std::make_unique<TempDir>());
  }
  std::string searchPath() const {
    std::string path;
    for (const auto& folder : folders_) path += (path.empty() ? "" : ":") + folder->path().string();
    return path;
  }
  // Adds the FIFO of the next folder; the line it makes in the log.
  std::string next() {
    const fs::path apps = *folders_.at(used_++) / "applications";
    fs::create_directories(apps);
    if (::mkfifo((apps / "late.desktop").c_str(), 0600) != 0) return "cannot make a FIFO";
    return "skipped " + (apps / "late.desktop").string() + ": not a regular file\n";
  }

 private:
  std::vector<std::unique_ptr<TempDir>> folders_;
  size_t used_ = 0;
};

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CollectorUntrustedEntries, ThousandsOfFifosAreOneLineAcrossListings) {
  TempDir dir;
  TempDir dataHome;
  const fs::path apps = dataHome / "applications";
  fs::create_directories(apps);
  // More than a run once remembered as told: each listing then told them all again.
  for (int i = 1; i <= 5000; ++i) {
    ASSERT_EQ(::mkfifo((apps / ("f" + std::to_string(i) + ".desktop")).c_str(), 0600), 0);
  }
  LateFolders late(3);
  const fs::path db = dir / "q.sqlite";
  const EnvironmentChange environment({{"XDG_DATA_HOME", dataHome.path().string()}, {"XDG_DATA_DIRS", late.searchPath()}});
  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to " + db.string(), 120s)) << collector.log();
  const std::string told = "skipped 5000 entries in " + apps.string() +
                           " that are not regular files: f1.desktop, f10.desktop, f100.desktop and 4997 more\n";
  ASSERT_TRUE(collector.waitForLog(told, 60s)) << collector.log().substr(0, 4000);

  // Three more listings, each told by its own new folder.
  for (int round = 0; round < 3; ++round) {
    const std::string line = late.next();
    ASSERT_TRUE(collector.waitForLog(line, 60s)) << collector.log().substr(0, 4000);
  }
  // The start's own lines may still be coming, so the skips are counted, not
  // the lines: the 5,000 once, then one line for each new folder.
  const std::string log = collector.log();
  EXPECT_EQ(occurrences(log, "skipped "), 4) << log.substr(0, 4000);
  EXPECT_EQ(occurrences(log, told), 1);
  EXPECT_LT(lineCount(log), 40u) << log.substr(0, 4000);
}

// The start's first line names the version, before the trim of a log grown
// past its bound and before what the first reading skipped.
TEST(CollectorUntrustedEntries, TheVersionLineComesBeforeTheTrimAndTheSkips) {
  TempDir dir;
  TempDir dataHome;
  TempDir dataDirs;
  const fs::path apps = dataHome / "applications";
  fs::create_directories(apps);
  ASSERT_EQ(::mkfifo((apps / "x.desktop").c_str(), 0600), 0);
  std::string filler;
  for (int i = 0; filler.size() <= 5u << 20; ++i) filler += "filler line " + std::to_string(i) + "\n";
  writeFile(dir / "collector.log", filler);
  const fs::path db = dir / "q.sqlite";
  const EnvironmentChange environment({{"XDG_DATA_HOME", dataHome.path().string()},
                                       {"XDG_DATA_DIRS", dataDirs.path().string()}});
  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("skipped " + (apps / "x.desktop").string(), 120s))
      << collector.log().substr(0, 2000);
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0);
  // The run's own lines, after what the trim kept of the filler.
  const std::string log = collector.log();
  const std::string run = log.substr(log.find("\n", log.rfind("filler line ")) + 1);
  EXPECT_TRUE(
      std::regex_search(run, std::regex(R"(^[^\n]* quillmered: \d+\.\d+\.\d+ \(build [^)\n]+\) recording to )")))
      << run;
  EXPECT_NE(run.find(" quillmered: the log had "), std::string::npos) << run;
}

TEST(CollectorUntrustedEntries, TheLogIsTrimmedWhileTheCollectorRuns) {
  TempDir dir;
  TempDir dataHome;
  LateFolders late(2);
  const fs::path db = dir / "q.sqlite";
  const EnvironmentChange environment({{"XDG_DATA_HOME", dataHome.path().string()}, {"XDG_DATA_DIRS", late.searchPath()}});
  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--flush-every", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog("recording to " + db.string(), 120s)) << collector.log();

  // Another writer fills the log past its bound twice; the collector's next
  // line each time cuts it back, as at start.
  const fs::path logPath = dir / "collector.log";
  std::string filler;
  for (int i = 0; filler.size() <= 5u << 20; ++i) filler += "filler line " + std::to_string(i) + "\n";
  for (int round = 0; round < 2; ++round) {
    {
      std::ofstream append(logPath, std::ios::app | std::ios::binary);
      append << filler;
    }
    const std::string line = late.next();
    // The trim rewrites the file in place, so a read while it runs can find
    // it short: the trim is over once its own note follows the new line.
    std::string log;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
          log = collector.log();
          const size_t at = log.find(line);
          return at != std::string::npos && log.find(" bytes; kept its last ", at) != std::string::npos;
        },
        60s))
        << fs::file_size(logPath);
    EXPECT_LE(log.size(), 262144u + 4096u);
    EXPECT_EQ(occurrences(log, "the log had "), 1) << log.substr(log.size() - std::min<size_t>(log.size(), 2000));
    // What is kept is whole lines.
    EXPECT_TRUE(log.starts_with("filler line ")) << log.substr(0, 200);
  }
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log().substr(0, 4000);
}

}  // namespace untrusted_entries_test
