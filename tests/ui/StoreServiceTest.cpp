#include "ui/foundations/services/StoreService.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "core/storage/Connection.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreError.h"
#include "core/storage/StoreWriter.h"
#include "core/findings/StoreFindings.h"
#include "core/findings/UserStateStore.h"
#include "tests/support/CompanionRace.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/ui/BatteryMinutes.h"
#include "tests/ui/LogCapture.h"
#include "tests/ui/ReadChecks.h"
#include "ui/foundations/services/InlineRunner.h"
#include "ui/foundations/services/ManualRunner.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/foundations/services/UserStateMessages.h"

namespace store_service_test {

using testing_support::OtherProcess;
namespace fs = std::filesystem;
using testing_support::TempDir;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kStart = 1'700'000'000;

std::string writeDatabase(const TempDir& dir, int samples) {
  const std::string path = dir / "quillmere.sqlite";
  // Minutes on battery at 8 W from kStart on.
  StoreWriter(path).append(batteryMinutes(kStart, samples, 8.0, 1.0));
  return path;
}

// An SQLite file with these two header values and one table.
// The timed read lines of one label the log holds, written off or on the
// main thread.
std::ptrdiff_t readLines(const LogCapture& log, const std::string& label, bool mainThread) {
  const std::vector<std::string> messages = log.messages();
  return std::count_if(messages.begin(), messages.end(),
                       [&](const std::string& message) { return isStoreReadLine(message, label, mainThread); });
}

std::string writeSqliteFile(const TempDir& dir, const std::string& name, int64_t applicationID, int64_t version) {
  const std::string path = dir / name;
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  connection->execute("CREATE TABLE note (text TEXT)");
  connection->execute("PRAGMA application_id = " + std::to_string(applicationID));
  connection->execute("PRAGMA user_version = " + std::to_string(version));
  return path;
}

// Waits on the event loop until `value` holds a result.
template <typename T>
void waitFor(const std::optional<T>& value) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, 60000));
}

std::exception_ptr errorOf(const auto& result) { return result ? result->error() : nullptr; }


TEST(DatabaseStatusTest, LoadTellsEachKindOfFileApart) {
  TempDir dir;
  const std::string missing = dir / "none" / "quillmere.sqlite";
  const DatabaseStatus none = DatabaseStatus::load(missing);
  EXPECT_EQ(none, (DatabaseStatus{missing, false, false, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));

  const std::string database = writeDatabase(dir, 3);
  const DatabaseStatus recorded = DatabaseStatus::load(database);
  EXPECT_TRUE(recorded.exists);
  EXPECT_FALSE(recorded.collectorRunning);
  ASSERT_TRUE(recorded.summary.has_value());
  EXPECT_EQ(recorded.summary->sampleCount, 3);
  EXPECT_EQ(recorded.summary->lastSampleAt, kStart + 180);
  EXPECT_EQ(recorded.error, std::nullopt);
  EXPECT_EQ(recorded.newerSchema, std::nullopt);

  const std::string newer = writeSqliteFile(dir, "newer.sqlite", 0x514D4344, 10);
  EXPECT_EQ(DatabaseStatus::load(newer),
            (DatabaseStatus{newer, true, false, std::nullopt,
                            "It was written by a newer version of Quillmere (schema 10; this version reads up to 9). "
                            "Install the latest Quillmere from https://quillmere.app: nothing recorded is lost. Or "
                            "set this database aside in Settings › Database and start a new one.",
                            10, StoreError::unsupportedSchemaVersion(10, 9)}));

  const std::string foreign = writeSqliteFile(dir, "other.sqlite", 0x12345678, 3);
  EXPECT_EQ(DatabaseStatus::load(foreign),
            (DatabaseStatus{foreign, true, false, std::nullopt, foreign + " is not a Quillmere database.",
                            std::nullopt, StoreError::notAQuillmereDatabase(foreign)}));

  // An empty file, as a full disk leaves it at the collector's first start,
  // is where the collector will make the database: no data yet. An SQLite
  // file without the identity, however small, is another program's.
  const std::string empty = dir / "empty.sqlite";
  testing_support::writeFile(empty, "");
  EXPECT_EQ(DatabaseStatus::load(empty), (DatabaseStatus{empty, false, false, std::nullopt, std::nullopt, std::nullopt}));
  const std::string plain = writeSqliteFile(dir, "plain.sqlite", 0, 0);
  EXPECT_EQ(DatabaseStatus::load(plain).error, plain + " is not a Quillmere database.");

  // A file that is no SQLite database at all is another program's too.
  const std::string text = dir / "notes.sqlite";
  testing_support::writeFile(text, std::string(4096, 'x'));
  const DatabaseStatus refused = DatabaseStatus::load(text);
  EXPECT_TRUE(refused.exists);
  EXPECT_EQ(refused.summary, std::nullopt);
  EXPECT_EQ(refused.error, text + " is not a Quillmere database.");
  EXPECT_EQ(refused.newerSchema, std::nullopt);
  EXPECT_EQ(refused.recordingRefusal, StoreError::notAQuillmereDatabase(text));
}

// A folder or a named pipe at the path is named as what it is, at once (a
// pipe would otherwise hold the lock probe and the reader's open for ever),
// and a file cut short says it is damaged and how to set it aside.
TEST(DatabaseStatusTest, AFolderAPipeAndADamagedFileEachHaveTheirMessage) {
  TempDir dir;
  const std::string folder = dir / "folder.sqlite";
  std::filesystem::create_directory(folder);
  const std::string pipe = dir / "pipe.sqlite";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string damaged = writeDatabase(dir, 3);
  std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 1500);
  const std::tuple<std::string, std::string, StoreError> cases[] = {
      {folder, folder + ": is a folder, not a database file (Is a directory)",
       StoreError::fileSystem(folder, 21, "is a folder, not a database file")},
      {pipe, pipe + ": is a named pipe, not a database file (Invalid argument)",
       StoreError::fileSystem(pipe, 22, "is a named pipe, not a database file")},
      {damaged,
       "The database file is damaged (database disk image is malformed: the file ends inside a page). Nothing more "
       "is recorded into it: set it aside (move it, with its -wal and -shm files, to another name) and start "
       "recording again in Settings › Collector to begin a new database.",
       StoreError::sqlite(11, "database disk image is malformed: the file ends inside a page")},
  };
  for (const auto& [path, error, refusal] : cases) {
    EXPECT_EQ(DatabaseStatus::load(path),
              (DatabaseStatus{path, true, false, std::nullopt, error, std::nullopt, refusal}));
  }
}

