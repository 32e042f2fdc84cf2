// The real collector over applications folders any program can write: a
// FIFO named like an entry, one linked to /dev/zero, and folders linked to
// themselves never stop or swell its readings, and what it skipped is in
// its log once.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace {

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
  EXPECT_TRUE(collector.waitForLog("skipped " + (apps / "x.desktop").string() + ": not a regular file\n", 60s))
      << collector.log();
  EXPECT_TRUE(collector.waitForLog("skipped " + (apps / "zero.desktop").string() + ": not a regular file\n", 60s))
      << collector.log();

  // A FIFO that appears while it records: the folder is read again, the
  // readings go on, and the new one is told.
  ASSERT_EQ(::mkfifo((apps / "y.desktop").c_str(), 0600), 0);
  EXPECT_TRUE(collector.waitForLog("skipped " + (apps / "y.desktop").string() + ": not a regular file\n", 60s))
      << collector.log();
  const int64_t before = samples(db);
  ASSERT_TRUE(testing_support::waitUntil([&] { return samples(db) >= before + 2; }, 120s)) << collector.log();

  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  EXPECT_EQ(occurrences(log, "skipped " + (apps / "x.desktop").string()), 1) << log;
  EXPECT_EQ(occurrences(log, "skipped " + (apps / "zero.desktop").string()), 1) << log;
  // The notices are log lines like any other.
  EXPECT_NE(log.find(" quillmered: skipped " + (apps / "x.desktop").string()), std::string::npos) << log;
}

}  // namespace
