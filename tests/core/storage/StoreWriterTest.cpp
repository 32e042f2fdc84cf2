/*
 * Tests StoreWriter end to end against real database files in temporary folders. The tests cover
 * opening and migrating, and refusing foreign, damaged or unsafe files and companions. They also
 * cover appending batches of interval records as all-or-nothing transactions, the timestamp and
 * run queries, the writer's id caches, device storage, closing, and noticing a replaced or deleted
 * file. Stored records are read back with loadIntervalRecords and compared with storedForm of what
 * was written. StatementCounter watches the SQL a connection runs through SQLite's trace hook, and
 * it must be destroyed before its connection closes.
 */
#include "core/storage/StoreWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/IntervalRecordLoader.h"
#include "core/storage/IntervalRecordStoredForm.h"
#include "core/storage/Statement.h"
#include "core/storage/WriterOpenCheck.h"
#include "tests/core/storage/RecordFixtures.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace record_fixtures;
using namespace storage_fixtures;
using IntervalRecordLoader::loadIntervalRecords;
using IntervalRecordStoredForm::storedForm;
using testing_support::TempDir;

namespace store_writer_test {

// A quiet NaN, used to make a record fail validation.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The error that `action` throws; a test failure when it throws none.
template <typename Action>
StoreError errorOf(Action&& action) {
  try {
    action();
  } catch (const StoreError& error) {
    return error;
  }
  // The closed() value only completes the return. ADD_FAILURE is what fails the test.
  ADD_FAILURE() << "no StoreError thrown";
  return StoreError::closed();
}

// The table name is pasted into the SQL, so only fixed table names are passed.
int64_t count(StoreWriter& writer, const std::string& table) {
  return queryInt(*writer.connection(), "SELECT count(*) FROM " + table);
}

// lstat reads a link's own mode rather than its target's. The mask keeps the permission, setuid,
// setgid and sticky bits and drops the file-type bits.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Counts the statements a connection runs, by the start of their SQL text.
class StatementCounter {
 public:
  // This registers for statement starts only. Registering replaces any trace callback already on
  // the handle, and the destructor removes all tracing from it.
  explicit StatementCounter(sqlite3* handle) : handle_(handle) {
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }

  int startingWith(const std::string& prefix) const {
    int result = 0;
    for (const std::string& sql : statements_) {
      // rfind at position 0 matches only at the start, which makes it a prefix test: "SELECT
      // count(*) ..." counts toward "SELECT".
      result += sql.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return result;
  }
  size_t total() const { return statements_.size(); }

 private:
  // With SQLITE_TRACE_STMT the last argument is the statement's SQL text. context is the counter
  // passed at registration.
  static int traced(unsigned, void* context, void*, void* text) {
    static_cast<StatementCounter*>(context)->statements_.emplace_back(static_cast<const char*>(text));
    return 0;
  }

  sqlite3* handle_;
  std::vector<std::string> statements_;
};

TEST(StoreWriter, OpeningCreatesTheFolderAndFileAndMigratesOnce) {
  TempDir dir;
  const auto path = dir / "made/for/it/quillmere.sqlite";
  {
    StoreWriter writer(path.string());
    // A new file runs all nine migrations, in order.
    EXPECT_EQ(writer.appliedMigrations(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // WAL mode and foreign-key enforcement are set on the writer's own connection.
    EXPECT_EQ(queryText(*writer.connection(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryInt(*writer.connection(), "PRAGMA foreign_keys"), 1);
    // The identity taken at open matches the file now at the path, so pathState reports it
    // unchanged.
    EXPECT_EQ(writer.fileIdentity(), FileIdentity::ofPath(path.string()));
    EXPECT_EQ(writer.pathState(), StorePathState::unchanged);
    // With no samples and nothing rolled up, there is no last timestamp.
    EXPECT_EQ(writer.lastTimestamp(), std::nullopt);
  }
  // Modes are checked after the writer is gone. The folders the writer made and the database are
  // private to the owner.
  EXPECT_EQ(modeOf(dir / "made"), 0700u);
  EXPECT_EQ(modeOf(dir / "made/for/it"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  // A file already at the newest version applies no migration.
  StoreWriter again(path.string());
  EXPECT_TRUE(again.appliedMigrations().empty());
}

TEST(StoreWriter, OpeningFailures) {
  const StoreError empty = errorOf([] { StoreWriter writer(""); });
  // An empty path is an invalid argument, and its message carries the "invalid argument: " prefix.
  EXPECT_EQ(empty, StoreError::invalidArgument("empty database path"));
  EXPECT_STREQ(empty.what(), "invalid argument: empty database path");

  TempDir dir;
  testing_support::writeFile(dir / "plain", "not a folder");
  // The parent is a regular file, so the path cannot be reached and the writer reports the
  // system's ENOTDIR.
  const StoreError underFile = errorOf([&] { StoreWriter writer((dir / "plain/quillmere.sqlite").string()); });
  ASSERT_TRUE(underFile.is<StoreError::FileSystem>()) << underFile.what();
  EXPECT_EQ(underFile.as<StoreError::FileSystem>()->errorNumber, ENOTDIR);

  // A database of another program is refused and keeps its journal mode.
  const auto other = dir / "other.sqlite";
  // The shell builds the foreign database in a separate process. It has a user_version but not
  // this program's application_id.
  ASSERT_EQ(runSqliteCommand(other.string(), "CREATE TABLE notes (body TEXT); PRAGMA user_version = 3;"), 0);
  EXPECT_TRUE(errorOf([&] { StoreWriter writer(other.string()); }).is<StoreError::NotAQuillmereDatabase>());
  // The file is still in the rollback journal's default mode, so the writer refused it before
  // switching it to WAL.
  EXPECT_EQ(queryText(*openWritable(other.string()), "PRAGMA journal_mode"), "delete");

  // A file that is no database at all is another program's as well.
  const std::string garbagePath = (dir / "garbage.sqlite").string();
  // 4096 bytes with no SQLite header are reported as not ours, rather than as a SQLite error.
  testing_support::writeFile(garbagePath, std::string(4096, 'x'));
  const StoreError garbage = errorOf([&] { StoreWriter writer(garbagePath); });
  // The message names the path that was refused.
  EXPECT_EQ(garbage, StoreError::notAQuillmereDatabase(garbagePath)) << garbage.what();
}

// A page overwritten inside the file is found by the quick check at open,
// before anything is written: the file and its log stay as they were. The
// check is bounded in time: cut short, it says so and refuses nothing.
TEST(StoreWriter, ADamagedPageIsRefusedBeforeAnyWriteAndTheCheckIsBounded) {
  TempDir dir;
  const std::string path = (dir / "q.sqlite").string();
  {
    StoreWriter writer(path);
    std::vector<IntervalRecord> records;
    // 600 records a minute apart make the file well over eight pages long, so the page overwritten
    // below lies inside it.
    for (int64_t minute = 1; minute <= 600; ++minute) {
      records.push_back(fullRecord(1700000000 + 60 * minute));
    }
    writer.append(records);
    // The checkpoint moves the data from the log into the main file, so the bytes read below hold
    // all of it.
    writer.checkpointTruncate(1000);
    EXPECT_TRUE(writer.intactCheckComplete());
  }
  // require returns whether the check finished. With a zero budget it cannot finish, and it
  // returns false instead of throwing.
  ASSERT_TRUE(WriterOpenCheck::require(path, std::chrono::milliseconds(10000)));
  EXPECT_FALSE(WriterOpenCheck::require(path, std::chrono::milliseconds(0))) << "no time: cut short";

  // Page 3 becomes bytes that are no page at all; the file keeps its size.
  std::string bytes = testing_support::readFile(path);
  // This assumes a 4096-byte page, so bytes 8192 to 12287 are page 3.
  const size_t pageSize = 4096;
  ASSERT_GT(bytes.size(), 8 * pageSize);
  for (size_t index = 2 * pageSize; index < 3 * pageSize; ++index) {
    bytes[index] = static_cast<char>(0x5A ^ index);
  }
  testing_support::writeFile(path, bytes);
  const StoreError damaged = errorOf([&] { StoreWriter writer(path); });
  // The mask compares only the primary result code and drops the extended code bits.
  EXPECT_EQ(damaged.sqliteCode() & 0xff, SQLITE_CORRUPT) << damaged.what();
  EXPECT_TRUE(testing_support::readFile(path) == bytes) << "the damaged file was written";
  // No log and no shared-memory index were created, so nothing was written beside the file either.
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
}

// The checks at open meet other connections: a reader rebuilding the log's
// index after a killed writer, or a writer's lock. They wait for it, as the
// writer's own connection does, rather than refusing to start.
TEST(StoreWriter, TheChecksAtOpenWaitForAnotherConnectionsLock) {
  TempDir dir;
  const std::string path = (dir / "q.sqlite").string();
  // FULLMUTEX, because this connection is used both from the test thread and from the release
  // thread below.
  auto holder = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
  {
    // The holder keeps the database open, so the writer's close is not the last connection's and
    // the log keeps its frames.
    StoreWriter writer(path);
    writer.append({fullRecord(1700000060)});
    holder->execute("SELECT count(*) FROM sample");
  }
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 32u) << "the log keeps its frames while the holder is open";
  // An exclusive lock, taken by a write that changes nothing.
  holder->execute("PRAGMA locking_mode = EXCLUSIVE; UPDATE sample SET ts = ts");
  // Taken before the thread that lets go begins its wait.
  const auto started = std::chrono::steady_clock::now();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Leaving exclusive mode in WAL takes effect at the next access, so the read that follows is
    // what releases the lock.
    holder->execute("PRAGMA locking_mode = NORMAL; SELECT count(*) FROM sample");
  });
  bool complete = false;
  // require must block on the held lock rather than fail at once. Failing fast would show up here
  // as a throw or as false.
  EXPECT_NO_THROW(complete = WriterOpenCheck::require(path));
  release.join();
  EXPECT_TRUE(complete);
  // 300 ms rather than the full 400 allows for sleep and clock granularity, and still shows that
  // the check blocked.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300)) << "it waited for the lock";
}

TEST(StoreWriter, ARollbackJournalFileOfOursIsSwitchedToWAL) {
  TempDir dir;
  const auto path = dir / "old.sqlite";
  {
    auto connection = openWritable(path.string());
    // Version 4 is built the way an older program would have left it, still in rollback-journal
    // mode.
    buildAtVersion(*connection, 4);
    EXPECT_EQ(queryText(*connection, "PRAGMA journal_mode"), "delete");
  }
  StoreWriter writer(path.string());
  // Only the migrations after 4 run, and the journal mode is switched as well.
  EXPECT_EQ(writer.appliedMigrations(), (std::vector<int64_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(queryText(*writer.connection(), "PRAGMA journal_mode"), "wal");
}

// Opening fixes the companions before SQLite sees the file, and SQLite
// (running as root in CI) would rewrite an existing "-wal" itself. A file
// that is no database stops the opening before the writer or SQLite looks
// at any companion.
void openOnGarbage(const std::filesystem::path& path) {
  // This replaces any file at the path, so callers remove it before they want a real database
  // there.
  testing_support::writeFile(path, std::string(4096, 'x'));
  try {
    StoreWriter writer(path.string());
    ADD_FAILURE() << "a file that is no database was opened";
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::notAQuillmereDatabase(path.string())) << error.what();
  }
}

TEST(StoreWriter, ReadOnlyCompanionsOfOursAreMadeWritable) {
  TempDir dir;
  const auto path = dir / "quillmere.sqlite";
  const auto wal = dir / "quillmere.sqlite-wal";
  const auto shm = dir / "quillmere.sqlite-shm";
  testing_support::writeFile(wal, "");
  // Neither companion is writable by its owner before the open.
  ASSERT_EQ(::chmod(wal.c_str(), 0400), 0);
  testing_support::writeFile(shm, "");
  ASSERT_EQ(::chmod(shm.c_str(), 0440), 0);
  // A file refused keeps its companions as they were.
  openOnGarbage(path);
  EXPECT_EQ(modeOf(wal), 0400u);
  EXPECT_EQ(modeOf(shm), 0440u);
  // A file opened gets them writable, before SQLite looks at them (which
  // may set the index's mode to the file's own).
  std::filesystem::remove(path);
  {
    // The path was removed, so this open creates a new database beside the existing companions.
    StoreWriter writer(path.string());
    EXPECT_EQ(modeOf(wal), 0600u);
    EXPECT_NE(modeOf(shm) & 0200, 0u);
  }

  // A symbolic link, which SQLite would not open, is refused by name before
  // anything is opened; it and the file it points to are left alone.
  std::filesystem::remove(wal);
  testing_support::writeFile(dir / "elsewhere", "");
  ASSERT_EQ(::chmod((dir / "elsewhere").c_str(), 0400), 0);
  std::filesystem::create_symlink(dir / "elsewhere", wal);
  // The garbage goes back at the path. ELOOP, rather than notAQuillmereDatabase, shows that the
  // link is refused before the file's contents are read.
  testing_support::writeFile(path, std::string(4096, 'x'));
  try {
    StoreWriter writer(path.string());
    ADD_FAILURE() << "a file with a linked -wal was opened";
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::fileSystem(wal.string(), ELOOP,
                                            "is a symbolic link; SQLite does not follow links for the files it "
                                            "keeps beside a database"));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(wal));
  // The target keeps its read-only mode, so nothing was written through the link.
  EXPECT_EQ(modeOf(dir / "elsewhere"), 0400u);
  std::filesystem::remove(wal);

  // Only root can give a file to another user, so this part runs only as root.
  if (::geteuid() == 0) {
    // One owned by another user is refused by name before anything is
    // opened, and left alone.
    testing_support::writeFile(wal, "");
    ASSERT_EQ(::chmod(wal.c_str(), 0400), 0);
    ASSERT_EQ(::chown(wal.c_str(), 65534, 65534), 0);
    std::filesystem::remove(path);
    try {
      StoreWriter writer(path.string());
      ADD_FAILURE() << "a file with another user's -wal was opened";
    } catch (const StoreError& error) {
      EXPECT_EQ(error, StoreError::fileSystem(wal.string(), EPERM,
                                              "belongs to another user (uid 65534); Quillmere writes only the "
                                              "files of the user it runs as"));
    }
    EXPECT_EQ(modeOf(wal), 0400u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a database was made beside another user's -wal";
  }
}

TEST(StoreWriter, StoredRecordsLoadBackAsTheirStoredForm) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  IntervalRecord withoutCoalitions = fullRecord(180);
  // The record has no group totals and an empty but present list of reports. The load keeps these
  // apart from an absent list, as checked below.
  withoutCoalitions.groupTotals.reset();
  withoutCoalitions.diagnosticReports = std::vector<DiagnosticReportCount>{};
  IntervalRecord unidentified = fullRecord(240);
  // The device has an empty UDID, so its group cannot be keyed by device.
  const ProcessGroup sim("iOS Simulator", std::nullopt, GroupOwner::user, SimulatorDevice("", {}, {}, "iOS 17"));
  unidentified.processes[2].group = sim;
  unidentified.groupTotals->groups[0].group = sim;
  const std::vector<IntervalRecord> records = {fullRecord(60), bareRecord(120), withoutCoalitions, unidentified};
  writer.append(records);

  // The query's range 0 to 1000 covers all four timestamps, 60 to 240.
  const std::vector<IntervalRecord> loaded = loadIntervalRecords(*writer.connection(), 0, 1000);
  ASSERT_EQ(loaded.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // Each loaded record is compared with storedForm, the record as the store can represent it,
    // not with the record as built.
    EXPECT_EQ(loaded[i], storedForm(records[i])) << "record " << records[i].timestamp;
  }
  // Field by field where the record's equality looks at identity keys only.
  const IntervalRecord& full = loaded[0];
  // The largest value a signed 64-bit SQLite integer holds comes back intact.
  EXPECT_EQ(full.system.memory.usedBytes, uint64_t{std::numeric_limits<int64_t>::max()});
  EXPECT_EQ(full.processes.front().pid, 1);
  EXPECT_EQ(full.processes[2].group->name, "Mail");
  const ProcessGroup& device = *full.processes.back().group;
  EXPECT_EQ(device.device, simulatorGroup().device);
  EXPECT_EQ(full.power->sleepBlockers.front().kind, SleepBlockerKind::display);
  EXPECT_EQ(loaded[1].groupTotals, std::nullopt);
  EXPECT_EQ(loaded[1].power, std::nullopt);
  EXPECT_EQ(loaded[1].diagnosticReports, std::nullopt);
  EXPECT_EQ(loaded[2].diagnosticReports, std::vector<DiagnosticReportCount>{});
  // A device without a UDID is stored without one and found by its name.
  EXPECT_EQ(queryInt(*writer.connection(),
                     "SELECT count(*) FROM process_group WHERE name = 'iOS Simulator' AND device_id IS NULL"),
            1);
  EXPECT_EQ(loaded[3].processes[2].group->device, std::nullopt);
  // The last timestamp follows the newest record appended, 240.
  EXPECT_EQ(writer.lastTimestamp(), 240);
}

TEST(StoreWriter, ABatchWithAnInvalidRecordStoresNothing) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  IntervalRecord bad = bareRecord(120);
  bad.system.cpuPercent = nan;
  // The whole batch is validated first, so fullRecord(60), which comes before the bad record, is
  // not stored either.
  EXPECT_EQ(errorOf([&] { writer.append({fullRecord(60), bad, bareRecord(180)}); }),
            StoreError::invalidRecord(120, "cpuPercent is nan"));
  // A repeated timestamp is reported at that timestamp, even with another record between its two
  // copies.
  EXPECT_EQ(errorOf([&] { writer.append({bareRecord(500), fullRecord(600), bareRecord(500)}); }),
            StoreError::invalidRecord(500, "timestamp appears twice in the batch"));
  EXPECT_EQ(count(writer, "sample"), 0);
  EXPECT_EQ(count(writer, "process_name"), 0);

  // On a new file nothing is rolled up, yet a record at 0 is at the boundary.
  EXPECT_EQ(errorOf([&] { writer.append({bareRecord(0)}); }),
            StoreError::invalidRecord(0, "the hour it falls in was already rolled up (through 0)"));
}

TEST(StoreWriter, RecordsInRolledUpHoursAreRefused) {
  TempDir dir;
  const auto path = dir / "quillmere.sqlite";
  {
    StoreWriter writer(path.string());
    // The value is set on the writer's connection directly. Reopening then shows that a new writer
    // reads it at open.
    writer.connection()->execute("UPDATE rollup_progress SET minutes_rolled_through = 7200");
  }
  StoreWriter writer(path.string());
  EXPECT_EQ(writer.minutesRolledThrough(), 7200);
  // With no samples, the last timestamp falls back to the minutes rolled through.
  EXPECT_EQ(writer.lastTimestamp(), 7200);
  EXPECT_EQ(errorOf([&] { writer.append({bareRecord(7200)}); }),
            StoreError::invalidRecord(7200, "the hour it falls in was already rolled up (through 7200)"));
  // One second past the boundary is accepted.
  writer.append({bareRecord(7201)});
  EXPECT_EQ(writer.lastTimestamp(), 7201);
}

TEST(StoreWriter, LastTimestampIsTheNewestSampleOrTheRolledUpMinutes) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  writer.append({bareRecord(3000)});
  EXPECT_EQ(writer.lastTimestamp(), 3000);
  // The last timestamp is the larger of the newest sample and the minutes rolled through: 3600 is
  // past 3000.
  writer.setMinutesRolledThrough(3600);
  EXPECT_EQ(writer.lastTimestamp(), 3600);
  writer.append({bareRecord(4000)});
  EXPECT_EQ(writer.lastTimestamp(), 4000);
}

// Runs of samples at most 120 s apart: 1000-1240, then 2000-2060, then 5000.
TEST(StoreWriter, TheRunOfSamplesAfterAnInstantEndsAtTheFirstGapWiderThanGiven) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  writer.append({bareRecord(1000), bareRecord(1060), bareRecord(1180), bareRecord(1240), bareRecord(2000),
                 bareRecord(2060), bareRecord(5000)});
  struct Case {
    int64_t instant;
    int64_t gap;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {900, 120, 1240},            // the run starts within the gap after the instant
      {879, 120, std::nullopt},    // none within the gap after it
      {1000, 120, 1240},           // from a sample: the ones after it
      {1240, 120, std::nullopt},   // the end of a run
      {1900, 120, 2060},           // the next run
      {1000, 1000, 2060},          // a wider gap joins the runs
      {1000, 3000, 5000},
      {5000, 120, std::nullopt},   // past the newest
  };
  for (const Case& c : cases) {
    // The run must begin within `gap` after `instant`. For 900 with 120: 1000 is 100 s later,
    // 1060, 1180 and 1240 are each at most 120 s apart, and 2000 is 760 s past 1240, so the run
    // ends at 1240.
    EXPECT_EQ(writer.runEndAfter(c.instant, c.gap), c.expected) << c.instant << " " << c.gap;
  }
  writer.close();
  // A closed writer throws closed here rather than answering.
  EXPECT_EQ(errorOf([&] { writer.runEndAfter(0, 60); }), StoreError::closed());
}

// Runs of samples at most 120 s apart: 1000-1240, then 2000-2120.
TEST(StoreWriter, TheNewestRunOfSamplesBeginsAfterTheLastGapWiderThanGiven) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  EXPECT_EQ(writer.runStartAfter(0, 120), std::nullopt) << "no samples";
  writer.append({bareRecord(1000), bareRecord(1060), bareRecord(1180), bareRecord(1240)});
  // With one run and nothing before it, no gap precedes the run, so no start is found.
  EXPECT_EQ(writer.runStartAfter(0, 120), std::nullopt) << "nothing before the only run";
  // The end of the minutes rolled up counts as a sample.
  writer.setMinutesRolledThrough(500);
  // The rolled-up end at 500 is 500 s before 1000, wider than 120, so the run starts at 1000. With
  // a gap of 500 the distance is not wider, so there is no start.
  EXPECT_EQ(writer.runStartAfter(0, 120), 1000);
  EXPECT_EQ(writer.runStartAfter(0, 500), std::nullopt);
  // This is reset to 0 so that the rolled-up end plays no part in the cases below.
  writer.setMinutesRolledThrough(0);
  writer.append({bareRecord(2000), bareRecord(2060), bareRecord(2120)});
  struct Case {
    int64_t since;
    int64_t gap;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {0, 120, 2000},
      {1999, 120, 2000},          // just after `since`
      {2000, 120, std::nullopt},  // the newest run begins at `since`
      {0, 59, 2120},              // a narrower gap splits the run
      {0, 1000, std::nullopt},    // a wider one joins the runs
  };
  for (const Case& c : cases) {
    // The answer is the first sample after the last gap wider than `gap` among the samples after
    // `since`. For 0 with 59, every step is 60 or more, so the last wide gap is 2060 to 2120 and
    // the run begins at 2120.
    EXPECT_EQ(writer.runStartAfter(c.since, c.gap), c.expected) << c.since << " " << c.gap;
  }
  writer.close();
  EXPECT_EQ(errorOf([&] { writer.runStartAfter(0, 60); }), StoreError::closed());
}

TEST(StoreWriter, AnIdenticalRecordIsAcceptedAndADifferentOneRefused) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  const std::vector<IntervalRecord> batch = {fullRecord(60), bareRecord(120)};
  writer.append(batch);
  // sqlite3_total_changes counts the rows changed on the connection, so an unchanged total shows
  // that the repeated batch wrote no row.
  const int changes = sqlite3_total_changes(writer.connection()->handle());
  writer.append(batch);
  EXPECT_EQ(sqlite3_total_changes(writer.connection()->handle()), changes);