// A collector would start on a database it records into, a missing one and
// an empty file; another user's database, which the app may still read, it
// refuses before it records, and a database that is only busy refuses
// nothing.
TEST(DatabaseStatusTest, TheRecordingRefusalIsWhatACollectorsStartWouldMeet) {
  TempDir dir;
  const std::string database = writeDatabase(dir, 2);
  EXPECT_EQ(DatabaseStatus::load(database).recordingRefusal, std::nullopt);
  EXPECT_EQ(DatabaseStatus::load(dir / "none.sqlite").recordingRefusal, std::nullopt);
  const std::string empty = dir / "empty.sqlite";
  testing_support::writeFile(empty, "");
  EXPECT_EQ(DatabaseStatus::load(empty).recordingRefusal, std::nullopt);
  {
    // A write that holds SQLite's lock fails the reader's summary for a
    // moment, which refuses nothing.
    auto writer = Connection::open(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    writer->execute("PRAGMA locking_mode = EXCLUSIVE");
    writer->execute("BEGIN EXCLUSIVE");
    const DatabaseStatus busy = DatabaseStatus::load(database);
    EXPECT_NE(busy.error, std::nullopt);
    EXPECT_EQ(busy.recordingRefusal, std::nullopt);
    writer->execute("ROLLBACK");
  }
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(database.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
    const DatabaseStatus another = DatabaseStatus::load(database);
    ASSERT_TRUE(another.summary.has_value());
    EXPECT_EQ(another.summary->sampleCount, 2);
    ASSERT_TRUE(another.recordingRefusal.has_value());
    EXPECT_TRUE(DatabasePathCheck::isNotOwnFile(*another.recordingRefusal));
    EXPECT_EQ(another.recordingRefusal->description(),
              database + ": belongs to another user (uid 65534); Quillmere writes only the files of the user it runs "
                         "as (Operation not permitted)");
  }
}

// Another user's "-wal" and "-shm", made in a folder open to all at the
// moment the app's read first opens the database, are not read: the read
// fails naming the log and its owner, and no file changes.
TEST(DatabaseStatusTest, AnotherUsersCompanionsMadeAtTheOpenAreNotRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  TempDir dir;
  const std::string database = writeDatabase(dir, 2);
  const std::string before = testing_support::readFile(database);
  const testing_support::ForgedCompanions forged =
      testing_support::forgedCompanions(database, "DELETE FROM sample");
  DatabaseStatus status;
  {
    const testing_support::CompanionRace race(database, forged);
    status = DatabaseStatus::load(database);
    EXPECT_TRUE(race.happened());
  }
  EXPECT_EQ(status.summary, std::nullopt);
  EXPECT_EQ(status.error,
            StoreMessages::message(StoreError::fileSystem(
                database + "-wal", EPERM,
                "belongs to another user (uid 65533); Quillmere reads the files SQLite keeps beside a database only "
                "where they are the user's own or the database owner's")));
  EXPECT_TRUE(testing_support::readFile(database) == before);
  EXPECT_TRUE(testing_support::readFile(database + "-wal") == forged.wal);
  EXPECT_TRUE(testing_support::readFile(database + "-shm") == forged.shm);
}

TEST(DatabaseStatusTest, ACollectorLockHeldByAnotherProcessMeansRecording) {
  TempDir dir;
  const std::string database = writeDatabase(dir, 2);
  {
    OtherProcess collector = OtherProcess::collector(database);
    ASSERT_EQ(collector.answer(), "held\n");
    const DatabaseStatus status = DatabaseStatus::load(database);
    EXPECT_TRUE(status.collectorRunning);
    ASSERT_TRUE(status.summary.has_value());
    EXPECT_EQ(status.summary->sampleCount, 2);
  }
  EXPECT_FALSE(DatabaseStatus::load(database).collectorRunning);

  // The probe needs no database: a lock on the path of a missing one counts.
  const std::string future = dir / "later" / "quillmere.sqlite";
  OtherProcess early = OtherProcess::collector(future);
  ASSERT_EQ(early.answer(), "held\n");
  std::filesystem::remove(future);
  const DatabaseStatus status = DatabaseStatus::load(future);
  EXPECT_FALSE(status.exists);
  EXPECT_TRUE(status.collectorRunning);
}

// The stamp stays while nothing happens to the database, and moves with a
// collector's lock, a write and a change of the file's permissions.
TEST(DatabaseStampTest, MovesWithTheLockAWriteAndThePermissions) {
  TempDir dir;
  const std::string database = writeDatabase(dir, 2);
  // The first read may leave the write-ahead log beside the file, which
  // moves the stamp once; reads after it move nothing.
  EXPECT_EQ(DatabaseStatus::load(database).summary->sampleCount, 2);
  const DatabaseStamp quiet = DatabaseStamp::of(database);
  ASSERT_TRUE(quiet.file.has_value());
  EXPECT_FALSE(quiet.locked);
  EXPECT_EQ(DatabaseStatus::load(database).summary->sampleCount, 2);
  EXPECT_EQ(DatabaseStamp::of(database), quiet);
  {
    OtherProcess collector = OtherProcess::collector(database);
    ASSERT_EQ(collector.answer(), "held\n");
    EXPECT_TRUE(DatabaseStamp::of(database).locked);
  }
  EXPECT_EQ(DatabaseStamp::of(database), quiet);

  StoreWriter(database).append(batteryMinutes(kStart + 120, 1, 8.0, 1.0));
  const DatabaseStamp written = DatabaseStamp::of(database);
  EXPECT_NE(written, quiet);
  ::chmod(database.c_str(), 0400);
  EXPECT_NE(DatabaseStamp::of(database), written);
  EXPECT_FALSE(DatabaseStamp::of(dir / "none.sqlite").file.has_value());
}

TEST(StoreMessagesTest, EachStoreErrorHasItsSentence) {
  struct Case {
    StoreError error;
    std::string text;
  };
  const std::vector<Case> cases{
      {StoreError::databaseNotFound("/data/q.sqlite"), "There is no Quillmere database at /data/q.sqlite yet."},
      {StoreError::notAQuillmereDatabase("/data/q.sqlite"), "/data/q.sqlite is not a Quillmere database."},
      {StoreError::unsupportedSchemaVersion(12, 9),
       "It was written by a newer version of Quillmere (schema 12; this version reads up to 9). Install the latest "
       "Quillmere from https://quillmere.app: nothing recorded is lost. Or set this database aside in Settings › "
       "Database and start a new one."},
      {StoreError::sqlite(517, "database is locked"),
       "The database is busy (database is locked). Quillmere tries again shortly."},
      {StoreError::sqlite(5, "database is locked"),
       "The database is busy (database is locked). Quillmere tries again shortly."},
      {StoreError::sqlite(6, "database table is locked"),
       "The database is busy (database table is locked). Quillmere tries again shortly."},
      {StoreError::sqlite(26, "file is not a database"), "The file is not a Quillmere database (file is not a database)."},
      {StoreError::sqlite(1, "no such table: sample"), "SQLite error 1: no such table: sample."},
      {StoreError::sqlite(2067, "UNIQUE constraint failed: sample.ts"),
       "SQLite error 2067: UNIQUE constraint failed: sample.ts."},
      {StoreError::closed(), StoreError::closed().description()},
      {StoreError::invalidArgument("the period needs 0 <= since < until"),
       StoreError::invalidArgument("the period needs 0 <= since < until").description()},
      {StoreError::queryTimedOut(3), StoreError::queryTimedOut(3).description()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoreMessages::message(c.error), c.text) << c.error.description();
    EXPECT_EQ(StoreMessages::message(std::make_exception_ptr(c.error)), c.text) << c.error.description();
  }
  EXPECT_EQ(StoreMessages::message(std::runtime_error("disk on fire")), "disk on fire");
  EXPECT_EQ(StoreMessages::message(std::make_exception_ptr(std::runtime_error("disk on fire"))), "disk on fire");
  EXPECT_EQ(StoreMessages::message(std::make_exception_ptr(42)), "An unknown error occurred.");
  EXPECT_EQ(StoreMessages::message(std::exception_ptr()), "An unknown error occurred.");
}

TEST(StoreMessagesTest, TheUserStateFileIsNotOfferedTheCollectorDatabasesSetAside) {
  EXPECT_EQ(StoreMessages::userStateMessage(std::make_exception_ptr(StoreError::unsupportedSchemaVersion(3, 2))),
            "It was written by a newer version of Quillmere (schema 3; this version reads up to 2). Install the "
            "latest Quillmere from https://quillmere.app: no status or note is lost.");
  // Every failure without a cause of its own reads as the collector database's would.
  for (const std::exception_ptr& error :
       {std::make_exception_ptr(StoreError::sqlite(5, "database is locked")),
        std::make_exception_ptr(StoreError::notAQuillmereDatabase("/s/user.sqlite")),
        std::make_exception_ptr(std::runtime_error("disk on fire")), std::exception_ptr()}) {
    EXPECT_EQ(StoreMessages::userStateMessage(error), StoreMessages::message(error));
  }
  // A write that found no room says so in the system's words.
  EXPECT_EQ(StoreMessages::userStateMessage(
                std::make_exception_ptr(StoreError::fileSystem("/s/user.sqlite", ENOSPC, "the disk is full")),
                "/s/user.sqlite"),
            "The file of statuses and notes (/s/user.sqlite) cannot be written: the disk is full (No space left on "
            "device). Free some space, then try again.");
}

// A status written into a real user-state file that cannot take it: what
// the write threw, as the findings screen says it.
std::string saveFailureText(const std::string& path) {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = "Mail";
  try {
    const auto store = UserStateStore::openOrCreate(path);
    store->setStatus(FindingStatus::ignored,
                     FindingReference{"sleep-1", "sleep-prevented", "Kept the computer awake", subject, 1000, 5000},
                     6000, "me", "app");
  } catch (...) {
    return StoreMessages::userStateMessage(std::current_exception(), path);
  }
  return "saved";
}

// Each cause says what to do about the user-state file itself, never the
// collector's advice nor SQLite's bare words.
TEST(StoreMessagesTest, SaveFailuresOfTheUserStateFileSayWhatToDoForTheirCause) {
  TempDir dir;
  // Damaged: its pages overwritten after the header.
  const std::string damaged = (dir / "damaged.sqlite").string();
  ASSERT_EQ(saveFailureText(damaged), "saved");
  {
    std::string bytes = testing_support::readFile(damaged);
    ASSERT_GT(bytes.size(), 8192u);
    for (size_t index = 100; index < bytes.size(); ++index) {
      bytes[index] = static_cast<char>(index * 7);
    }
    testing_support::writeFile(damaged, bytes);
  }
  const std::string damagedText = saveFailureText(damaged);
  EXPECT_TRUE(damagedText.starts_with("The file of statuses and notes (" + damaged + ") is damaged (")) << damagedText;
  EXPECT_TRUE(damagedText.ends_with("). Quit Quillmere and move it, with its -wal and -shm files, to another name: "
                                    "Quillmere then starts a new one, and the old file keeps what could still be "
                                    "read."))
      << damagedText;
  EXPECT_EQ(damagedText.find("Collector"), std::string::npos) << damagedText;

  // Newer: written by a later version.
  const std::string newer = (dir / "newer.sqlite").string();
  {
    auto connection = Connection::open(newer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("PRAGMA application_id = 1364022611; PRAGMA user_version = 2; CREATE TABLE t (x)");
  }
  EXPECT_EQ(saveFailureText(newer),
            "It was written by a newer version of Quillmere (schema 2; this version reads up to 1). Install the "
            "latest Quillmere from https://quillmere.app: no status or note is lost.");

  // Read-only to the user who runs the app, and that user's own (root may
  // write anything, so the write is made as another user, who owns the file:
  // another user's file is refused as theirs before its mode counts).
  const fs::path folder = dir / "shared";
  fs::create_directory(folder);
  const std::string readOnly = (folder / "user.sqlite").string();
  ASSERT_EQ(saveFailureText(readOnly), "saved");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::chown(readOnly.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string expected = "The file of statuses and notes (" + readOnly +
                               ") cannot be written (Permission denied). Give your user write "
                               "access to it and to its folder, then try again.";
  const int status = testing_support::runUnprivileged([&] { return saveFailureText(readOnly) == expected ? 0 : 1; });
  EXPECT_EQ(status, 0) << "as another user: " << expected;
}

TEST(StoreServiceTest, EveryReadAnswersOffTheMainThreadAndLeavesItsTimingLine) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 30);
  const int64_t at = kStart + 1800;
  LogCapture log;
  StoreService store(path, std::make_shared<ThreadPoolRunner>());

  std::optional<DatabaseStatus> status;
  store.readStatus([&](DatabaseStatus value) { status = std::move(value); });
  std::optional<ReadResult<BatteryDrawHistory>> draw;
  store.readBatteryDraw(at, [&](auto result) { draw = std::move(result); });
  std::optional<ReadResult<BatteryStatus>> battery;
  store.readBatteryStatus(at, [&](auto result) { battery = std::move(result); });
  std::optional<ReadResult<UsageReport>> report;
  store.readReport(kStart, at, 10, [&](auto result) { report = std::move(result); });
  std::optional<ReadResult<BatteryUsage>> usage;
  store.readBatteryUsage(kStart, at, [&](auto result) { usage = std::move(result); });
  std::optional<ReadResult<Timeline>> timeline;
  store.readTimeline(kStart, at, 900, TimeZone::utc(), [&](auto result) { timeline = std::move(result); });
  std::optional<ReadResult<FindingsReport>> findings;
  store.readFindings(kStart, at, TimeZone::utc(), [&](auto result) { findings = std::move(result); });
  std::optional<std::vector<UsageReport>> baselineReports;
  std::optional<bool> baselineDone;
  store.readBaseline(
      {{kStart, kStart + 900}, {kStart + 900, at}}, "Tuesdays at 22:00",
      [&](const std::vector<UsageReport>& reports, std::string) { baselineReports = reports; },
      [&] { baselineDone = true; });

  waitFor(status);
  waitFor(draw);
  waitFor(battery);
  waitFor(report);
  waitFor(usage);
  waitFor(timeline);
  waitFor(findings);
  waitFor(baselineDone);

  // Each answer is the reader's own.
  StoreReader reader(path);
  EXPECT_EQ(*status, DatabaseStatus::load(path));
  EXPECT_EQ(draw->value(), reader.batteryDrawHistory(at));
  EXPECT_TRUE(draw->value().recentWatts.has_value());
  EXPECT_EQ(battery->value(), reader.batteryStatus(at));
  EXPECT_EQ(report->value(), reader.usageReport(kStart, at, 10));
  EXPECT_EQ(usage->value(), reader.batteryUsage(kStart, at));
  EXPECT_EQ(timeline->value(), reader.timeline(kStart, at, 900, TimeZone::utc()));
  EXPECT_EQ(findings->value().sampleCount, 30);
  EXPECT_EQ(findings->value().rules, std::vector<FindingRule>(FindingRules::all.begin(), FindingRules::all.end()));
  EXPECT_EQ(baselineReports, (std::vector<UsageReport>{reader.usageReport(kStart, kStart + 900, 500),
                                                       reader.usageReport(kStart + 900, at, 500)}));

  const std::vector<std::string> messages = log.messages();
  ASSERT_EQ(messages.size(), 8u);
  for (const std::string label : {"status", "battery draw", "battery status", "report", "battery usage", "timeline",
                                  "findings", "baseline"}) {
    EXPECT_EQ(readLines(log, label, false), 1) << label;
  }
}

// The services on one database answer findings from the data that any of
// them read, as a fresh report would, and a sample written since is read.
TEST(StoreServiceTest, ServicesOnOneDatabaseShareFindingsDataAndSeeNewSamples) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 120);
  StoreService first(path, std::make_shared<ThreadPoolRunner>());
  StoreService second(path, std::make_shared<ThreadPoolRunner>());
  const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
  const auto findings = [](StoreService& store, int64_t since, int64_t until) {
    std::optional<ReadResult<FindingsReport>> result;
    store.readFindings(since, until, TimeZone::utc(), [&](auto value) { result = std::move(value); });
    waitFor(result);
    return result->value();
  };
  const auto fresh = [&](int64_t since, int64_t until) {
    return StoreFindings::findingsReport(path, ReadOnlyOpen::Mode::shared, since, until,
                                         FindingsConfiguration::standard, TimeZone::utc(), rules,
                                         FindingsEngine::RuleFamilies::standard(), 1);
  };
  const int64_t end = kStart + 120 * 60;
  for (const auto& [store, since, until] :
       std::vector<std::tuple<StoreService*, int64_t, int64_t>>{{&first, kStart, end},
                                                                {&second, kStart + 1800, end},
                                                                {&second, kStart, end},
                                                                {&first, kStart + 600, end - 600}}) {
    const FindingsReport report = findings(*store, since, until);
    EXPECT_EQ(report.sampleCount, fresh(since, until).sampleCount) << since << " " << until;
    EXPECT_EQ(report.findings, fresh(since, until).findings) << since << " " << until;
  }
  // The counts of several periods at once, from the data kept for them.
  std::optional<ReadResult<std::vector<int64_t>>> counts;
  second.readFindingsCounts({{kStart, end}, {kStart + 600, end - 600}}, TimeZone::utc(),
                            [&](auto value) { counts = std::move(value); });
  waitFor(counts);
  EXPECT_EQ(counts->value(), (std::vector<int64_t>{static_cast<int64_t>(fresh(kStart, end).findings.size()),
                                                   static_cast<int64_t>(fresh(kStart + 600, end - 600).findings.size())}));
  StoreWriter(path).append(batteryMinutes(end, 30, 20.0, 0.5));
  const FindingsReport later = findings(second, kStart, end + 3600);
  EXPECT_EQ(later.sampleCount, 150);
  EXPECT_EQ(later.findings, fresh(kStart, end + 3600).findings);
}

