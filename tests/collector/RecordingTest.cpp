// The collector recording this machine for real: what it stores, how it
// stops, and how it survives a paused, deleted, replaced or busy database.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace recording_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

std::vector<std::string> recording(const fs::path& db, const std::string& flushEvery) {
  return {"--db", db.string(), "--interval", "1", "--flush-every", flushEvery, "--no-reports"};
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 240s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

int64_t samples(const fs::path& db) { return fs::exists(db) ? scalar(db, "SELECT count(*) FROM sample") : 0; }

// The number in "… N record(s) written, …" of the stop line.
int64_t recordsWritten(const std::string& log) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex(R"(awake: (\d+) record\(s\) written, )"))) {
    return -1;
  }
  return std::stoll(match[1]);
}

// Every record follows the one before it by its own interval: none is missing.
void expectNoGap(const fs::path& db) {
  const std::vector<int64_t> ts = column(db, "SELECT ts FROM sample ORDER BY ts");
  const std::vector<int64_t> intervals = column(db, "SELECT CAST(round(interval_s * 1000) AS INTEGER) FROM sample ORDER BY ts");
  for (size_t i = 1; i < ts.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(ts[i] - ts[i - 1]), intervals[i] / 1000.0, 1.5) << "at " << ts[i];
  }
}

// A child process that idles until told to burn, burns `burnSeconds` of
// CPU, then idles until killed.
class BusyProcess {
 public:
  explicit BusyProcess(double burnSeconds) {
    int done[2];
    int go[2];
    if (::pipe(done) != 0) {
      return;
    }
    if (::pipe(go) != 0) {
      ::close(done[0]);
      ::close(done[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(done[0]);
      ::close(go[1]);
      char told = 0;
      if (::read(go[0], &told, 1) != 1) {
        ::_exit(1);
      }
      timespec start{};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
      volatile uint64_t spin = 0;
      while (true) {
        for (int i = 0; i < 100000; ++i) {
          spin = spin + 1;
        }
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        if (static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 >= burnSeconds) {
          break;
        }
      }
      const char burnt = 'x';
      (void)!::write(done[1], &burnt, 1);
      while (true) {
        ::pause();
      }
    }
    ::close(done[1]);
    ::close(go[0]);
    doneDescriptor_ = done[0];
    goDescriptor_ = go[1];
  }
  ~BusyProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int descriptor : {doneDescriptor_, goDescriptor_}) {
      if (descriptor >= 0) {
        ::close(descriptor);
      }
    }
  }
  pid_t pid() const { return pid_; }
  // Tells it to burn; false when it cannot be told.
  bool go() const {
    const char told = 'x';
    return ::write(goDescriptor_, &told, 1) == 1;
  }
  bool waitUntilBurnt() const {
    char done = 0;
    return ::read(doneDescriptor_, &done, 1) == 1;
  }
  // What /proc says it ran, in seconds.
  double cpuSeconds() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    uint64_t runNs = 0;
    schedstat >> runNs;
    return static_cast<double>(runNs) / 1e9;
  }

 private:
  pid_t pid_ = -1;
  int doneDescriptor_ = -1;
  int goDescriptor_ = -1;
};

// A collector recording to a database in its own temporary folder.
class CollectorRecording : public ::testing::Test {
 protected:
  // Starts it at --interval 1 without report folders and waits for its start line.
  CollectorProcess& start(const std::string& flushEvery) {
    collector_ = std::make_unique<CollectorProcess>(dir.path(), recording(db, flushEvery));
    EXPECT_TRUE(collector_->waitForLog("recording to " + db.string())) << collector_->log();
    return *collector_;
  }

  TempDir dir;
  const fs::path db = dir / "q.sqlite";

 private:
  std::unique_ptr<CollectorProcess> collector_;
};

