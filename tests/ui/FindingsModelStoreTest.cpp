// The findings model on the real store and user-state services, over
// databases in a temporary folder.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "ui/foundations/program/DebugLog.h"
#include "core/findings/StoreFindings.h"
#include "core/findings/UserStateStore.h"
#include "core/storage/RetentionPolicy.h"
#include "core/storage/StoreWriter.h"
#include "platform/linux/LinuxAccounts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/ui/BatteryMinutes.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/support/HeldSleepRecording.h"
#include "ui/features/findings/FindingsModel.h"
#include "ui/foundations/services/StoreService.h"

namespace findings_model_store_test {

using testing_support::TempDir;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kStart = 1'700'000'000;
constexpr int kMinutes = 45;
constexpr int64_t kLastSample = kStart + 60 * kMinutes;

// What the app records as the author of its status changes.
std::string loginName() {
  const std::string name = platform::LinuxAccounts().userName(getuid()).value_or("");
  return name.empty() ? "user" : name;
}

// Runs the model's operation to its end on the event loop.
template <typename Start>
void finish(Start start) {
  bool over = false;
  start([&over] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
}


TEST(FindingsModelStoreTest, FindsAFastDrainAndRecordsItsResolution) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::filesystem::path statePath = dir / "state" / "user-state.sqlite";
  // Three quarters of an hour at 22 W, losing half a percent a minute: one
  // fast drain.
  StoreWriter(collectorPath).append(batteryMinutes(kStart, kMinutes, 22.0, 0.5));

  DebugLog::setEnabled(true);
  FindingsModel model(std::make_shared<StoreService>(collectorPath),
                      AppEnvironment::fixed(dateFromUnixSeconds(kLastSample + 30), TimeZone::utc()), AgentDatabases{},
                      std::make_shared<UserStateService>(statePath, loginName()));
  finish([&](auto done) { model.refresh(statusWithNewest(kLastSample, kMinutes), done); });
  ASSERT_TRUE(model.report().has_value());
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_EQ(model.report()->sampleCount, kMinutes);
  const std::vector<Finding>& findings = model.report()->findings;
  const auto fast = std::find_if(findings.begin(), findings.end(),
                                 [](const Finding& finding) { return finding.rule == FindingRule::fastDrain; });
  ASSERT_NE(fast, findings.end());
  const Finding drain = *fast;
  EXPECT_EQ(model.states().size(), findings.size());
  EXPECT_EQ(model.status(drain), FindingStatus::open);
  EXPECT_EQ(model.userStateError(), std::nullopt);
  // Reading the statuses creates nothing.
  EXPECT_FALSE(std::filesystem::exists(statePath));

  testing::internal::CaptureStderr();
  finish([&](auto done) { model.setStatus(FindingStatus::resolved, drain.id, done); });
  const std::string log = testing::internal::GetCapturedStderr();
  DebugLog::setEnabled(false);
  EXPECT_NE(log.find("finding " + drain.id + " set to resolved"), std::string::npos) << log;
  EXPECT_FALSE(model.isSavingStatus());
  EXPECT_EQ(model.userStateError(), std::nullopt);
  EXPECT_EQ(model.status(drain), FindingStatus::resolved);

  const FindingUserRecord stored =
      UserStateStore::openExisting(statePath)->userRecord(drain.id, FindingReference::forFinding(drain), 50);
  ASSERT_EQ(stored.history.size(), 1u);
  EXPECT_EQ(stored.history[0].status, FindingStatus::resolved);
  EXPECT_EQ(stored.history[0].source, "app");
  EXPECT_EQ(stored.history[0].author, loginName());
  EXPECT_EQ(stored.history[0].at, kLastSample + 30);
}

// A notes file with two pages overwritten: the findings are listed all the
// same, a Resolve says why it could not be saved, and the file is left byte
// for byte as it was.
// The findings come without their processes; the selected hold's detail,
// once they are read, is what a report with every finding's processes shows.
TEST(FindingsModelStoreTest, TheSelectedFindingsDetailShowsTheProcessesOfAFullReport) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  // Eight hours of a held assertion, the holder's processes among the readings.
  std::vector<IntervalRecord> records;
  const int64_t first = kStart - 8 * 3600;
  for (int64_t t = first; t <= kLastSample; t += 600) {
    IntervalRecord record = sleepRecord(t, 600, true);
    for (int32_t pid = 40; pid < 43; ++pid) {
      record.processes.push_back(ProcessRecord{pid + static_cast<int32_t>(t / 600 % 2) * 100,
                                               pid == 42 ? "Player Helper (Renderer)" : "player-" + std::to_string(pid),
                                               sleepHolder(), 0.25 * pid + static_cast<double>(t % 7), 1.0,
                                               static_cast<uint64_t>(pid) << 20, 4096});
    }
    records.push_back(std::move(record));
  }
  StoreWriter(collectorPath).append(records);
  const Date now = dateFromUnixSeconds(kLastSample + 30);
  FindingsModel model(std::make_shared<StoreService>(collectorPath), AppEnvironment::fixed(now, TimeZone::utc()),
                      AgentDatabases{}, nullptr);
  finish([&](auto done) { model.refresh(statusWithNewest(kLastSample, kMinutes), done); });
  ASSERT_TRUE(model.report().has_value());
  const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
  const FindingsReport full = StoreFindings::findingsReport(
      collectorPath, ReadOnlyOpen::Mode::shared, model.report()->since, model.report()->until,
      FindingsConfiguration::standard, TimeZone::utc(), rules);
  ASSERT_EQ(model.report()->findings.size(), full.findings.size());
  const auto held = std::find_if(full.findings.begin(), full.findings.end(),
                                 [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
  ASSERT_NE(held, full.findings.end());
  ASSERT_EQ(held->relatedProcesses.size(), 3u);
  ASSERT_NE(held->advice.find("Electron or Chromium"), std::string::npos);
  for (size_t index = 0; index < full.findings.size(); ++index) {
    EXPECT_TRUE(model.report()->findings[index].relatedProcesses.empty());
  }

  model.setSelectedID(held->id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.selectedDetails().has_value() && model.selectedChart().has_value(); }, 60000));
  EXPECT_EQ(model.selectedDetails()->detailed, *held);
  const std::optional<FindingDetailContent> page = model.detailContent(now, TimeZone::utc());
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->processesNote, std::nullopt);
  const FindingDetail expected =
      FindingsPresentation::detail(*held, FindingUserRecord::empty(), now, TimeZone::utc(), std::nullopt);
  EXPECT_EQ(page->advice, expected.advice);
  EXPECT_EQ(page->processes, expected.processes);
}