TEST(StoreServiceTest, FailedReadsHandBackTheReadersErrorAndStillLeaveTheirLine) {
  TempDir dir;
  const std::string missing = dir / "quillmere.sqlite";
  LogCapture log;
  StoreService store(missing, std::make_shared<InlineRunner>());
  const StoreError notFound = StoreError::databaseNotFound(missing);

  std::vector<std::exception_ptr> errors;
  store.readBatteryDraw(kStart, [&](auto result) { errors.push_back(result.error()); });
  store.readBatteryStatus(kStart, [&](auto result) { errors.push_back(result.error()); });
  store.readReport(0, kStart, 10, [&](auto result) { errors.push_back(result.error()); });
  store.readBatteryUsage(0, kStart, [&](auto result) { errors.push_back(result.error()); });
  store.readTimeline(0, kStart, 900, TimeZone::utc(), [&](auto result) { errors.push_back(result.error()); });
  store.readFindings(0, kStart, TimeZone::utc(), [&](auto result) { errors.push_back(result.error()); });
  store.readFindingsCounts({{0, kStart}}, TimeZone::utc(), [&](auto result) { errors.push_back(result.error()); });
  ASSERT_EQ(errors.size(), 7u);
  for (const std::exception_ptr& error : errors) {
    EXPECT_EQ(storeErrorOf(error), notFound);
  }
  std::optional<DatabaseStatus> status;
  store.readStatus([&](DatabaseStatus value) { status = std::move(value); });
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exists);
  EXPECT_EQ(log.messages().size(), 8u);
  for (const std::string& message : log.messages()) {
    // The inline runner answers on the main thread.
    EXPECT_TRUE(isStoreReadLine(message, "[a-z ]+", true)) << message;
  }

  // A question the reader refuses: its error, unchanged.
  const std::string path = writeDatabase(dir, 3);
  StoreService real(path, std::make_shared<InlineRunner>());
  std::optional<ReadResult<BatteryUsage>> usage;
  real.readBatteryUsage(kStart, kStart, [&](auto result) { usage = std::move(result); });
  EXPECT_EQ(storeErrorOf(errorOf(usage)), storeErrorThrownBy([&] { StoreReader(path).batteryUsage(kStart, kStart); }));
  std::optional<ReadResult<Timeline>> timeline;
  real.readTimeline(kStart, kStart + 60, 0, TimeZone::utc(), [&](auto result) { timeline = std::move(result); });
  EXPECT_EQ(storeErrorOf(errorOf(timeline)),
            storeErrorThrownBy([&] { StoreReader(path).timeline(kStart, kStart + 60, 0, TimeZone::utc()); }));
}