TEST_F(CollectorRecording, RecordsThisMachineAndStopsOnSIGTERM) {
  CollectorProcess& collector = start("1");

  // The busy process appears in a reading before it burns (a reading that
  // began after it started has been written), so all of its CPU falls into
  // recorded intervals.
  const int64_t beforeStart = samples(db);
  BusyProcess busy(1.5);
  ASSERT_GT(busy.pid(), 0);
  ASSERT_TRUE(waitFor([&] { return samples(db) >= beforeStart + 2; })) << collector.log();
  ASSERT_TRUE(busy.go());
  ASSERT_TRUE(busy.waitUntilBurnt());
  const int64_t afterBurn = samples(db);
  ASSERT_TRUE(waitFor([&] { return samples(db) >= afterBurn + 2; })) << collector.log();
  const double used = busy.cpuSeconds();

  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(quillmered: 0\.1\.6 \(build [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\) recording to )" +
                                                    db.string() + R"( every 1 s, writing every 1 record\(s\)\n)")))
      << log;
  EXPECT_NE(log.find("not watching diagnostic reports (--no-reports)\n"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(stopped on SIGTERM after \d+s awake: \d+ record\(s\) written, none left unwritten\n$)")))
      << log;

  EXPECT_EQ(scalar(db, "PRAGMA application_id"), 1364017988);
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), 9);
  EXPECT_EQ(textScalar(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(samples(db), recordsWritten(log));
  const std::vector<int64_t> ts = column(db, "SELECT ts FROM sample ORDER BY rowid");
  for (size_t i = 1; i < ts.size(); ++i) {
    EXPECT_GT(ts[i], ts[i - 1]);
  }
  expectNoGap(db);

  const std::string pid = std::to_string(busy.pid());
  const double recorded = static_cast<double>(scalar(db, "SELECT CAST(round(sum(cpu_s) * 1e6) AS INTEGER) FROM "
                                                         "process_usage WHERE pid = " + pid)) / 1e6;
  EXPECT_NEAR(recorded, used, used * 0.03) << "recorded " << recorded << " s, /proc says " << used << " s";
  EXPECT_GE(used, 1.5);
}

// Damage in the oldest rows, which only a full read reaches, is found by the
// check at open, before anything could write the file: the collector stops
// with the I/O status, makes no side file and leaves the file as it was.
// (Damage that appears while it records is the maintenance test's.)
TEST(CollectorDamage, DamageInOldRowsIsFoundAtOpenAndTheFileIsLeftAsItWas) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  const int64_t newest = currentMinute() - 60;
  writeSamples(db, newest - 17 * day, newest, 300);
  damageOldestPage(db, "sample");
  const std::string damaged = testing_support::readFile(db);
  const bool hadWal = fs::exists(dir / "q.sqlite-wal");
  CollectorProcess collector(dir.path(), recording(db, "60"));
  EXPECT_EQ(collector.wait(), 74) << collector.log();
  const std::string log = collector.log();
  EXPECT_TRUE(std::regex_search(log, std::regex("cannot open the store at " + db.string() +
                                                R"(: SQLite error \d+: database disk image is malformed)")))
      << log;
  EXPECT_NE(log.find(db.string() + " is damaged or not a database and is left as it is: set it aside"),
            std::string::npos)
      << log;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("q-unwritten-"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(fs::exists(dir / "q.sqlite-wal"), hadWal);
  EXPECT_TRUE(testing_support::readFile(db) == damaged) << "something was written into the damaged file";
}

// Every signal that would end the process stops it as SIGTERM does: a last
// reading, the buffer written, the stop logged with the signal's name. A
// hang-up is the terminal of a collector run in the foreground closing; the
// real-time signals run from SIGRTMIN to SIGRTMAX; a fault signal another
// process sends counts as one of them. SIGPIPE and SIGXFSZ come
// with a write that fails on its own and are ignored. One collector per
// signal, all at once, each signalled as soon as it records.
TEST(CollectorSignals, EverySignalThatWouldEndItWritesTheBufferFirst) {
  struct Case {
    int signal;
    std::string name;
    bool stops;
  };
  const std::vector<Case> cases{
      {SIGHUP, "SIGHUP", true},
      {SIGQUIT, "SIGQUIT", true},
      {SIGUSR1, "SIGUSR1", true},
      {SIGUSR2, "SIGUSR2", true},
      {SIGALRM, "SIGALRM", true},
      {SIGVTALRM, "SIGVTALRM", true},
      {SIGPROF, "SIGPROF", true},
      {SIGPOLL, "SIGPOLL", true},
      {SIGPWR, "SIGPWR", true},
      {SIGSTKFLT, "SIGSTKFLT", true},
      {SIGXCPU, "SIGXCPU", true},
      {SIGRTMIN, "SIGRTMIN", true},
      {SIGRTMAX, "SIGRTMAX", true},
      // Sent by another process (this test), the fault signals stop it too.
      {SIGABRT, "SIGABRT", true},
      {SIGSEGV, "SIGSEGV", true},
      {SIGBUS, "SIGBUS", true},
      {SIGILL, "SIGILL", true},
      {SIGFPE, "SIGFPE", true},
      {SIGSYS, "SIGSYS", true},
      {SIGTRAP, "SIGTRAP", true},
      {SIGPIPE, "SIGPIPE", false},
      {SIGXFSZ, "SIGXFSZ", false},
  };
  struct Run {
    TempDir dir;
    fs::path db = dir / "q.sqlite";
    std::unique_ptr<CollectorProcess> collector;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    auto run = std::make_unique<Run>();
    run->collector = std::make_unique<CollectorProcess>(run->dir.path(), recording(run->db, "1"));
    runs.push_back(std::move(run));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    Run& run = *runs[i];
    ASSERT_TRUE(run.collector->waitForLog("recording to " + run.db.string())) << run.collector->log();
    run.collector->signal(cases[i].signal);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Run& run = *runs[i];
    if (!cases[i].stops) {
      // It goes on recording until told to stop.
      EXPECT_TRUE(waitFor([&] { return samples(run.db) >= 2; })) << run.collector->log();
      run.collector->signal(SIGTERM);
    }
    EXPECT_EQ(run.collector->wait(), 0) << run.collector->log();
    const std::string log = run.collector->log();
    const std::string name = cases[i].stops ? cases[i].name : "SIGTERM";
    // The last line.
    const std::string stop = " quillmered: stopped on " + name + " after ";
    const size_t at = log.rfind(stop);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_TRUE(std::regex_match(log.substr(at + stop.size()),
                                 std::regex(R"(\d+s awake: \d+ record\(s\) written, none left unwritten\n)")))
        << log;
    EXPECT_EQ(occurrences(log, "stopped on "), 1) << log;
    EXPECT_EQ(samples(run.db), recordsWritten(log));
  }
}

// A run's first record reaches the database at once, long before its first
// full buffer would (60 records here); the ones after it wait in the buffer,
// and a pause marker stops it with all of them written.
TEST_F(CollectorRecording, TheFirstRecordIsWrittenAtOnceAndAPauseMarkerStopsItWithEverythingWritten) {
  CollectorProcess& collector = start("60");
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 1; }, 30s)) << collector.log();
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(samples(db), 1) << "the records after the first wait in the buffer";
  testing_support::writeFile(db.string() + ".paused", "");
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  EXPECT_NE(log.find("recording was paused by " + db.string() + ".paused; writing what is buffered and exiting\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("stopped on the pause after "), std::string::npos) << log;
  EXPECT_NE(log.find("none left unwritten\n"), std::string::npos) << log;
  EXPECT_GE(samples(db), 3);
  EXPECT_EQ(samples(db), recordsWritten(log));
}

// Another user's link at the marker's place, as in a folder open to all,
// pauses nothing: one line names it and its owner, at the start and never
// again however many readings find it; the user's own marker then stops
// the collector.
TEST_F(CollectorRecording, AnotherUsersPauseMarkerIsIgnoredWithOneLine) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user takes root";
  }
  const std::string marker = db.string() + ".paused";
  fs::create_symlink("/nowhere/at/all", marker);
  ASSERT_EQ(::lchown(marker.c_str(), 65534, 65534), 0);
  CollectorProcess& collector = start("1");
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 3; })) << collector.log();
  const std::string ignored =
      " quillmered: " + marker +
      ": belongs to another user (uid 65534); only the user's own pause marker pauses recording, so it is ignored\n";
  std::string log = collector.log();
  EXPECT_EQ(occurrences(log, ignored), 1) << log;
  EXPECT_LT(log.find(" recording to " + db.string()), log.find(ignored)) << "after the version line";

  fs::remove(marker);
  testing_support::writeFile(marker, "");
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  log = collector.log();
  EXPECT_NE(log.find("recording was paused by " + marker + "; writing what is buffered and exiting\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(occurrences(log, ignored), 1) << log;
}

TEST_F(CollectorRecording, ADeletedDatabaseIsCreatedAgainAndGetsTheBuffer) {
  CollectorProcess& collector = start("3");
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 3; })) << collector.log();
  fs::remove(db);
  ASSERT_TRUE(collector.waitForLog(db.string() + " was deleted or moved away while recording; created a new database "
                                                 "there; "))
      << collector.log();
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 3; })) << collector.log();
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  EXPECT_EQ(scalar(db, "PRAGMA application_id"), 1364017988);
  expectNoGap(db);
}