// The app's detail of a long hold has the figures of the tool's `finding
// <id> --json` and `findings --json` to the last bit, over processes whose
// CPU seconds add up to other bits when added in another order: tenths,
// thousandths, large and tiny figures mixed. The recording ends now, as the
// tool looks back from the clock.
TEST(FindingsModelStoreTest, TheDetailHasTheToolsFiguresToTheLastBit) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const int64_t last = std::time(nullptr) / 60 * 60 - 60;
  const std::vector<double> figures = {0.1, 1e-3, 12345.678901, 0.3, 7e-7, 2.2, 100000.0 / 3, 1e-9, 0.7};
  std::vector<IntervalRecord> records;
  size_t next = 0;
  for (int64_t t = last - 8 * 3600; t <= last; t += 120) {
    IntervalRecord record = sleepRecord(t, 120, true);
    for (int32_t pid = 40; pid < 45; ++pid) {
      ++next;
      record.processes.push_back(ProcessRecord{
          pid, pid == 44 ? "Player Helper (Renderer)" : "player-" + std::to_string(pid % 3), sleepHolder(),
          figures[next % figures.size()], 1.0, static_cast<uint64_t>(pid) << 20, static_cast<uint64_t>(next * 4099)});
    }
    records.push_back(std::move(record));
  }
  StoreWriter(collectorPath).append(records);
  FindingsModel model(std::make_shared<StoreService>(collectorPath),
                      AppEnvironment::fixed(dateFromUnixSeconds(last + 30), TimeZone::utc()), AgentDatabases{},
                      nullptr);
  finish([&](auto done) { model.refresh(statusWithNewest(last, static_cast<int64_t>(records.size())), done); });
  ASSERT_TRUE(model.report().has_value());
  const std::vector<Finding>& findings = model.report()->findings;
  const auto held = std::find_if(findings.begin(), findings.end(),
                                 [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
  ASSERT_NE(held, findings.end());
  const std::string id = held->id;
  model.setSelectedID(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedDetails().has_value(); }, 60000));
  ASSERT_TRUE(model.selectedDetails()->detailed.has_value()) << model.selectedDetails()->error.value_or("");
  const Finding& detailed = *model.selectedDetails()->detailed;
  ASSERT_EQ(detailed.relatedProcesses.size(), 3u);
  const nlohmann::ordered_json processes = detailed.relatedProcesses;

  const auto tool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUILLMERE_TOOL_PATH);
    arguments.insert(arguments.end(), {"--db", collectorPath, "--json"});
    const testing_support::ChildProcess::Result result = testing_support::ChildProcess::run(
        {arguments, testing_support::environmentWith({"QUILLMERE_USER_DB=" + (dir / "user.sqlite").string()}), {}},
        std::chrono::seconds(60));
    EXPECT_EQ(result.status, 0) << result.output;
    return nlohmann::ordered_json::parse(result.output);
  };
  const nlohmann::ordered_json one = tool({"finding", id})["finding"];
  EXPECT_EQ(one["relatedProcesses"].dump(), processes.dump());
  EXPECT_EQ(one["advice"], detailed.advice);
  const nlohmann::ordered_json all = tool({"findings"})["report"]["findings"];
  const auto listed = std::find_if(all.begin(), all.end(), [&id](const auto& finding) { return finding["id"] == id; });
  ASSERT_NE(listed, all.end());
  EXPECT_EQ((*listed)["relatedProcesses"].dump(), processes.dump());
  EXPECT_EQ((*listed)["advice"], detailed.advice);
}