TEST(StoreServiceTest, BaselineReadsNothingWithoutWindowsAndNothingUsableAfterAFailedWindow) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 30);
  LogCapture log;
  auto runner = std::make_shared<ManualRunner>();
  StoreService store(path, runner);
  int makes = 0;
  auto make = [&](const std::vector<UsageReport>&, std::string) { ++makes; };

  // No windows: the answer comes at once, and nothing is read or written.
  bool done = false;
  store.readBaseline({}, "Mondays at 09:00", make, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(runner->pendingCount(), 0u);
  EXPECT_TRUE(log.messages().empty());

  // The first window is fine, the second one is no period at all.
  done = false;
  store.readBaseline({{kStart, kStart + 900}, {kStart + 900, kStart + 900}}, "Mondays at 09:00", make,
                     [&] { done = true; });
  EXPECT_FALSE(done);
  ASSERT_EQ(runner->runAll(), 1u);
  EXPECT_TRUE(done);
  EXPECT_EQ(makes, 0);
  const std::string failure =
      StoreMessages::message(storeErrorThrownBy([&] { StoreReader(path).usageReport(kStart + 900, kStart + 900, 500); }));
  const std::vector<std::string> messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(isStoreReadLine(messages[0], "baseline", true)) << messages[0];
  EXPECT_EQ(messages[1], "baseline failed: " + failure);
}


