/*
 * Drives UserStateService, which runs user-state store work through a runner and hands each
 * outcome to a callback, or to a coroutine, as a ReadResult. The tests cover reads before any
 * database exists, the first status write that creates the database, adoption of a status left
 * under an older finding id, store errors passed through untouched, and use through co_await. With
 * InlineRunner the callbacks have already fired when each call returns. With ThreadPoolRunner the
 * tests spin the Qt event loop with qWaitFor until the results arrive. LogCapture collects the log
 * lines each operation emits, so the tests can count and check them.
 */
#include "ui/foundations/services/UserStateService.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "core/findings/UserStateStore.h"
#include "core/storage/StoreError.h"
#include "tests/support/TempDir.h"
#include "tests/ui/LogCapture.h"
#include "tests/ui/ReadChecks.h"
#include "ui/foundations/services/InlineRunner.h"

namespace user_state_service_test {

using testing_support::TempDir;

// Fixed reference to an app finding used by every test. Its last value, 5000, reappears as the
// last field of the status change recorded in a later test.
FindingReference mailKeptAwake() {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = "Mail";
  subject.bundleID = "com.apple.mail";
  return FindingReference{"sleep-0000000001", "sleep-prevented", "Kept the Mac awake", subject, 1000, 5000};
}


// No database file exists, so each read answers with an empty value instead of an error. The
// absent state folder afterwards shows that reads create nothing on disk.
TEST(UserStateServiceTest, ReadsWithoutADatabaseAreEmptyAndCreateNothing) {
  TempDir dir;
  const std::filesystem::path path = dir / "state" / "user.sqlite";
  LogCapture log;
  UserStateService service(path, "dana", std::make_shared<InlineRunner>());

  std::optional<ReadResult<UserStateService::Records>> records;
  service.readRecords({mailKeptAwake()}, [&](auto result) { records = std::move(result); });
  std::optional<ReadResult<FindingUserRecord>> record;
  service.readRecord("sleep-0000000001", mailKeptAwake(), 50, [&](auto result) { record = std::move(result); });
  std::optional<ReadResult<UserStateService::AdoptedIDs>> adopted;
  service.readAdoptedIDs({mailKeptAwake()}, [&](auto result) { adopted = std::move(result); });

  ASSERT_TRUE(records && record && adopted);
  EXPECT_TRUE(records->value().empty());
  EXPECT_EQ(record->value(), FindingUserRecord::empty());
  EXPECT_TRUE(adopted->value().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));
  const std::vector<std::string> messages = log.messages();
  // Each read logs exactly one line. The true flag passed to isStoreReadLine here contrasts with
  // the false flag the write's line takes in a later test.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(isStoreReadLine(messages[0], "user-state records", true));
  EXPECT_TRUE(isStoreReadLine(messages[1], "user-state detail", true));
  EXPECT_TRUE(isStoreReadLine(messages[2], "user-state ids", true));
}

// A status left on a hold while the minute rows showed where it began; the
// same hold anchored on its hour once they were rolled up takes its id.
TEST(UserStateServiceTest, AFindingAnchoredOnItsHourTakesTheIdItsStatusWasLeftUnder) {
  TempDir dir;
  const std::filesystem::path path = dir / "user.sqlite";
  UserStateService service(path, "dana", std::make_shared<ThreadPoolRunner>());
  // A whole-hour timestamp (1699999200 = 472222 x 3600). minuteExact's id is derived 1320 s (22
  // minutes) into the hour and onItsHour's from the hour itself, so the two ids differ although
  // rule and subject match.
  const int64_t hour = 1699999200;
  FindingReference minuteExact = mailKeptAwake();
  minuteExact.id = FindingID::derive(FindingRule::sleepPrevented, minuteExact.subject, hour + 1320);
  minuteExact.periodStart = hour + 1800;
  FindingReference onItsHour = mailKeptAwake();
  onItsHour.id = FindingID::derive(FindingRule::sleepPrevented, onItsHour.subject, hour);
  onItsHour.periodStart = hour + 7200;

  std::optional<ReadResult<std::monostate>> written;
  // The status is written under the minute-derived id, which gives readAdoptedIDs an older id to
  // carry over.
  service.writeStatus(FindingStatus::resolved, minuteExact, 6000, [&](auto result) { written = std::move(result); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 60000));
  ASSERT_TRUE(written->hasValue());
  std::optional<ReadResult<UserStateService::AdoptedIDs>> adopted;
  // Of the two references asked about, only the hour-anchored one maps to the id the status was
  // written under. The plain mail reference has no earlier status and is absent from the result.
  service.readAdoptedIDs({onItsHour, mailKeptAwake()}, [&](auto result) { adopted = std::move(result); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return adopted.has_value(); }, 60000));
  EXPECT_EQ(adopted->value(), (UserStateService::AdoptedIDs{{onItsHour.id, minuteExact.id}}));
}