  IntervalRecord different = fullRecord(60);
  different.system.cpuPercent = 99.0;
  // The conflict at 60 fails the batch although 180 comes first in it, and 180 is not stored.
  EXPECT_EQ(errorOf([&] { writer.append({bareRecord(180), different}); }), StoreError::conflictingRecord(60));
  EXPECT_EQ(count(writer, "sample"), 2);
  EXPECT_EQ(writer.lastTimestamp(), 120);
}

TEST(StoreWriter, ARenamedAppKeepsItsGroupRow) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  writer.append({fullRecord(60)});
  // The group row is found by its bundle id, which stays the same across the rename.
  const int64_t id = queryInt(*writer.connection(), "SELECT id FROM process_group WHERE bundle_id = 'com.apple.mail'");

  // Three records of one batch with the new name: one rewrite, not one per record.
  std::vector<IntervalRecord> renamed;
  for (int64_t ts : {120, 180, 240}) {
    IntervalRecord record = fullRecord(ts);
    record.processes[0].group->name = "Mail Beta";
    record.groupTotals->groups[1].group.name = "Mail Beta";
    for (SleepBlocker& blocker : record.power->sleepBlockers) {
      if (blocker.group.name == "Mail") {
        blocker.group.name = "Mail Beta";
      }
    }
    renamed.push_back(record);
  }
  // Counting starts after the first append, so only the statements of the renamed batch are seen.
  StatementCounter counter(writer.connection()->handle());
  writer.append(renamed);
  // One UPDATE for three records: the new name is written once per group per batch.
  EXPECT_EQ(counter.startingWith("UPDATE process_group"), 1);
  EXPECT_EQ(queryText(*writer.connection(), "SELECT name FROM process_group WHERE id = " + std::to_string(id)),
            "Mail Beta");
  // The rename keeps a single row for the bundle id instead of adding one.
  EXPECT_EQ(queryInt(*writer.connection(), "SELECT count(*) FROM process_group WHERE bundle_id = 'com.apple.mail'"),
            1);
}