struct FakeBaseline {
  std::vector<UsageReport> reports;
  std::string label;
  friend bool operator==(const FakeBaseline&, const FakeBaseline&) = default;
};

struct Span {
  int64_t since;
  int64_t until;
};

struct CoroutineAnswers {
  std::optional<DatabaseStatus> status;
  std::optional<FakeBaseline> baseline;
  std::optional<FakeBaseline> failedBaseline;
  std::optional<UsageReport> report;
  std::optional<StoreError> error;
  bool finished = false;
};

AsyncTask askInOrder(StoreReads& store, CoroutineAnswers& answers) {
  answers.status = co_await store.status();
  const std::vector<Span> windows{{kStart, kStart + 600}, {kStart + 600, kStart + 1200}};
  const auto make = [](const std::vector<UsageReport>& reports, std::string label) {
    return std::optional<FakeBaseline>(FakeBaseline{reports, std::move(label)});
  };
  answers.baseline = co_await store.baseline(windows, "Fridays at 10:00", make);
  const std::vector<Span> broken{{kStart, kStart + 600}, {-5, kStart}};
  answers.failedBaseline = co_await store.baseline(broken, "Fridays at 10:00", make);
  ReadResult<UsageReport> report = co_await store.report(kStart, kStart + 1200, 5);
  answers.report = report.value();
  ReadResult<BatteryUsage> usage = co_await store.batteryUsage(kStart + 5, kStart);
  try {
    usage.value();
  } catch (const StoreError& error) {
    answers.error = error;
  }
  answers.finished = true;
}