// A file that replaces the database while it records and is not one to
// write to stops the collector at once, leaving that file as it is: one that
// is not a database with the data status, a link to a damaged database with
// the I/O status, as when such files are there at start.
TEST(CollectorReplaced, AFileThatIsNotOneToWriteToStopsTheCollector) {
  const int64_t newest = currentMinute() - 60;
  struct Case {
    const char* name;
    // Puts the replacement at the path; returns the file it leaves there.
    std::function<fs::path(const fs::path&)> replace;
    int status;
    // Why, for the database at the path.
    std::function<std::string(const fs::path&)> why;
  };
  const Case cases[] = {
      {"text",
       [](const fs::path& db) {
         testing_support::writeFile(db.parent_path() / "notes.txt", "shopping list\n");
         fs::rename(db.parent_path() / "notes.txt", db);
         return db;
       },
       65, [](const fs::path& db) { return db.string() + " is not a Quillmere database"; }},
      {"a link to a damaged database",
       [newest](const fs::path& db) {
         const fs::path damaged = db.parent_path() / "damaged.sqlite";
         writeSamples(damaged, newest - 17 * day, newest - day, 300);
         damageOldestPage(damaged, "sample");
         fs::create_symlink(damaged, db.parent_path() / "link");
         fs::rename(db.parent_path() / "link", db);
         return damaged;
       },
       74, [](const fs::path&) { return std::string("SQLite error 11: database disk image is malformed"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path db = dir / "q.sqlite";
    CollectorProcess collector(dir.path(), recording(db, "60"));
    ASSERT_TRUE(collector.waitForLog("recording to " + db.string())) << collector.log();
    const fs::path left = c.replace(db);
    const std::string content = testing_support::readFile(left);
    EXPECT_EQ(collector.wait(), c.status) << collector.log();
    const std::string log = collector.log();
    EXPECT_NE(log.find(db.string() + " was replaced by another file while recording, and the file there now is not "
                                     "one to write to: " + c.why(db)),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(; stopping with \d+ record\(s\) unwritten\n$)"))) << log;
    EXPECT_EQ(log.find("stopped on"), std::string::npos) << log;
    EXPECT_TRUE(testing_support::readFile(left) == content) << "the file that replaced the database was written";
  }
}

// The sqlite3 shell holding the database's write lock in an open transaction.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const fs::path& db) {
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string path = db.string();
    const char* argv[] = {"sqlite3", path.c_str(), nullptr};
    if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    input_ = fds[1];
    send("BEGIN IMMEDIATE;\nINSERT INTO process_name (name) VALUES ('held by a test');\n");
  }
  ~WriteLockHolder() { release(); }
  void send(const std::string& text) const { (void)!::write(input_, text.data(), text.size()); }
  // Rolls back and ends the shell.
  void release() {
    if (input_ >= 0) {
      send("ROLLBACK;\n");
      ::close(input_);
      input_ = -1;
    }
    if (pid_ > 0) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

TEST_F(CollectorRecording, RecordsKeptWhileAnotherWriterHoldsTheDatabaseAreAllWritten) {
  CollectorProcess& collector = start("2");
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 2; })) << collector.log();
  {
    WriteLockHolder holder(db);
    ASSERT_TRUE(collector.waitForLog("record(s) failed, keeping them for the next write: ")) << collector.log();
    // Further failures of the same kind (each waits out the busy timeout of
    // 5 s) add no line.
    std::this_thread::sleep_for(12s);
  }
  ASSERT_TRUE(collector.waitForLog(" failed write(s)")) << collector.log();
  EXPECT_EQ(occurrences(collector.log(), "record(s) failed, keeping them for the next write: "), 1) << collector.log();
  EXPECT_TRUE(std::regex_search(collector.log(), std::regex(R"(writing again: wrote \d+ kept record\(s\) after [2-9]\d* failed write\(s\))")))
      << collector.log();
  const int64_t before = samples(db);
  ASSERT_TRUE(waitFor([&] { return samples(db) >= before + 3; })) << collector.log();
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  EXPECT_EQ(samples(db), recordsWritten(collector.log()));
  expectNoGap(db);
}

TEST_F(CollectorRecording, SIGTERMWhileTheDatabaseIsHeldLeavesRecordsUnwritten) {
  CollectorProcess& collector = start("2");
  ASSERT_TRUE(waitFor([&] { return samples(db) >= 2; })) << collector.log();
  WriteLockHolder holder(db);
  ASSERT_TRUE(collector.waitForLog("record(s) failed, keeping them for the next write: ")) << collector.log();
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 74) << collector.log();
  std::smatch match;
  const std::string log = collector.log();
  ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(stopped on SIGTERM after \d+s awake: \d+ record\(s\) written, (\d+) left unwritten\n$)")))
      << log;
  EXPECT_GE(std::stoll(match[1]), 2);
}

TEST_F(CollectorRecording, KilledAtAnyMomentTheDatabaseStaysIntactAndContinues) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> milliseconds(300, 2500);
  int64_t newest = 0;
  for (int round = 0; round < 4; ++round) {
    CollectorProcess collector(dir.path(), recording(db, "1"), "round" + std::to_string(round));
    ASSERT_TRUE(collector.waitForLog("recording to " + db.string())) << collector.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
    collector.signal(SIGKILL);
    EXPECT_EQ(collector.wait(), 128 + SIGKILL);
    ASSERT_EQ(textScalar(db, "PRAGMA integrity_check"), "ok");
    const std::vector<int64_t> ts = column(db, "SELECT ts FROM sample WHERE ts > " + std::to_string(newest));
    if (!ts.empty()) {
      newest = ts.back();
    }
  }
  // The next start continues the database after its newest sample.
  CollectorProcess last(dir.path(), recording(db, "1"), "last");
  ASSERT_TRUE(waitFor([&] { return scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(newest)) >= 1; }))
      << last.log();
  last.signal(SIGTERM);
  EXPECT_EQ(last.wait(), 0) << last.log();
  EXPECT_EQ(textScalar(db, "PRAGMA integrity_check"), "ok");
}

}  // namespace recording_test