TEST(StoreWriter, ASecondBatchWithKnownNamesAndGroupsLooksNothingUp) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  // The first batch stores the names and groups and fills the writer's id caches.
  writer.append({fullRecord(60), fullRecord(120)});
  StatementCounter counter(writer.connection()->handle());
  writer.append({fullRecord(180), fullRecord(240)});
  EXPECT_GT(counter.total(), 0u);
  // No lookups run, so every name and group id comes from the cache.
  EXPECT_EQ(counter.startingWith("SELECT"), 0);
  EXPECT_EQ(counter.startingWith("INSERT INTO process_name"), 0);
  EXPECT_EQ(counter.startingWith("INSERT INTO process_group"), 0);
  EXPECT_EQ(counter.startingWith("UPDATE"), 0);
  // Usage rows are still inserted, one statement run each: 8 for these two records.
  EXPECT_EQ(counter.startingWith("INSERT INTO process_usage"), 8);
}

TEST(StoreWriter, IdsLearntInAFailedBatchAreForgotten) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  writer.append({bareRecord(60)});
  IntervalRecord learning = bareRecord(120);
  // A new name and a new group, so this batch inserts both and caches their ids.
  learning.processes = {ProcessRecord{42, "newcomer", ProcessGroup("Newcomer", "org.example.new", GroupOwner::user, {}),
                                      1.0, 1.0, 0, 0}};
  IntervalRecord conflicting = bareRecord(60);
  conflicting.system.cpuPercent = 50;
  // The conflict rolls back the whole batch, including those two inserts.
  EXPECT_EQ(errorOf([&] { writer.append({learning, conflicting}); }), StoreError::conflictingRecord(60));
  EXPECT_EQ(count(writer, "process_name"), 0);
  EXPECT_EQ(count(writer, "process_group"), 0);

  // Were the rolled-back ids served from the cache, the rows would refer to nothing.
  writer.append({learning});
  EXPECT_EQ(queryText(*writer.connection(),
                      "SELECT n.name || '/' || g.name FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id "
                      "JOIN process_group AS g ON g.id = u.group_id"),
            "newcomer/Newcomer");
}