TEST(StoreServiceTest, CoroutinesAwaitEachReadAndTheBaselineOfTheirMaker) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 30);
  StoreService store(path, std::make_shared<ThreadPoolRunner>());
  CoroutineAnswers answers;
  askInOrder(store, answers);
  EXPECT_FALSE(answers.finished);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.finished; }, 60000));

  StoreReader reader(path);
  EXPECT_EQ(answers.status, DatabaseStatus::load(path));
  EXPECT_EQ(answers.baseline, (FakeBaseline{{reader.usageReport(kStart, kStart + 600, 500),
                                             reader.usageReport(kStart + 600, kStart + 1200, 500)},
                                            "Fridays at 10:00"}));
  EXPECT_EQ(answers.failedBaseline, std::nullopt);
  EXPECT_EQ(answers.report, reader.usageReport(kStart, kStart + 1200, 5));
  ASSERT_TRUE(answers.error.has_value());
  EXPECT_TRUE(answers.error->is<StoreError::InvalidArgument>());
}

// The reports of several periods come from one read, each what the
// reader's own report of its period gives; a bad period fails them all with
// the reader's error, and no periods read nothing.
TEST(StoreServiceTest, ReportsOfSeveralPeriodsAreOneReadOfEachOnesReport) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 180);
  LogCapture log;
  StoreService store(path, std::make_shared<InlineRunner>());
  const std::vector<StoreReads::Window> periods{
      {kStart, kStart + 10800}, {kStart + 3600, kStart + 7200}, {kStart + 1800, kStart + 5400}, {0, kStart}};
  std::optional<ReadResult<std::vector<UsageReport>>> reports;
  store.readReports(periods, 10, [&](auto result) { reports = std::move(result); });
  ASSERT_TRUE(reports.has_value());
  std::vector<UsageReport> expected;
  for (const StoreReads::Window& period : periods) {
    expected.push_back(StoreReader(path).usageReport(period.since, period.until, 10));
  }
  EXPECT_EQ(reports->value(), expected);
  EXPECT_EQ(readLines(log, "reports", true), 1);

  std::optional<ReadResult<std::vector<UsageReport>>> refused;
  store.readReports({{kStart, kStart + 60}, {kStart, kStart}}, 10, [&](auto result) { refused = std::move(result); });
  EXPECT_EQ(storeErrorOf(errorOf(refused)),
            storeErrorThrownBy([&] { StoreReader(path).usageReport(kStart, kStart, 10); }));

  log.clear();
  std::optional<ReadResult<std::vector<UsageReport>>> none;
  store.readReports({}, 10, [&](auto result) { none = std::move(result); });
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->value().empty());
  EXPECT_TRUE(log.messages().empty());
}

// Findings reads of one database take turns in the order asked, across
// services and also after the service that asked went away: one asked while
// another runs holds no runner thread until that one answered, while other
// reads run at once.
TEST(StoreServiceTest, FindingsReadsTakeTurnsWithoutHoldingAThread) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 120);
  auto runner = std::make_shared<ManualRunner>();
  auto first = std::make_unique<StoreService>(path, runner);
  StoreService second(path, runner);
  const int64_t end = kStart + 120 * 60;
  std::vector<std::string> answered;
  const auto findings = [&](StoreService& store, std::string name) {
    store.readFindings(kStart, end, TimeZone::utc(), [&answered, name](ReadResult<FindingsReport> result) {
      EXPECT_TRUE(result.hasValue()) << name;
      answered.push_back(name);
    });
  };
  findings(*first, "first");
  findings(second, "second");
  findings(*first, "third");
  second.readBatteryStatus(end, [&answered](auto) { answered.push_back("battery"); });
  EXPECT_EQ(runner->pendingCount(), 2u);
  first.reset();
  ASSERT_TRUE(runner->runNext());
  EXPECT_EQ(answered, (std::vector<std::string>{"first"}));
  // The next turn is posted behind the battery read.
  EXPECT_EQ(runner->pendingCount(), 2u);
  EXPECT_EQ(runner->runAll(), 3u);
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "battery", "second", "third"}));
}

// Reads asked through `whileWanted` read nothing once their token is
// cancelled: one waiting at the runner answers ReadNotWanted without a
// timing line, and a findings read waiting for its turn gives it up, so that
// the next one still wanted runs right after the read under way. Reads of
// another token, or none, are untouched.
TEST(StoreServiceTest, ReadsNoLongerWantedReadNothingAndLeaveTheFindingsTurns) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 120);
  LogCapture log;
  auto runner = std::make_shared<ManualRunner>();
  auto store = std::make_shared<StoreService>(path, runner);
  const CancellationToken left;
  const CancellationToken shown;
  const std::shared_ptr<StoreReads> leftStore = StoreReads::whileWanted(store, left);
  const std::shared_ptr<StoreReads> shownStore = StoreReads::whileWanted(store, shown);
  const int64_t end = kStart + 120 * 60;
  std::vector<std::string> answered;
  const auto answer = [&answered](std::string name) {
    return [&answered, name](auto result) {
      if (result.hasValue()) {
        answered.push_back(name);
        return;
      }
      try {
        std::rethrow_exception(result.error());
      } catch (const ReadNotWanted&) {
        answered.push_back(name + ": not wanted");
      } catch (...) {
        answered.push_back(name + ": failed");
      }
    };
  };
  store->readFindings(kStart, end, TimeZone::utc(), answer("under way"));
  leftStore->readFindings(kStart, end - 60, TimeZone::utc(), answer("left findings"));
  leftStore->readTimeline(kStart, end, 300, TimeZone::utc(), answer("left timeline"));
  shownStore->readFindings(kStart, end - 120, TimeZone::utc(), answer("shown findings"));
  shownStore->readReport(kStart, end, 10, answer("shown report"));
  EXPECT_EQ(runner->pendingCount(), 3u);
  left.cancel();
  EXPECT_EQ(runner->runAll(), 4u);
  EXPECT_EQ(answered, (std::vector<std::string>{"under way", "left findings: not wanted", "left timeline: not wanted",
                                                "shown report", "shown findings"}));
  EXPECT_EQ(readLines(log, "findings", true), 2);
  EXPECT_EQ(readLines(log, "timeline", true), 0);
  EXPECT_EQ(readLines(log, "report", true), 1);
}