TEST(FindingsModelStoreTest, ADamagedNotesFileIsNotWrittenAndTheStatusSaysWhy) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::filesystem::path statePath = dir / "user.sqlite";
  StoreWriter(collectorPath).append(batteryMinutes(kStart, kMinutes, 22.0, 0.5));
  {
    FindingSubject subject;
    subject.kind = FindingSubject::Kind::system;
    const auto store = UserStateStore::openOrCreate(statePath);
    for (int k = 0; k < 4; ++k) {
      store->addNote(FindingReference{"other-" + std::to_string(k), "fast-drain", "Fast drain", subject, 1, 2},
                     std::string(1500, 'n'), 3, "me", "cli");
    }
  }
  {
    std::fstream file(statePath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    const std::string garbage(2 * 4096, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const std::string damaged = testing_support::readFile(statePath);

  FindingsModel model(std::make_shared<StoreService>(collectorPath),
                      AppEnvironment::fixed(dateFromUnixSeconds(kLastSample + 30), TimeZone::utc()), AgentDatabases{},
                      std::make_shared<UserStateService>(statePath, loginName()));
  finish([&](auto done) { model.refresh(statusWithNewest(kLastSample, kMinutes), done); });
  ASSERT_TRUE(model.report().has_value());
  ASSERT_FALSE(model.report()->findings.empty());
  const Finding drain = model.report()->findings.front();
  model.setSelectedID(drain.id);
  // The selection's chart is read in the background: the test waits for it,
  // so that no read is still under way when the model goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedChart().has_value(); }, 60000));

  ASSERT_TRUE(model.userStateError().has_value());
  const std::string unreadable = *model.userStateError();
  EXPECT_TRUE(unreadable.starts_with("Statuses and notes cannot be read: The file of statuses and notes (" +
                                     statePath.string() + ") is damaged"))
      << unreadable;
  finish([&](auto done) { model.setStatus(FindingStatus::resolved, drain.id, done); });
  ASSERT_TRUE(model.statusSaveError().has_value());
  const std::string& why = *model.statusSaveError();
  EXPECT_TRUE(why.starts_with("The status could not be saved: The file of statuses and notes (" + statePath.string() +
                              ") is damaged (database disk image is malformed"))
      << why;
  // The file is still damaged: the failed Resolve does not hide that.
  EXPECT_EQ(model.userStateError(), unreadable);
  EXPECT_EQ(model.status(drain), FindingStatus::open);
  EXPECT_FALSE(model.isSavingStatus());
  EXPECT_TRUE(testing_support::readFile(statePath) == damaged) << "the damaged file was written";
}

// Another user's notes file beside the database, as in a folder open to
// all, is not read: the findings are open, and the Findings section says
// whose the file is where it says the notes cannot be read.
TEST(FindingsModelStoreTest, AnotherUsersNotesFileIsNotRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user takes root";
  }
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::filesystem::path statePath = dir / "user.sqlite";
  StoreWriter(collectorPath).append(batteryMinutes(kStart, kMinutes, 22.0, 0.5));
  const auto modelOver = [&] {
    return std::make_unique<FindingsModel>(
        std::make_shared<StoreService>(collectorPath),
        AppEnvironment::fixed(dateFromUnixSeconds(kLastSample + 30), TimeZone::utc()), AgentDatabases{},
        std::make_shared<UserStateService>(statePath, loginName(), ThreadPoolRunner::shared(), collectorPath));
  };
  const std::unique_ptr<FindingsModel> first = modelOver();
  finish([&](auto done) { first->refresh(statusWithNewest(kLastSample, kMinutes), done); });
  ASSERT_TRUE(first->report().has_value());
  ASSERT_FALSE(first->report()->findings.empty());
  const Finding drain = first->report()->findings.front();
  finish([&](auto done) { first->setStatus(FindingStatus::resolved, drain.id, done); });
  ASSERT_EQ(first->status(drain), FindingStatus::resolved);
  ASSERT_EQ(::chown(statePath.c_str(), 65534, 65534), 0);

  const std::unique_ptr<FindingsModel> model = modelOver();
  finish([&](auto done) { model->refresh(statusWithNewest(kLastSample, kMinutes), done); });
  ASSERT_TRUE(model->report().has_value());
  EXPECT_EQ(model->status(drain), FindingStatus::open);
  EXPECT_EQ(model->userStateError(),
            "Statuses and notes cannot be read: The file of statuses and notes (" + statePath.string() +
                ") belongs to another user (uid 65534); Quillmere reads statuses and notes only from a file of the "
                "user it runs as.");
}

// What `quillmere note` and `quillmere resolve` write while a finding is
// open in the app reaches the open record, its page and the list's states at
// the next refresh, with nothing new recorded, and the selection stays. The
// recording ends now, as the tool looks back from the clock.
TEST(FindingsModelStoreTest, WhatTheToolWritesReachesTheOpenFindingAtTheNextRefresh) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::string statePath = dir / "user.sqlite";
  const int64_t start = std::time(nullptr) / 60 * 60 - 60 * (kMinutes + 1);
  const int64_t lastSample = start + 60 * kMinutes;
  StoreWriter(collectorPath).append(batteryMinutes(start, kMinutes, 22.0, 0.5));
  FindingsModel model(std::make_shared<StoreService>(collectorPath),
                      AppEnvironment::fixed(dateFromUnixSeconds(lastSample + 30), TimeZone::utc()), AgentDatabases{},
                      std::make_shared<UserStateService>(statePath, loginName(), ThreadPoolRunner::shared(),
                                                         collectorPath));
  const std::optional<DatabaseStatus> status = statusWithNewest(lastSample, kMinutes);
  finish([&](auto done) { model.refresh(status, done); });
  ASSERT_TRUE(model.report().has_value());
  const std::vector<Finding>& findings = model.report()->findings;
  const auto fast = std::find_if(findings.begin(), findings.end(),
                                 [](const Finding& finding) { return finding.rule == FindingRule::fastDrain; });
  ASSERT_NE(fast, findings.end());
  const Finding drain = *fast;
  model.setSelectedID(drain.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedRecord().has_value(); }, 60000));
  EXPECT_TRUE(model.selectedRecord()->notes.empty());

  const auto tool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUILLMERE_TOOL_PATH);
    arguments.insert(arguments.end(), {"--db", collectorPath, "--author", "agent"});
    const testing_support::ChildProcess::Result result = testing_support::ChildProcess::run(
        {arguments, testing_support::environmentWith({"QUILLMERE_USER_DB=" + statePath}), {}},
        std::chrono::seconds(60));
    EXPECT_EQ(result.status, 0) << result.output;
  };
  tool({"note", drain.id, "The fan was stuck"});
  finish([&](auto done) { model.refresh(status, done); });
  EXPECT_EQ(model.selectedID(), drain.id);
  ASSERT_TRUE(model.selectedRecord().has_value());
  ASSERT_EQ(model.selectedRecord()->notes.size(), 1u);
  EXPECT_EQ(model.selectedRecord()->notes[0].text, "The fan was stuck");
  EXPECT_EQ(model.selectedRecord()->notes[0].source, "cli");
  EXPECT_EQ(model.states().at(drain.id).noteCount, 1);
  const std::optional<FindingDetailContent> page = model.detailContent(dateFromUnixSeconds(lastSample + 30), TimeZone::utc());
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->notes.size(), 1u);
  EXPECT_EQ(page->notes[0].text, "The fan was stuck");

  tool({"resolve", drain.id});
  finish([&](auto done) { model.refresh(status, done); });
  EXPECT_EQ(model.selectedID(), drain.id);
  EXPECT_EQ(model.status(drain), FindingStatus::resolved);
  EXPECT_EQ(model.states().at(drain.id).setVia, "cli");
  ASSERT_EQ(model.selectedRecord()->history.size(), 1u);
  EXPECT_EQ(model.selectedRecord()->history[0].author, "agent");
}