TEST(StoreWriter, ARowTheDatabaseRefusesIsThatRecordsInvalidRecordError) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  // A refusal of one row, here a trigger's RAISE, is reported against the record that produced the
  // row, with the database's message in the reason.
  writer.connection()->execute(
      "CREATE TRIGGER refuse_pid_13 BEFORE INSERT ON process_usage WHEN NEW.pid = 13 "
      "BEGIN SELECT RAISE(ABORT, 'pid 13 refused'); END");
  IntervalRecord refused = bareRecord(120);
  refused.processes = {ProcessRecord{13, "thirteen", std::nullopt, 1.0, 1.0, 0, 0}};
  const StoreError error = errorOf([&] { writer.append({bareRecord(60), refused, bareRecord(180)}); });
  ASSERT_TRUE(error.is<StoreError::InvalidRecord>()) << error.what();
  EXPECT_EQ(error.as<StoreError::InvalidRecord>()->timestamp, 120);
  EXPECT_EQ(error.as<StoreError::InvalidRecord>()->reason, "the database refused it (pid 13 refused)");
  // Nothing of the batch is stored, not even the records before and after the refused one.
  EXPECT_EQ(count(writer, "sample"), 0);
  // The caller drops that record and the rest goes in.
  writer.append({bareRecord(60), bareRecord(180)});
  EXPECT_EQ(count(writer, "sample"), 2);
}