TEST(StoreServiceTest, AStartedReadOutlivesItsServiceAndStillLeavesItsLine) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 3);
  LogCapture log;
  auto runner = std::make_shared<ManualRunner>();
  auto store = std::make_unique<StoreService>(path, runner);
  std::optional<ReadResult<BatteryStatus>> answer;
  store->readBatteryStatus(kStart + 180, [&](auto result) { answer = std::move(result); });
  store.reset();
  ASSERT_EQ(runner->runAll(), 1u);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->value().hasBattery);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(isStoreReadLine(log.messages()[0], "battery status", true));
}

// The first whole clock hour after kStart (23:00 UTC): a database of 180
// minutes from kStart holds two whole hours with a sample after their end,
// the hours a report of them keeps, and so the hours a warm-up reads.
constexpr int64_t kHour = 1'700'002'800;

TEST(StoreServiceTest, AWarmUpReadsItsHoursOnceAndEndsWhenAnotherReadIsAsked) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 180);
  LogCapture log;
  auto warm = std::make_shared<ManualRunner>();
  StoreService store(path, std::make_shared<InlineRunner>(), warm, 0);
  const auto warmUps = [&] { return readLines(log, "usage warm-up", true); };

  // One warm-up at a time, and periods read once: an hour a step.
  const std::vector<StoreReads::Window> periods{{kHour, kHour + 3600}, {kHour + 3600, kHour + 7200}};
  store.warmUsage(periods);
  store.warmUsage(periods);
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 2);
  EXPECT_EQ(store.keptHours(), 2u);
  store.warmUsage(periods);
  EXPECT_EQ(warm->pendingCount(), 0u);

  // A status read does not end it: the views read the status every minute.
  store.dropKeptData();
  log.clear();
  store.warmUsage(periods);
  std::optional<DatabaseStatus> status;
  store.readStatus([&](DatabaseStatus value) { status = std::move(value); });
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 2);

  // Any other read asked after the start ends the warm-up before its next
  // step; the next call takes it up again.
  store.dropKeptData();
  log.clear();
  store.warmUsage(periods);
  std::optional<ReadResult<BatteryStatus>> battery;
  store.readBatteryStatus(kStart + 600, [&](auto result) { battery = std::move(result); });
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 0);
  EXPECT_EQ(store.keptHours(), 0u);
  store.warmUsage(periods);
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 2);

  // What the warm-up kept changes no answer.
  std::optional<ReadResult<UsageReport>> report;
  store.readReport(kStart, kStart + 10800, 10, [&](auto result) { report = std::move(result); });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->value(), StoreReader(path).usageReport(kStart, kStart + 10800, 10));

  // A missing file fails the warm-up quietly, and a later call tries again.
  StoreService missing((dir / "none.sqlite").string(), std::make_shared<InlineRunner>(), warm, 0);
  missing.warmUsage(periods);
  ASSERT_EQ(warm->runAll(), 1u);
  missing.warmUsage(periods);
  EXPECT_EQ(warm->pendingCount(), 1u);
  warm->runAll();
}

// A warm-up gives way to a read of another service on the same path: it
// reads no hour while that read is under way and all of them once it ended.
// Three hours of samples, a service that warms them on a runner of the
// test's and another service that reads them.
struct WarmingAndReading {
  TempDir dir;
  const std::string path = writeDatabase(dir, 180);
  LogCapture log;
  const std::shared_ptr<ManualRunner> warm = std::make_shared<ManualRunner>();
  StoreService warming{path, std::make_shared<InlineRunner>(), warm, 0};
  StoreService reading{path, std::make_shared<InlineRunner>()};
};