// A note left with `quillmere note` on a finding whose problem began before
// the data the app reads (an assertion held for sixteen days, where the app
// reads fifteen) stays with the open finding when the collector records on
// and the next refresh reads data that begin at a later sample.
TEST(FindingsModelStoreTest, TheOpenFindingKeepsItsNoteWhenThePeriodMovesOn) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::string statePath = dir / "user.sqlite";
  const int64_t lastSample = std::time(nullptr) / 60 * 60;
  const int64_t dataStart = lastSample + 30 - 15 * 86400;
  StoreWriter(collectorPath)
      .append(heldSleepRecording(lastSample - 16 * 86400, lastSample, dataStart - 60, dataStart + 3600, 60));
  const auto clock = std::make_shared<std::atomic<int64_t>>(lastSample + 30);
  FindingsModel model(
      std::make_shared<StoreService>(collectorPath),
      AppEnvironment([clock] { return dateFromUnixSeconds(static_cast<double>(clock->load())); }, TimeZone::utc()),
      AgentDatabases{},
      std::make_shared<UserStateService>(statePath, loginName(), ThreadPoolRunner::shared(), collectorPath));
  std::optional<DatabaseStatus> status = statusWithNewest(lastSample);
  const auto heldID = [&]() -> std::string {
    finish([&](auto done) { model.refresh(status, done); });
    if (!model.report()) {
      return "";
    }
    const std::vector<Finding>& findings = model.report()->findings;
    const auto held = std::find_if(findings.begin(), findings.end(),
                                   [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
    return held == findings.end() ? std::string() : held->id;
  };
  const std::string id = heldID();
  ASSERT_FALSE(id.empty());
  model.setSelectedID(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedRecord().has_value(); }, 60000));

  const testing_support::ChildProcess::Result noted = testing_support::ChildProcess::run(
      {{QUILLMERE_TOOL_PATH, "note", id, "Player streams overnight", "--db", collectorPath},
       testing_support::environmentWith({"QUILLMERE_USER_DB=" + statePath}),
       {}},
      std::chrono::seconds(60));
  ASSERT_EQ(noted.status, 0) << noted.output;

  // Two minutes later the collector has recorded two more readings, and the
  // data of the next refresh begin two samples later.
  StoreWriter(collectorPath)
      .append({sleepRecord(lastSample + 60, 60, true), sleepRecord(lastSample + 120, 60, true)});
  *clock += 120;
  status = statusWithNewest(lastSample + 120);
  EXPECT_EQ(heldID(), id);
  EXPECT_EQ(model.selectedID(), id);
  ASSERT_TRUE(model.selectedRecord().has_value());
  ASSERT_EQ(model.selectedRecord()->notes.size(), 1u);
  EXPECT_EQ(model.selectedRecord()->notes[0].text, "Player streams overnight");
  EXPECT_EQ(model.states().at(id).noteCount, 1);
  const std::optional<FindingDetailContent> page =
      model.detailContent(dateFromUnixSeconds(static_cast<double>(clock->load())), TimeZone::utc());
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->notes.size(), 1u);
  EXPECT_EQ(page->notes[0].text, "Player streams overnight");
}