TEST(StoreWriter, GroupsThatShareANameAreKeptApart) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  const ProcessGroup phone = simulatorGroup();
  // The second device group has its own UDID. The two groups are told apart by their devices.
  const ProcessGroup otherPhone =
      ProcessGroup::forDevice(SimulatorDevice("0000-1111", "iPhone 15", "iPhone15,4", "iOS 17.2"));
  IntervalRecord record = fullRecord(60);
  // Two groups named backupd differ only in owner. Four blocker rows show that no two groups were
  // merged.
  record.power->sleepBlockers = {
      SleepBlocker{phone, SleepBlockerKind::system, 5, 1, 20},
      SleepBlocker{otherPhone, SleepBlockerKind::system, 6, 1, 20},
      SleepBlocker{ProcessGroup("backupd", {}, GroupOwner::user, {}), SleepBlockerKind::system, 7, 1, 20},
      SleepBlocker{ProcessGroup("backupd", {}, GroupOwner::system, {}), SleepBlockerKind::system, 8, 1, 20},
  };
  // Two simulators whose devices were not identified, seen one after the other.
  IntervalRecord first = bareRecord(120);
  first.processes = {ProcessRecord{1, "a", ProcessGroup("iOS Simulator", {}, GroupOwner::user,
                                                        SimulatorDevice("", {}, {}, "iOS 17")),
                                   1, 1, 0, 0}};
  IntervalRecord second = bareRecord(180);
  second.processes = {ProcessRecord{1, "a", ProcessGroup("watchOS Simulator", {}, GroupOwner::user,
                                                         SimulatorDevice("", {}, {}, "watchOS 10")),
                                    1, 1, 0, 0}};
  // The two unidentified simulators come in separate records of the same batch.
  writer.append({record, first, second});

  const auto loaded = loadIntervalRecords(*writer.connection(), 0, 60);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], storedForm(record));
  EXPECT_EQ(count(writer, "sleep_blocker"), 4);
  // Devices without a UDID are found by their group's name, so the two simulators keep two rows.
  EXPECT_EQ(queryText(*writer.connection(),
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM process_group WHERE name LIKE '%Simulator' "
                      "ORDER BY name)"),
            "iOS Simulator,watchOS Simulator");
}