TEST(UserStateServiceTest, TheFirstStatusCreatesTheDatabaseAndIsRecordedAsTheApps) {
  TempDir dir;
  const std::filesystem::path path = dir / "state" / "user.sqlite";
  LogCapture log;
  UserStateService service(path, "dana", std::make_shared<ThreadPoolRunner>());

  std::optional<ReadResult<std::monostate>> written;
  // The first write has to create the database file, including the missing state folder above it.
  service.writeStatus(FindingStatus::resolved, mailKeptAwake(), 6000, [&](auto result) { written = std::move(result); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 60000));
  EXPECT_TRUE(written->hasValue());
  ASSERT_TRUE(std::filesystem::exists(path));

  // The expected change holds the status, the write's time of 6000, the service's author, app as
  // the source, and the reference's last value 5000.
  const FindingStatusChange expected{FindingStatus::resolved, 6000, "dana", "app", 5000};
  std::optional<ReadResult<FindingUserRecord>> record;
  // Both reads are issued before the wait, and both must see the finished write.
  service.readRecord("sleep-0000000001", mailKeptAwake(), 50, [&](auto result) { record = std::move(result); });
  std::optional<ReadResult<UserStateService::Records>> records;
  service.readRecords({mailKeptAwake()}, [&](auto result) { records = std::move(result); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return record.has_value() && records.has_value(); }, 60000));
  EXPECT_EQ(record->value().latest, expected);
  EXPECT_EQ(record->value().history, std::vector<FindingStatusChange>{expected});
  EXPECT_EQ(record->value().reference, mailKeptAwake());
  EXPECT_TRUE(record->value().notes.empty());
  ASSERT_EQ(records->value().count("sleep-0000000001"), 1u);
  EXPECT_EQ(records->value().at("sleep-0000000001").latest, expected);

  // The same as the store itself holds.
  EXPECT_EQ(UserStateStore::openExisting(path)->userRecord("sleep-0000000001", mailKeptAwake(), 50), record->value());
  const std::vector<std::string> messages = log.messages();
  // The write and the two reads log one line each, and the write's line, first in order, takes the
  // false flag.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(isStoreReadLine(messages[0], "user-state write", false))
      << messages[0];
}

TEST(UserStateServiceTest, ErrorsOfTheStoreReachTheCallerUnchanged) {
  TempDir dir;
  const std::filesystem::path path = dir / "user.sqlite";
  // Plain text at the database path makes every attempt to open the store fail.
  testing_support::writeFile(path, "These are my notes, not a database.\n");
  LogCapture log;
  UserStateService service(path, "dana", std::make_shared<InlineRunner>());

  std::vector<std::exception_ptr> errors;
  service.readRecords({mailKeptAwake()}, [&](auto result) { errors.push_back(result.error()); });
  service.readRecord("sleep-0000000001", mailKeptAwake(), 50, [&](auto result) { errors.push_back(result.error()); });
  // The write fails as well; its error is compared against openOrCreate below, the opening a write
  // needs.
  service.writeStatus(FindingStatus::ignored, mailKeptAwake(), 6000,
                      [&](auto result) { errors.push_back(result.error()); });
  service.readAdoptedIDs({mailKeptAwake()}, [&](auto result) { errors.push_back(result.error()); });
  ASSERT_EQ(errors.size(), 4u);

  // What the store throws when asked directly.
  const StoreError reading = storeErrorThrownBy([&] { UserStateStore::openExisting(path)->userRecords({mailKeptAwake()}); });
  const StoreError writing = storeErrorThrownBy([&] { UserStateStore::openOrCreate(path); });
  EXPECT_EQ(storeErrorOf(errors[0]), reading);
  EXPECT_EQ(storeErrorOf(errors[1]), reading);
  EXPECT_EQ(storeErrorOf(errors[2]), writing);
  EXPECT_EQ(storeErrorOf(errors[3]), reading);
  // Every failed open must leave the foreign file exactly as it was.
  EXPECT_EQ(testing_support::readFile(path), "These are my notes, not a database.\n");
  // Each of the four failed calls logs one line.
  EXPECT_EQ(log.messages().size(), 4u);
}


// The read is awaited only after the write's result has come back, so it sees the status just set.
AsyncTask setThenRead(UserStateService& service, std::optional<FindingUserRecord>& answer) {
  ReadResult<std::monostate> written = co_await service.setStatus(FindingStatus::ignored, mailKeptAwake(), 7000);
  written.value();
  ReadResult<FindingUserRecord> record = co_await service.record("sleep-0000000001", mailKeptAwake(), 50);
  answer = record.value();
}


TEST(UserStateServiceTest, CoroutinesAwaitTheWriteAndTheRead) {
  TempDir dir;
  // The author given here, user, is what the recorded change must carry below.
  UserStateService service(dir / "user.sqlite", "user", std::make_shared<ThreadPoolRunner>());
  std::optional<FindingUserRecord> answer;
  // The returned AsyncTask is not awaited; the test polls answer through the event loop instead.
  setThenRead(service, answer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
  ASSERT_TRUE(answer->latest.has_value());
  EXPECT_EQ(answer->latest->status, FindingStatus::ignored);
  EXPECT_EQ(answer->latest->author, "user");
  EXPECT_EQ(answer->latest->source, "app");
}

}  // namespace user_state_service_test