// A note and a resolution left on a hold that began at the oldest minute
// row stay with the open finding when the collector's maintenance rolls the
// hour it began in up, and the rules anchor the hold on that hour.
TEST(FindingsModelStoreTest, TheOpenFindingKeepsItsNoteAndStatusWhenTheHourItBeganInIsRolledUp) {
  TempDir dir;
  const std::string collectorPath = dir / "quillmere.sqlite";
  const std::string statePath = dir / "user.sqlite";
  const int64_t lastSample = std::time(nullptr) / 60 * 60;
  // Sixteen days of a held assertion ending two hours ago, a reading every
  // ten minutes.
  StoreWriter(collectorPath).append(heldSleepRecording(lastSample - 16 * 86400 - 7200, lastSample - 7200, 0, 0, 600));
  const auto clock = std::make_shared<std::atomic<int64_t>>(lastSample - 7200 + 30);
  FindingsModel model(
      std::make_shared<StoreService>(collectorPath),
      AppEnvironment([clock] { return dateFromUnixSeconds(static_cast<double>(clock->load())); }, TimeZone::utc()),
      AgentDatabases{},
      std::make_shared<UserStateService>(statePath, loginName(), ThreadPoolRunner::shared(), collectorPath));
  std::optional<DatabaseStatus> status = statusWithNewest(lastSample - 7200);
  const auto heldOf = [](const std::vector<Finding>& findings) {
    const auto held = std::find_if(findings.begin(), findings.end(),
                                   [](const Finding& finding) { return finding.rule == FindingRule::sleepPrevented; });
    return held == findings.end() ? std::string() : held->id;
  };
  const auto refreshed = [&] {
    finish([&](auto done) { model.refresh(status, done); });
    return model.report() ? heldOf(model.report()->findings) : std::string();
  };
  const std::string id = refreshed();
  ASSERT_FALSE(id.empty());
  model.setSelectedID(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedRecord().has_value(); }, 60000));
  const Finding held = *model.selectedFinding();
  UserStateStore::openOrCreate(statePath)->addNote(FindingReference::forFinding(held), "Player streams overnight",
                                                   clock->load(), "agent", "cli");
  finish([&](auto done) { model.setStatus(FindingStatus::resolved, id, done); });

  // Two hours later: the readings since, and the maintenance.
  {
    StoreWriter writer(collectorPath);
    writer.append(heldSleepRecording(lastSample - 6600, lastSample, 0, 0, 600));
    while (!writer.maintenanceStep(lastSample, RetentionPolicy::standard, TimeZone::utc(), 6).isIdle()) {
    }
  }
  *clock = lastSample + 30;
  status = statusWithNewest(lastSample);
  const std::set<FindingRule> rules{FindingRule::sleepPrevented};
  const FindingsReport engine =
      StoreFindings::findingsReport(collectorPath, ReadOnlyOpen::Mode::shared, clock->load() - FindingsModel::periodSeconds,
                                    clock->load(), FindingsConfiguration::standard, TimeZone::utc(), rules);
  ASSERT_NE(heldOf(engine.findings), id);

  EXPECT_EQ(refreshed(), id);
  EXPECT_EQ(model.selectedID(), id);
  ASSERT_TRUE(model.selectedRecord().has_value());
  ASSERT_EQ(model.selectedRecord()->notes.size(), 1u);
  EXPECT_EQ(model.selectedRecord()->notes[0].text, "Player streams overnight");
  ASSERT_EQ(model.selectedRecord()->history.size(), 1u);
  EXPECT_EQ(model.selectedRecord()->history[0].status, FindingStatus::resolved);
  EXPECT_EQ(model.states().at(id).noteCount, 1);
}

}  // namespace findings_model_store_test