TEST(StoreWriter, StoringDevices) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  writer.storeDevices({SimulatorDevice("abc-1", "iPad", "iPad13,1", "iOS 17"), SimulatorDevice("", "x", {}, {})}, 500);
  // The same UDID in other letter case, at an earlier time. Present fields replace the stored
  // ones, missing fields keep them, the UDID takes the new spelling, and seen_at stays at the
  // later 500. The device with an empty UDID is not stored.
  writer.storeDevices({SimulatorDevice("ABC-1", std::nullopt, "iPad14,1", std::nullopt)}, 400);
  EXPECT_EQ(queryText(*writer.connection(),
                      "SELECT udid || '|' || name || '|' || model || '|' || runtime || '|' || seen_at "
                      "FROM simulator_device"),
            "ABC-1|iPad|iPad14,1|iOS 17|500");
  EXPECT_EQ(count(writer, "simulator_device"), 1);

  // A group's device is written with the record's time.
  IntervalRecord record = bareRecord(900);
  record.processes = {ProcessRecord{5, "SpringBoard", simulatorGroup(), 1, 1, 0, 0}};
  writer.append({record});
  // The group's device is stored with seen_at taken from the record's timestamp, 900.
  EXPECT_EQ(queryInt(*writer.connection(), "SELECT seen_at FROM simulator_device WHERE model = 'iPhone15,4'"), 900);

  writer.close();
  // Storing devices on a closed writer throws nothing, unlike append.
  writer.storeDevices({SimulatorDevice("DEF", {}, {}, {})}, 1);
}