TEST(StoreServiceTest, AWarmUpWaitsWhileAnotherServicesReadIsUnderWay) {
  WarmingAndReading services;
  auto& [dir, path, log, warm, warming, reading] = services;
  const auto warmUps = [&] { return readLines(log, "usage warm-up", false); };

  // The read holds inside its body until the test lets it go.
  std::promise<void> entered;
  std::promise<void> letGo;
  std::shared_future<void> goOn = letGo.get_future().share();
  std::thread reader([&] {
    reading.readBaseline({{kStart, kStart + 3600}}, "held",
                         [&](const std::vector<UsageReport>&, std::string) {
                           entered.set_value();
                           goOn.wait();
                         },
                         [] {});
  });
  entered.get_future().wait();

  warming.warmUsage({{kStart, kStart + 10800}, {kStart + 3600, kStart + 10800}});
  // The warm-up runs on a thread of its own, as in the app.
  std::thread warmer([&] { warm->runAll(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(warmUps(), 0);
  EXPECT_EQ(warming.keptHours(), 0u);

  letGo.set_value();
  reader.join();
  warmer.join();
  // The second period lies within the first, whose two whole hours hold it.
  EXPECT_EQ(warmUps(), 2);
  EXPECT_EQ(warming.keptHours(), 2u);
}

// A warm-up reads nothing that a read by any service on the path just read
// and kept: not the periods of a reports read, nor the hours a report of
// other periods kept; and no period past the hours the cache keeps, which
// would push out the hours read before it.
TEST(StoreServiceTest, AWarmUpReadsNoHourAReadJustKeptNorMoreThanTheCacheKeeps) {
  WarmingAndReading services;
  auto& [dir, path, log, warm, warming, reading] = services;
  const auto warmUps = [&] { return readLines(log, "usage warm-up", true); };

  const std::vector<StoreReads::Window> periods{{kHour, kHour + 3600}, {kHour + 3600, kHour + 10800}};
  std::optional<ReadResult<std::vector<UsageReport>>> reports;
  reading.readReports(periods, 10, [&](auto result) { reports = std::move(result); });
  ASSERT_TRUE(reports.has_value() && reports->hasValue());
  ASSERT_EQ(reading.keptHours(), 2u);
  warming.warmUsage(periods);
  EXPECT_EQ(warm->pendingCount(), 0u);
  // Other periods over the same hours: nothing to read.
  warming.warmUsage({{kStart, kStart + 10800}});
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 0);

  // A report that kept one of the hours: only the other is read.
  warming.dropKeptData();
  std::optional<ReadResult<UsageReport>> report;
  reading.readReport(kStart, kHour + 3600, 10, [&](auto result) { report = std::move(result); });
  ASSERT_EQ(reading.keptHours(), 1u);
  warming.warmUsage({{kStart, kStart + 10800}});
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(warmUps(), 1);
  EXPECT_EQ(warming.keptHours(), 2u);
}

// Twelve days of one sample an hour: a warm-up of day after day reads the
// hours of as many whole days as the cache's hours hold (a day counts 25,
// for a day of 25 hours), and no more.
TEST(StoreServiceTest, AWarmUpReadsNoMoreDaysThanTheCacheKeeps) {
  TempDir dir;
  const std::string path = dir / "quillmere.sqlite";
  {
    std::vector<IntervalRecord> hourly;
    for (int64_t hour = 0; hour <= 12 * 24; ++hour) {
      std::vector<IntervalRecord> minute = batteryMinutes(kHour + hour * 3600 - 60, 1, 8.0, 1.0);
      hourly.insert(hourly.end(), minute.begin(), minute.end());
    }
    StoreWriter(path).append(hourly);
  }
  LogCapture log;
  auto warm = std::make_shared<ManualRunner>();
  StoreService store(path, std::make_shared<InlineRunner>(), warm, 0);
  std::vector<StoreReads::Window> days;
  for (int64_t day = 0; day < 12; ++day) {
    days.push_back({kHour + day * 86400, kHour + (day + 1) * 86400});
  }
  store.warmUsage(days);
  ASSERT_EQ(warm->runAll(), 1u);
  const auto fitting = static_cast<int>(UsageTotalsCache::defaultCapacityHours / 25 * 24);
  EXPECT_EQ(readLines(log, "usage warm-up", true), fitting);
  EXPECT_EQ(store.keptHours(), static_cast<size_t>(fitting));
}

// A warm-up rests after each step many times as long as the step took, so
// that its reads are spread out instead of taking a core at once.
TEST(StoreServiceTest, AWarmUpRestsAfterEachStep) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 180);
  LogCapture log;
  auto warm = std::make_shared<ManualRunner>();
  constexpr int restFactor = 20;
  StoreService store(path, std::make_shared<InlineRunner>(), warm, restFactor);
  store.warmUsage({{kHour, kHour + 7200}});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(warm->runAll(), 1u);
  const auto took = std::chrono::steady_clock::now() - start;
  // Each line gives its step's time in whole milliseconds, rounded.
  std::chrono::microseconds steps{0};
  int lines = 0;
  for (const std::string& message : log.messages()) {
    std::smatch match;
    if (std::regex_match(message, match, std::regex("store usage warm-up read in ([0-9]+)ms .*"))) {
      steps += std::chrono::microseconds(std::max<int64_t>(0, std::stoll(match[1].str()) * 1000 - 500));
      ++lines;
    }
  }
  EXPECT_EQ(lines, 2);
  EXPECT_GE(took, steps * (restFactor + 1));
  EXPECT_EQ(store.keptHours(), 2u);
}

TEST(StoreServiceTest, DroppingKeptDataEmptiesTheSharedHoursAndLetsTheNextWarmUpReadAgain) {
  TempDir dir;
  const std::string path = writeDatabase(dir, 180);
  auto warm = std::make_shared<ManualRunner>();
  StoreService store(path, std::make_shared<InlineRunner>(), warm, 0);
  StoreService other(path, std::make_shared<InlineRunner>(), warm, 0);
  // Three hours of samples: the whole clock hours among them are kept.
  const std::vector<StoreReads::Window> periods{{kStart, kStart + 10800}};
  store.warmUsage(periods);
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_GT(other.keptHours(), 0u);

  store.dropKeptData();
  EXPECT_EQ(other.keptHours(), 0u);
  // The periods warmed before the drop are cold again.
  store.warmUsage(periods);
  EXPECT_EQ(warm->pendingCount(), 1u);

  // A warm-up waiting when the data go reads nothing, and its periods stay cold.
  store.dropKeptData();
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_EQ(store.keptHours(), 0u);
  store.warmUsage(periods);
  EXPECT_EQ(warm->pendingCount(), 1u);
  ASSERT_EQ(warm->runAll(), 1u);
  EXPECT_GT(store.keptHours(), 0u);

  // Answers after a drop are the file's.
  std::optional<ReadResult<UsageReport>> report;
  store.readReport(kStart, kStart + 10800, 10, [&](auto result) { report = std::move(result); });
  store.dropKeptData();
  std::optional<ReadResult<UsageReport>> again;
  store.readReport(kStart, kStart + 10800, 10, [&](auto result) { again = std::move(result); });
  ASSERT_TRUE(report.has_value() && again.has_value());
  EXPECT_EQ(again->value(), report->value());
  EXPECT_EQ(again->value(), StoreReader(path).usageReport(kStart, kStart + 10800, 10));
}

}  // namespace store_service_test