TEST(StoreWriter, ClosedWriters) {
  TempDir dir;
  StoreWriter writer((dir / "quillmere.sqlite").string());
  // An empty batch is accepted and writes nothing.
  writer.append({});
  EXPECT_EQ(count(writer, "sample"), 0);
  writer.close();
  // Closing twice is allowed.
  writer.close();
  EXPECT_TRUE(writer.isClosed());
  const StoreError closed = errorOf([&] { writer.append({}); });
  EXPECT_EQ(closed, StoreError::closed());
  EXPECT_STREQ(closed.what(), "the database is closed");
  EXPECT_EQ(errorOf([&] { writer.lastTimestamp(); }), StoreError::closed());
  // Abandoning a closed writer does not throw.
  writer.abandon();
}

TEST(StoreWriter, AReplacedOrDeletedFileIsNoticedAndAbandonedSafely) {
  TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  {
    // Replaced: another database with its own companions takes the path.
    StoreWriter writer(path);
    writer.append({bareRecord(60)});
    const std::string fresh = (dir / "fresh.sqlite").string();
    {
      StoreWriter other(fresh);
      other.append({bareRecord(120)});
      // The fresh database and both of its companions take the writer's path, so the file there is
      // no longer the one the writer opened.
      std::filesystem::rename(fresh, path);
      std::filesystem::rename(fresh + "-wal", path + "-wal");
      std::filesystem::rename(fresh + "-shm", path + "-shm");
      EXPECT_EQ(writer.pathState(), StorePathState::replaced);
      // Abandoning leaves the files now at the path alone, including the other writer's
      // companions.
      writer.abandon();
      EXPECT_TRUE(std::filesystem::exists(path));
      EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
      EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
      // The other writer is abandoned too, so its data stays in the files at the path.
      other.abandon();
    }
    StoreWriter reopened(path);
    // A new writer sees the replacement's data, 120, not the old file's 60.
    EXPECT_EQ(reopened.lastTimestamp(), 120);
  }
  {
    // Deleted: the old companions go with it.
    StoreWriter writer(path);
    std::filesystem::remove(path);
    // Once the file is gone from the path, pathState reports it missing.
    EXPECT_EQ(writer.pathState(), StorePathState::missing);
    writer.abandon();
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
  }
}

TEST(FileIdentity, OfPathAndDescriptor) {
  TempDir dir;
  testing_support::writeFile(dir / "a", "a");
  testing_support::writeFile(dir / "b", "b");
  const auto a = FileIdentity::ofPath((dir / "a").string());
  ASSERT_TRUE(a.has_value());
  EXPECT_NE(a, FileIdentity::ofPath((dir / "b").string()));
  EXPECT_EQ(FileIdentity::ofPath((dir / "none").string()), std::nullopt);
  // -1 is not a descriptor, so it has no identity.
  EXPECT_EQ(FileIdentity::ofDescriptor(-1), std::nullopt);
  const int descriptor = ::open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  // The same file gives the same identity whether it is reached by path or by an open descriptor.
  EXPECT_EQ(FileIdentity::ofDescriptor(descriptor), a);
  ::close(descriptor);
  // The hash depends only on device and inode, so an identity rebuilt from those two fields hashes
  // the same.
  EXPECT_EQ(std::hash<FileIdentity>{}(*a), std::hash<FileIdentity>{}(FileIdentity{a->device, a->inode}));
}

}  // namespace store_writer_test
