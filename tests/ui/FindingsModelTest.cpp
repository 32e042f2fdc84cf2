// The findings model on fake services whose reads stay pending until a test
// answers them, in any order, and a fixed clock.

#include "ui/features/findings/FindingsModel.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/foundations/services/StateMessages.h"
#include "core/reader/Format.h"
#include "core/storage/StoreError.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/LogCapture.h"
#include "ui/model/SectionHostRules.h"
#include "ui/foundations/agent/AgentPrompt.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/features/findings/FindingStatePresentation.h"

namespace findings_model_test {

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1'700'000'000;
// The newest sample time the default status reports, twenty seconds before the fixed clock.
// Finding a's period ends here. Raising this value (by 60, 120, …) is how a test presents new
// data, so that a refresh runs the rules again.
constexpr int64_t kLastSample = kNow - 20;

// A failed read carrying a locked-database store error. Several tests look for the word "locked"
// in the texts the model shows, to prove that this failure reached them.
template <typename T>
ReadResult<T> busy() {
  return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked")));
}

// A question asked and the reply it waits for.
template <typename T>
struct Pending {
  // The text built from the call's arguments, which `take` matches by prefix.
  std::string question;
  // The continuation the model awaits; calling it once hands over the result and resumes the
  // model.
  ReadReply<T> reply;
};

// Takes the first pending question that starts with `prefix`; a test
// failure when none does.
template <typename T>
ReadReply<T> take(std::vector<Pending<T>>& pending, const std::string& prefix) {
  // Scans from the front, so when several questions share the prefix the oldest one is taken.
  // Tests with two runs pending rely on this to choose which run they answer.
  const auto found = std::find_if(pending.begin(), pending.end(),
                                  [&](const Pending<T>& entry) { return entry.question.starts_with(prefix); });
  if (found == pending.end()) {
    ADD_FAILURE() << "no pending question starts with \"" << prefix << "\"";
    // Hands back a reply that throws its result away, so the caller can still call it once the
    // failure is logged; the model's own read then stays pending.
    return [](ReadResult<T>) {};
  }
  // The entry is removed before the caller runs the reply. The model may push new questions into
  // this same vector while it resumes, and it cannot then disturb the iterator.
  ReadReply<T> reply = std::move(found->reply);
  pending.erase(found);
  return reply;
}

// Stands in for the collector store. Each read the findings model uses is written as a question
// into `asked` and parked by kind until a test answers it. A read the model should not use fails
// the test at once.
class FakeStore final : public StoreReads {
 public:
  // Grows with every read and is never shortened by answers, so tests count its entries to tell
  // whether the rules ran again or only the states were reloaded.
  std::vector<std::string> asked;
  std::vector<Pending<FindingsReport>> findings;
  std::vector<Pending<Timeline>> timelines;
  std::vector<Pending<Finding>> processes;

  // Answers the pending question that starts with `prefix` (the oldest such).
  void answerFindings(ReadResult<FindingsReport> result, const std::string& prefix = "findings") {
    take(findings, prefix)(std::move(result));
  }
  void answerTimeline(ReadResult<Timeline> result, const std::string& prefix = "timeline") {
    take(timelines, prefix)(std::move(result));
  }
  void answerProcesses(ReadResult<Finding> result, const std::string& prefix = "processes") {
    take(processes, prefix)(std::move(result));
  }
  // True once no reply of any kind is held. The fixture's cleanup loops until this holds for both
  // fakes.
  bool idle() const { return findings.empty() && timelines.empty() && processes.empty(); }

  // The question holds the window and the zone identifier, so a refresh under the fixture's UTC
  // environment gives exactly `kFindingsQuestion`.
  void readFindings(int64_t since, int64_t until, TimeZone timeZone, Reply<FindingsReport> reply) override {
    asked.push_back("findings " + std::to_string(since) + " " + std::to_string(until) + " " + timeZone.identifier());
    findings.push_back({asked.back(), std::move(reply)});
  }
  // The zone is left out of this question; only the window and the bucket width are recorded, in
  // that order.
  void readTimeline(int64_t since, int64_t until, int64_t bucketSeconds, TimeZone, Reply<Timeline> reply) override {
    asked.push_back("timeline " + std::to_string(since) + " " + std::to_string(until) + " " +
                    std::to_string(bucketSeconds));
    timelines.push_back({asked.back(), std::move(reply)});
  }
  void readFindingDetails(Finding finding, Reply<Finding> reply) override {
    // The period end is part of the question, so a grown finding asks a different question from
    // its earlier form. Tests answer one or the other by prefix.
    asked.push_back("processes " + finding.id + " " + std::to_string(finding.period.end));
    processes.push_back({asked.back(), std::move(reply)});
  }
  // The remaining overrides cover reads the findings model is not expected to make; each one only
  // records a test failure.
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readBatteryStatus(int64_t, Reply<BatteryStatus>) override { unexpected(); }
  void readReport(int64_t, int64_t, int64_t, Reply<UsageReport>) override { unexpected(); }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected(); }

 private:
  static void unexpected() { ADD_FAILURE() << "the findings model asked an unexpected question"; }
};

// Stands in for the user-state service. Reads of records and details, and writes, are parked like
// the store's. Id adoption is answered at once from `adopted`.
class FakeUserState final : public UserStateService {
 public:
  // The base gets a path, a user name and a null third argument; the overrides below take the
  // place of its reads and its write.
  FakeUserState() : UserStateService("/state/user.sqlite", "dana", nullptr) {}

  std::vector<std::string> asked;
  std::vector<Pending<Records>> records;
  std::vector<Pending<FindingUserRecord>> details;
  // A write's only result is success or failure, so its replies carry an empty value.
  std::vector<Pending<std::monostate>> writes;
  // The ids the findings take, answered at once; the questions for them are
  // kept apart from `asked`.
  ReadResult<AdoptedIDs> adopted = AdoptedIDs{};
  // Kept apart from `asked` so that tests comparing `asked` exactly are not disturbed by the id
  // lookups that precede each records read.
  std::vector<std::string> askedIDs;

  void answerRecords(ReadResult<Records> result, const std::string& prefix = "records") {
    take(records, prefix)(std::move(result));
  }
  void answerDetail(ReadResult<FindingUserRecord> result, const std::string& prefix = "detail") {
    take(details, prefix)(std::move(result));
  }
  void answerWrite(ReadResult<std::monostate> result, const std::string& prefix = "write") {
    take(writes, prefix)(std::move(result));
  }
  bool idle() const { return records.empty() && details.empty() && writes.empty(); }

  // Ids are joined in the order the model passes them. After a report of a and b the question is
  // "records a b", in report order.
  void readRecords(std::vector<FindingReference> findings, Reply<Records> reply) override {
    std::string question = "records";
    for (const FindingReference& finding : findings) {
      question += " " + finding.id;
    }
    asked.push_back(question);
    records.push_back({question, std::move(reply)});
  }
  // Records the question in `askedIDs` and replies before returning, with whatever `adopted`
  // holds.
  void readAdoptedIDs(std::vector<FindingReference> findings, Reply<AdoptedIDs> reply) override {
    std::string question = "ids";
    for (const FindingReference& finding : findings) {
      question += " " + finding.id;
    }
    askedIDs.push_back(question);
    // Replies synchronously, before returning. The model therefore goes from the adoption step to
    // the records read within the same call that applied the report.
    reply(adopted);
  }
  void readRecord(std::string findingID, FindingReference reference, int64_t limit,
                  Reply<FindingUserRecord> reply) override {
    // The model is expected to name the same finding in both arguments.
    EXPECT_EQ(reference.id, findingID);
    // The limit is part of the question; a selection in these tests asks with 50 ("detail b 50").
    asked.push_back("detail " + findingID + " " + std::to_string(limit));
    details.push_back({asked.back(), std::move(reply)});
  }
  // Records the status name, the write time, the rule and the period range. A test checks each of
  // them against the finding and the truncated clock.
  void writeStatus(FindingStatus status, FindingReference reference, int64_t at, Reply<std::monostate> reply) override {
    asked.push_back("write " + reference.id + " " + std::string(toString(status)) + " " + std::to_string(at) + " " +
                    reference.rule + " " + std::to_string(reference.periodStart) + "-" +
                    std::to_string(reference.periodEnd));
    writes.push_back({asked.back(), std::move(reply)});
  }
};

// Builds a system fast-drain finding that differs from others only in id and period. The period's
// last field is its length in seconds; for b that is 10000.
Finding findingOf(const std::string& id, int64_t start, int64_t end, bool ongoing = false) {
  Finding finding;
  finding.id = id;
  finding.rule = FindingRule::fastDrain;
  finding.title = "Fast battery drain";
  finding.severity = FindingSeverity::medium;
  finding.summary = "Battery drained.";
  finding.subject = FindingSubject::system();
  finding.period = FindingPeriod{start, end, ongoing, static_cast<double>(end - start)};
  finding.advice = "Advice.";
  return finding;
}

// Findings a…e; a is ongoing, the others ended an hour or more ago.
const Finding kA = findingOf("a", kNow - 7200, kLastSample, true);
// Each later finding ends further back (10000, 25000, 35000 and 45000 seconds before now). All of
// them still end inside the last day, and only a is ongoing.
const Finding kB = findingOf("b", kNow - 20000, kNow - 10000);
const Finding kC = findingOf("c", kNow - 30000, kNow - 25000);
const Finding kD = findingOf("d", kNow - 40000, kNow - 35000);
const Finding kE = findingOf("e", kNow - 50000, kNow - 45000);

// Builds a report over the same seven-day window that `kFindingsQuestion` asks for. It holds 100
// samples over 5400 seconds of recorded time unless told otherwise; a count of 0 drives the
// empty-period message.
FindingsReport reportOf(std::vector<Finding> findings, int64_t samples = 100, double recordedSeconds = 5400) {
  FindingsReport report;
  report.since = kNow - 604800;
  report.until = kNow;
  report.sampleCount = samples;
  report.recordedSeconds = recordedSeconds;
  report.findings = std::move(findings);
  return report;
}

// Gives a record whose latest change is also its whole history. `periodEnd` is the period end the
// status was set against; the resurfacing test compares it with the finding's current end.
FindingUserRecord recordWith(FindingStatus status, int64_t at, int64_t periodEnd, int64_t notes = 0) {
  FindingUserRecord record;
  // The change holds the status, its time, who set it, from where, and the period end it applied
  // to.
  record.latest = FindingStatusChange{status, at, "dana", "app", periodEnd};
  record.history = {*record.latest};
  record.noteCount = notes;
  return record;
}

// A timeline with one bucket per given power (absent: no reading).
Timeline timelineOf(int64_t start, const std::vector<std::optional<double>>& watts) {
  // Fixed 60-second buckets, each claiming one sample and a full minute recorded. For a start S
  // and three powers, the buckets start at S, S+60 and S+120.
  Timeline timeline;
  timeline.bucketSeconds = 60;
  for (size_t i = 0; i < watts.size(); ++i) {
    TimelineBucket bucket;
    bucket.start = start + 60 * static_cast<int64_t>(i);
    bucket.end = bucket.start + 60;
    bucket.sampleCount = 1;
    bucket.recordedSeconds = 60;
    // An absent power stays absent. The selection test expects the model to leave such a bucket
    // out of the chart but keep a bucket at 0 W.
    bucket.averageSystemWatts = watts[i];
    timeline.buckets.push_back(bucket);
  }
  return timeline;
}

// `since` is seven days (604800 s) before `kNow`, giving "findings 1699395200 1700000000 UTC".
const std::string kFindingsQuestion = "findings " + std::to_string(kNow - 604800) + " " + std::to_string(kNow) + " UTC";

// Each test gets fresh fakes and a fresh model. The fixture's helpers drive the usual sequence of
// answers, so that a test shows only the step it is about.
class FindingsModelTest : public testing::Test {
 protected:
  // Ends every load still waiting, so no coroutine is left suspended.
  ~FindingsModelTest() override { failHeldReads(); }

  // Answers every read still held, and those they lead to, with a failure.
  void failHeldReads() {
    // Each answer may lead the model to ask something new, so the loop runs until both fakes are
    // idle. The cap of 1000 turns stops a model that keeps asking from hanging the test. Store
    // reads are failed before user-state reads.
    for (int turn = 0; turn < 1000 && !(store_->idle() && userState_->idle()); ++turn) {
      if (!store_->findings.empty()) {
        store_->answerFindings(busy<FindingsReport>());
      } else if (!store_->timelines.empty()) {
        store_->answerTimeline(busy<Timeline>());
      } else if (!store_->processes.empty()) {
        store_->answerProcesses(busy<Finding>());
      } else if (!userState_->records.empty()) {
        userState_->answerRecords(busy<UserStateService::Records>());
      } else if (!userState_->details.empty()) {
        userState_->answerDetail(busy<FindingUserRecord>());
      } else {
        // Reached only when writes are pending: the loop condition found some reply held, and
        // every other kind was empty.
        userState_->answerWrite(busy<std::monostate>());
      }
    }
  }

  // Returns a shared flag that `done` sets. It outlives the callback, so tests can check whether
  // the run ended. Its use count later shows whether the model released the callback.
  std::shared_ptr<bool> refresh(const std::optional<DatabaseStatus>& status = statusWithNewest(kLastSample)) {
    auto over = std::make_shared<bool>(false);
    // The lambda holds its own copy of the pointer; the flag stays valid even if the model drops
    // or outlives the callback.
    model_->refresh(status, [over] { *over = true; });
    return over;
  }

  // A refresh whose rules run gives `report`, with no user state anywhere.
  void loaded(const FindingsReport& report,
              const std::optional<DatabaseStatus>& status = statusWithNewest(kLastSample)) {
    // Answers only the findings read and the records read it leads to, then asserts that the run
    // ended. Some tests call this while a selection is held and answer the detail reload
    // themselves.
    const auto over = refresh(status);
    store_->answerFindings(report);
    userState_->answerRecords(UserStateService::Records{});
    ASSERT_TRUE(*over);
  }

  // Selects a finding and answers its detail and chart reads.
  void selected(const std::string& id, const Timeline& timeline = timelineOf(kNow - 3600, {10.0})) {
    // Answers the detail under the exact id prefix, so that another finding's pending detail is
    // not taken by mistake. The default chart is one 10 W bucket starting an hour before now.
    model_->setSelectedID(id);
    userState_->answerDetail(FindingUserRecord::empty(), "detail " + id);
    store_->answerTimeline(timeline);
  }

  // Three-quarters of a second past `kNow`. The model works in whole seconds, so its window still
  // ends at `kNow`, and status writes carry `kNow`. Tests move the clock by assigning through this
  // pointer.
  std::shared_ptr<Date> now_ = std::make_shared<Date>(dateFromUnixSeconds(kNow + 0.75));
  std::shared_ptr<FakeStore> store_ = std::make_shared<FakeStore>();
  std::shared_ptr<FakeUserState> userState_ = std::make_shared<FakeUserState>();
  // The lambda keeps its own copy of the shared clock and reads it on each call, so a later
  // assignment to `*now_` changes what the model sees as now.
  AppEnvironment environment_{[now = now_] { return *now; }, TimeZone::utc()};
  // Declared last, so the fakes and the environment it takes are built first; members are
  // constructed in declaration order.
  std::unique_ptr<FindingsModel> model_ =
      std::make_unique<FindingsModel>(store_, environment_, AgentDatabases{}, userState_);
};


// Constructing the model reads nothing and exposes no report, selection, states or list items.
TEST_F(FindingsModelTest, StartsEmpty) {
  EXPECT_EQ(model_->report(), std::nullopt);
  EXPECT_EQ(model_->error(), std::nullopt);
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  EXPECT_TRUE(model_->states().empty());
  EXPECT_EQ(model_->loadedKey(), std::nullopt);
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc()), std::nullopt);
  EXPECT_TRUE(model_->listContent(FindingsFilter::all(), *now_, TimeZone::utc()).itemIDs().empty());
  EXPECT_TRUE(store_->asked.empty());
}

TEST_F(FindingsModelTest, ARefreshRunsTheRulesOverTheLastSevenDaysThenLoadsTheStates) {
  QSignalSpy loading(model_.get(), &FindingsModel::isLoadingChanged);
  QSignalSpy reports(model_.get(), &FindingsModel::reportChanged);
  QSignalSpy states(model_.get(), &FindingsModel::statesChanged);
  // The first refresh asks one question: the rules over the last seven days.
  const auto over = refresh();
  EXPECT_TRUE(model_->isLoading());
  EXPECT_EQ(store_->asked, std::vector<std::string>{kFindingsQuestion});
  // The report is shown as soon as the rules answer, while the statuses of its findings are still
  // being read.
  store_->answerFindings(reportOf({kA, kB}));
  EXPECT_EQ(model_->report(), reportOf({kA, kB}));
  // The states are loaded before the run ends.
  EXPECT_TRUE(model_->isLoading());
  // The states are read for exactly the report's ids, in report order.
  EXPECT_EQ(userState_->asked, std::vector<std::string>{"records a b"});
  userState_->answerRecords(
      UserStateService::Records{{"b", recordWith(FindingStatus::ignored, kNow - 9000, kNow - 10000)}});
  EXPECT_TRUE(*over);
  EXPECT_FALSE(model_->isLoading());
  // The loading flag changed twice: on at the refresh and off once the states were in.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(reports.count(), 1);
  EXPECT_EQ(states.count(), 1);
  // The key of the loaded data is the status's newest sample, so a later refresh can tell whether
  // anything is new.
  EXPECT_EQ(model_->loadedKey(), kLastSample);
  ASSERT_EQ(model_->states().size(), 2u);
  EXPECT_EQ(model_->states().at("a").status, FindingStatus::open);
  EXPECT_EQ(model_->states().at("b").status, FindingStatus::ignored);
  // A finding outside the report, such as c, is reported as open.
  EXPECT_EQ(model_->status(kB), FindingStatus::ignored);
  EXPECT_EQ(model_->status(kC), FindingStatus::open);
  // Nothing selected: no detail read.
  EXPECT_TRUE(userState_->idle());
  EXPECT_TRUE(store_->idle());

  // The same newest sample: no rules run, the states only; the same states
  // signal nothing.
  const auto again = refresh();
  // With the newest sample unchanged, the store is not asked again: only the states are reloaded.
  EXPECT_EQ(store_->asked.size(), 1u);
  userState_->answerRecords(
      UserStateService::Records{{"b", recordWith(FindingStatus::ignored, kNow - 9000, kNow - 10000)}});
  EXPECT_TRUE(*again);
  EXPECT_EQ(states.count(), 1);
  // The reload asks the same records question, and because the states it returns are equal, no
  // states signal is sent.
  EXPECT_EQ(userState_->asked, (std::vector<std::string>{"records a b", "records a b"}));

  // A newer sample runs the rules again.
  refresh(statusWithNewest(kLastSample + 60));
  // A sample 60 seconds newer makes a second rules question.
  EXPECT_EQ(store_->asked.size(), 2u);
}

// None of the three statuses (no status, one without a summary, one given a count of 0) starts
// anything. Each refresh still calls its `done` at once, and the loaded key stays unset.
TEST_F(FindingsModelTest, RefreshesWithoutSamplesChangeNothing) {
  QSignalSpy loading(model_.get(), &FindingsModel::isLoadingChanged);
  std::optional<DatabaseStatus> withoutSummary = statusWithNewest(kLastSample);
  withoutSummary->summary.reset();
  for (const std::optional<DatabaseStatus>& status :
       {std::optional<DatabaseStatus>(), withoutSummary, statusWithNewest(kLastSample, 0)}) {
    EXPECT_TRUE(*refresh(status));
  }
  EXPECT_TRUE(store_->asked.empty());
  EXPECT_TRUE(userState_->asked.empty());
  EXPECT_EQ(loading.count(), 0);
  EXPECT_EQ(model_->loadedKey(), std::nullopt);
}

// With a summary but no newest sample, the key is 0. Another such refresh counts as the same data
// and reads only the states; a real sample differs from 0 and runs the rules.
TEST_F(FindingsModelTest, ASummaryWithoutANewestSampleUsesKeyZero) {
  loaded(reportOf({kA}), statusWithNewest(std::nullopt));
  EXPECT_EQ(model_->loadedKey(), 0);
  refresh(statusWithNewest(std::nullopt));
  EXPECT_EQ(store_->asked.size(), 1u);
  userState_->answerRecords(UserStateService::Records{});
  refresh(statusWithNewest(kLastSample));
  EXPECT_EQ(store_->asked.size(), 2u);
}

TEST_F(FindingsModelTest, AClockNearNineteenSeventyReadsFromZero) {
  for (const auto& [now, question] : std::vector<std::pair<double, std::string>>{{1000.5, "findings 0 1000 UTC"},
                                                                                 {0.25, "findings 0 1 UTC"},
                                                                                 {-5.5, "findings 0 1 UTC"},
                                                                                 {604800, "findings 0 604800 UTC"},
                                                                                 {604801, "findings 1 604801 UTC"}}) {
    *now_ = dateFromUnixSeconds(now);
    store_->asked.clear();
    // The newest sample is moved with the clock, so each pass is new data and asks the rules
    // again.
    model_->refresh(statusWithNewest(kLastSample + static_cast<int64_t>(now)));
    EXPECT_EQ(store_->asked, std::vector<std::string>{question}) << now;
    // Failing each run ends it without a states read, so nothing is left pending for the next
    // pass.
    store_->answerFindings(busy<FindingsReport>());
  }
}

// A run that a newer one has overtaken never applies its report, and the model keeps loading until
// the newest run has ended.
TEST_F(FindingsModelTest, OnlyTheNewestRunAppliesItsResult) {
  // The first run finishes last: dropped, and the model is loading until
  // the second has ended.
  const auto first = refresh(statusWithNewest(kLastSample));
  const auto second = refresh(statusWithNewest(kLastSample + 60));
  // Both runs ask the same question text, so the prefix answers the older one, the first run's.
  // Its report is not applied.
  store_->answerFindings(reportOf({kB}), kFindingsQuestion);
  ASSERT_EQ(store_->findings.size(), 1u);
  EXPECT_TRUE(model_->isLoading());
  EXPECT_EQ(model_->report(), std::nullopt);
  store_->answerFindings(reportOf({kA}));
  userState_->answerRecords(UserStateService::Records{});
  // Both callers are told, though only the second run's report is shown.
  EXPECT_TRUE(*first && *second);
  EXPECT_EQ(model_->report(), reportOf({kA}));
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->loadedKey(), kLastSample + 60);

  // The first finishes first: dropped at once, whatever it holds.
  refresh(statusWithNewest(kLastSample + 120));
  refresh(statusWithNewest(kLastSample + 180));
  // The older of the two runs answers first; its report is dropped, and no states read follows
  // from it.
  store_->answerFindings(reportOf({kC}));
  EXPECT_EQ(model_->report(), reportOf({kA}));
  EXPECT_TRUE(userState_->idle());
  EXPECT_TRUE(model_->isLoading());
  store_->answerFindings(reportOf({kA, kC}));
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_EQ(model_->report(), reportOf({kA, kC}));
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->loadedKey(), kLastSample + 180);

  // A run that starts while an applied one still loads its states: the
  // older one ends without clearing the flag; its key marks what is shown
  // after the newer one failed.
  const auto older = refresh(statusWithNewest(kLastSample + 240));
  // The run at +240 applies its report and is left waiting for its states when the next run
  // starts.
  store_->answerFindings(reportOf({kA}));
  const auto newer = refresh(statusWithNewest(kLastSample + 300));
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_TRUE(*older);
  EXPECT_TRUE(model_->isLoading());
  // The newest run fails. The report and key stay those of the run at +240, the last one that was
  // applied.
  store_->answerFindings(busy<FindingsReport>());
  EXPECT_TRUE(*newer);
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->report(), reportOf({kA}));
  EXPECT_EQ(model_->loadedKey(), kLastSample + 240);
}

// Only the newest run may set or change the error.
TEST_F(FindingsModelTest, AStaleFailureLeavesTheErrorAsItWas) {
  QSignalSpy errors(model_.get(), &FindingsModel::errorChanged);
  // Absent stays absent.
  refresh(statusWithNewest(kLastSample));
  refresh(statusWithNewest(kLastSample + 60));
  // The older run's failure changes nothing: the error stays absent.
  store_->answerFindings(busy<FindingsReport>(), kFindingsQuestion);
  EXPECT_EQ(model_->error(), std::nullopt);
  store_->answerFindings(busy<FindingsReport>());
  ASSERT_TRUE(model_->error().has_value());
  EXPECT_EQ(errors.count(), 1);

  // A set error stays while a stale run fails and a newer one is pending.
  const std::string shown = *model_->error();
  refresh(statusWithNewest(kLastSample + 120));
  refresh(statusWithNewest(kLastSample + 180));
  // The prefix is the same for both runs, so this fails the older one; the error shown stays as it
  // was, with no new signal.
  store_->answerFindings(busy<FindingsReport>());
  EXPECT_EQ(model_->error(), shown);
  EXPECT_EQ(errors.count(), 1);
}

// A failed run leaves the shown report, the loaded key and the loading flag as they were, and sets
// an error carrying the store's message.
TEST_F(FindingsModelTest, AFailedRunKeepsTheReportAndIsTriedAgain) {
  loaded(reportOf({kA}));
  const auto over = refresh(statusWithNewest(kLastSample + 60));
  store_->answerFindings(busy<FindingsReport>());
  EXPECT_TRUE(*over);
  EXPECT_EQ(model_->report(), reportOf({kA}));
  EXPECT_FALSE(model_->isLoading());
  ASSERT_TRUE(model_->error().has_value());
  EXPECT_NE(model_->error()->find("locked"), std::string::npos) << *model_->error();
  EXPECT_EQ(model_->loadedKey(), kLastSample);
  // With a report on show, the failure is the message given for the status that failed.
  const std::optional<StateMessage> notice = model_->message(statusWithNewest(kLastSample + 60), true);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice,
            (StateMessage{"Cannot run the rules", *model_->error(), "exclamationmark.triangle", std::nullopt}));

  // The same status again runs the rules again; a success clears the error.
  refresh(statusWithNewest(kLastSample + 60));
  // The same newest sample is asked about again, because the failed run never recorded it as
  // loaded. This is the third rules question: the first load, the failure and now the retry.
  EXPECT_EQ(store_->asked.size(), 3u);
  store_->answerFindings(reportOf({kA, kB}));
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_EQ(model_->error(), std::nullopt);
  EXPECT_EQ(model_->report(), reportOf({kA, kB}));
  EXPECT_EQ(model_->loadedKey(), kLastSample + 60);
}

// A run that finds the selection's chart unchanged waits for the chart load already under way,
// instead of starting its own, and it is not made stale by that load.
TEST_F(FindingsModelTest, AChartLoadDuringARunDoesNotMakeTheRunStale) {
  loaded(reportOf({kA, kB}));
  QSignalSpy charts(model_.get(), &FindingsModel::selectedChartChanged);
  const auto over = refresh(statusWithNewest(kLastSample + 60));
  // Selecting b starts its detail and chart reads while the run's rules question is still pending.
  model_->setSelectedID("b");
  store_->answerFindings(reportOf({kA, kB}));
  EXPECT_EQ(model_->report(), reportOf({kA, kB}));
  userState_->answerRecords(UserStateService::Records{});
  // Two detail reads are pending for b, one from the selection and one from the run's reload after
  // the states. Both are answered.
  userState_->answerDetail(FindingUserRecord::empty(), "detail b");
  userState_->answerDetail(FindingUserRecord::empty(), "detail b");
  // The run's chart step waits for the selection's load of the same chart.
  ASSERT_EQ(store_->timelines.size(), 1u);
  // The run has not ended: it waits for the one chart read the selection started.
  EXPECT_FALSE(*over);
  EXPECT_TRUE(model_->isLoading());
  store_->answerTimeline(timelineOf(kNow - 20000, {5.0}));
  EXPECT_TRUE(*over);
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->loadedKey(), kLastSample + 60);
  EXPECT_TRUE(store_->idle());
  // Only one timeline question was asked over the whole sequence.
  EXPECT_EQ(std::count_if(store_->asked.begin(), store_->asked.end(),
                          [](const std::string& question) { return question.starts_with("timeline"); }),
            1);
  EXPECT_EQ(charts.count(), 1);
  ASSERT_TRUE(model_->selectedChart().has_value());
  ASSERT_EQ(model_->selectedChart()->samples.size(), 1u);
  EXPECT_EQ(model_->selectedChart()->samples[0].watts, 5.0);
}

// When the new report gives the selected finding a different period, the chart read for the old
// period is replaced by one for the new period.
TEST_F(FindingsModelTest, ARunThatFindsTheSelectedPeriodChangedReadsItsChartAgain) {
  loaded(reportOf({kA, kB}));
  const auto over = refresh(statusWithNewest(kLastSample + 60));
  model_->setSelectedID("a");
  // The ongoing finding grew in the new run: the chart being read is for
  // the old period.
  Finding grown = kA;
  // The ongoing finding's end moves to the newer sample.
  grown.period.end = kLastSample + 60;
  store_->answerFindings(reportOf({grown, kB}));
  userState_->answerRecords(UserStateService::Records{});
  // The selection and the run's reload may each have asked for a detail; all of them are answered
  // so that only the chart reads remain.
  while (!userState_->details.empty()) {
    userState_->answerDetail(FindingUserRecord::empty());
  }
  ASSERT_EQ(store_->timelines.size(), 2u);
  // The expected question is built with the same range helper the model uses, so the test does not
  // depend on how the range is derived.
  const FindingChartRange range = FindingChartRange::make(grown.period.start, grown.period.end, kNow);
  EXPECT_EQ(store_->timelines.back().question, "timeline " + std::to_string(range.since) + " " +
                                                   std::to_string(range.until) + " " +
                                                   std::to_string(range.bucketSeconds));
  // The old period's chart arrives last and is dropped.
  store_->answerTimeline(timelineOf(kNow - 7200, {9.0, 11.0}), store_->timelines.back().question);
  EXPECT_TRUE(*over);
  store_->answerTimeline(timelineOf(kNow - 7200, {9.0}));
  ASSERT_TRUE(model_->selectedChart().has_value());
  EXPECT_EQ(model_->selectedChart()->end, grown.period.end);
  EXPECT_EQ(model_->selectedChart()->samples.size(), 2u);
}

// A second refresh for the sample of the run in progress starts nothing: it waits on the same run,
// and each caller is told once when that run ends.
TEST_F(FindingsModelTest, ARefreshForTheSampleOfTheRunningRunJoinsIt) {
  // Answered with a report, then with a failure: every caller is told once
  // when the one run ends, whatever its outcome.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    // Each pass starts on a fresh model. The user-state fake is idle again because the previous
    // pass answered everything.
    model_ = std::make_unique<FindingsModel>(store_, environment_, AgentDatabases{}, userState_);
    store_->asked.clear();
    int first = 0;
    int second = 0;
    model_->refresh(statusWithNewest(kLastSample), [&first] { ++first; });
    model_->refresh(statusWithNewest(kLastSample), [&second] { ++second; });
    // One rules question, although there were two callers.
    EXPECT_EQ(store_->asked, std::vector<std::string>{kFindingsQuestion});
    if (fails) {
      store_->answerFindings(busy<FindingsReport>());
    } else {
      store_->answerFindings(reportOf({kA}));
      EXPECT_EQ(first + second, 0);
      userState_->answerRecords(UserStateService::Records{});
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(store_->idle());
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(model_->error().has_value(), fails);
    EXPECT_EQ(model_->loadedKey(), fails ? std::nullopt : std::optional<int64_t>(kLastSample));

    // Once it ended, the same sample asks again: the rules after a
    // failure, the states after a success.
    refresh(statusWithNewest(kLastSample));
    // After a failure the sample is not recorded as loaded, so the rules run again. After a
    // success only the states are reloaded.
    EXPECT_EQ(store_->asked.size(), fails ? 2u : 1u);
    if (fails) {
      store_->answerFindings(busy<FindingsReport>());
    } else {
      userState_->answerRecords(UserStateService::Records{});
    }
  }
}

// Selecting a finding reads its record, with a history limit of 50, and its chart; the detail
// shows the chart as loading until the chart read answers.
TEST_F(FindingsModelTest, ASelectionLoadsItsRecordAndChart) {
  loaded(reportOf({kA, kB}));
  QSignalSpy records(model_.get(), &FindingsModel::selectedRecordChanged);
  model_->setSelectedID("b");
  const FindingChartRange range = FindingChartRange::make(kB.period.start, kB.period.end, kNow);
  EXPECT_EQ(userState_->asked.back(), "detail b 50");
  EXPECT_EQ(store_->asked.back(), "timeline " + std::to_string(range.since) + " " + std::to_string(range.until) + " " +
                                      std::to_string(range.bucketSeconds));
  ASSERT_TRUE(model_->detailContent(*now_, TimeZone::utc()).has_value());
  EXPECT_TRUE(std::holds_alternative<FindingChartLoading>(model_->detailContent(*now_, TimeZone::utc())->chart));

  const FindingUserRecord record = recordWith(FindingStatus::resolved, kNow - 5000, kB.period.end, 2);
  userState_->answerDetail(record);
  EXPECT_EQ(model_->selectedRecord(), record);
  // A bucket at 0 W is a point; one without any reading is none.
  store_->answerTimeline(timelineOf(kNow - 20000, {0.0, std::nullopt, 12.0}));
  ASSERT_TRUE(model_->selectedChart().has_value());
  EXPECT_EQ(model_->selectedChart()->findingID, "b");
  EXPECT_EQ(model_->selectedChart()->range, range);
  ASSERT_EQ(model_->selectedChart()->samples.size(), 2u);
  EXPECT_EQ(model_->selectedChart()->samples[0].watts, 0.0);
  // A sample is dated at its bucket's midpoint: kNow − 20000 + 30.
  EXPECT_EQ(model_->selectedChart()->samples[0].date, dateFromUnixSeconds(kNow - 20000 + 30));
  EXPECT_EQ(model_->selectedChart()->error, std::nullopt);
  const std::optional<FindingDetailContent> content = model_->detailContent(*now_, TimeZone::utc());
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->id, "b");
  EXPECT_TRUE(std::holds_alternative<FindingChartReady>(content->chart));
  // The detail carries the selected record, another finding's none.
  EXPECT_EQ(model_->detail(kB).userState,
            FindingsPresentation::detail(kB, record, *now_, TimeZone::utc(), std::nullopt).userState);
  // Only the selected finding's detail gets the selected record; any other finding is shown with
  // an empty one.
  EXPECT_EQ(
      model_->detail(kA).userState,
      FindingsPresentation::detail(kA, FindingUserRecord::empty(), *now_, TimeZone::utc(), std::nullopt).userState);

  // The same id again starts nothing; another clears the record at once.
  const size_t asked = store_->asked.size();
  // Selecting the same id again asks nothing.
  model_->setSelectedID("b");
  EXPECT_EQ(store_->asked.size(), asked);
  // A new selection clears the old record at once, so the record signal has fired twice: once when
  // b's record arrived and once now.
  model_->setSelectedID("a");
  EXPECT_EQ(model_->selectedRecord(), std::nullopt);
  EXPECT_EQ(records.count(), 2);
  // The old chart stays but is not shown for the new selection.
  EXPECT_EQ(model_->selectedChart()->findingID, "b");
  EXPECT_TRUE(std::holds_alternative<FindingChartLoading>(model_->detailContent(*now_, TimeZone::utc())->chart));
}

// Results are applied only for the current selection, in whatever order they arrive.
TEST_F(FindingsModelTest, LateResultsForAnEarlierSelectionAreDropped) {
  loaded(reportOf({kA, kB}));
  model_->setSelectedID("a");
  model_->setSelectedID("b");
  // Answered in reverse: b's first, then a's late ones.
  userState_->answerDetail(recordWith(FindingStatus::ignored, kNow, kB.period.end), "detail b");
  // This prefix matches b's chart question only if b's window opens 1000 seconds before b's period
  // starts.
  store_->answerTimeline(timelineOf(kNow - 20000, {7.0}), "timeline " + std::to_string(kB.period.start - 1000));
  // a's late record and chart are dropped.
  userState_->answerDetail(recordWith(FindingStatus::resolved, kNow, kA.period.end), "detail a");
  store_->answerTimeline(timelineOf(kNow - 7200, {9.0}));
  EXPECT_EQ(model_->selectedRecord(), recordWith(FindingStatus::ignored, kNow, kB.period.end));
  EXPECT_EQ(model_->selectedChart()->findingID, "b");

  // A result for an earlier selection is dropped even without a newer load
  // of its kind: none was started for "no selection".
  model_->setSelectedID("a");
  // Clearing the selection starts no read, yet a's pending results are still dropped because they
  // belong to an earlier selection.
  model_->setSelectedID(std::nullopt);
  userState_->answerDetail(FindingUserRecord::empty());
  store_->answerTimeline(timelineOf(kNow - 7200, {9.0}));
  EXPECT_EQ(model_->selectedRecord(), std::nullopt);
  EXPECT_EQ(model_->selectedChart()->findingID, "b");
}

// A failed chart read is kept as the chart's own error, with no samples, and does not touch the
// rules error or the user-state error.
TEST_F(FindingsModelTest, AFailedChartReadStoresItsErrorOnly) {
  loaded(reportOf({kA, kB}));
  model_->setSelectedID("b");
  userState_->answerDetail(FindingUserRecord::empty());
  store_->answerTimeline(busy<Timeline>());
  ASSERT_TRUE(model_->selectedChart().has_value());
  EXPECT_EQ(model_->selectedChart()->findingID, "b");
  EXPECT_TRUE(model_->selectedChart()->samples.empty());
  ASSERT_TRUE(model_->selectedChart()->error.has_value());
  EXPECT_NE(model_->selectedChart()->error->find("locked"), std::string::npos);
  EXPECT_EQ(model_->error(), std::nullopt);
  EXPECT_EQ(model_->userStateError(), std::nullopt);
}

TEST_F(FindingsModelTest, ARunThatDropsTheSelectedFindingClearsTheSelection) {
  loaded(reportOf({kA, kB}));
  selected("b");
  const std::optional<FindingChartData> chart = model_->selectedChart();
  ASSERT_TRUE(chart.has_value());

  QSignalSpy selection(model_.get(), &FindingsModel::selectedIDChanged);
  // The new report omits b, so the selection is cleared as soon as the report is applied, before
  // the states arrive.
  refresh(statusWithNewest(kLastSample + 60));
  store_->answerFindings(reportOf({kA}));
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  EXPECT_EQ(model_->selectedRecord(), std::nullopt);
  // One selection signal, for the clearing.
  EXPECT_EQ(selection.count(), 1);
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_TRUE(userState_->idle());
  EXPECT_TRUE(store_->idle());
  // The old chart is kept as it was, but with no selection there is no detail to show it in.
  EXPECT_EQ(model_->selectedChart(), chart);
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc()), std::nullopt);
}

// The rules may give a finding another id than the one its statuses and
// notes were left under (the hour its problem began in was rolled up); the
// user state names the one it keeps, and the report, the links between its
// findings, the selection and the open detail all follow it.
TEST_F(FindingsModelTest, AFindingKeepsTheIdItsRecordsWereLeftUnderAndItsOpenDetailStays) {
  // Before the id changes: the finding is loaded and selected under "held".
  Finding held = kA;
  held.id = "held";
  loaded(reportOf({held, kB}));
  selected("held");
  QSignalSpy selection(model_.get(), &FindingsModel::selectedIDChanged);

  Finding rolled = held;
  rolled.id = "rolled";
  Finding linking = kB;
  linking.relatedFindings = {"rolled"};
  // The user state maps the rules' new id back to the one it keeps.
  userState_->adopted = UserStateService::AdoptedIDs{{"rolled", "held"}};
  const auto over = refresh(statusWithNewest(kLastSample + 60));
  store_->answerFindings(reportOf({rolled, linking}));
  // Adoption is asked for the report's ids as the rules gave them.
  EXPECT_EQ(userState_->askedIDs.back(), "ids rolled b");
  linking.relatedFindings = {"held"};
  // The report shows the finding under its kept id, and b's link to it is rewritten to match.
  EXPECT_EQ(model_->report(), reportOf({held, linking}));
  // The selection stays on "held" with no signal, and the states and record reads use "held" as
  // well.
  EXPECT_EQ(model_->selectedID(), "held");
  EXPECT_EQ(selection.count(), 0);
  EXPECT_EQ(userState_->asked.back(), "records held b");
  userState_->answerRecords(UserStateService::Records{{"held", recordWith(FindingStatus::resolved, kNow - 60, kNow - 120, 1)}});
  FindingUserRecord noted = recordWith(FindingStatus::resolved, kNow - 60, kNow - 120, 1);
  noted.notes = {FindingNote{1, kNow - 60, "dana", "app", "Player streams overnight."}};
  userState_->answerDetail(noted, "detail held");
  EXPECT_TRUE(*over);
  EXPECT_EQ(model_->states().at("held").status, FindingStatus::resolved);
  EXPECT_EQ(model_->selectedRecord(), noted);

  // Ids the user state cannot be asked for: the rules' own stand, and the
  // selection goes with the finding it named.
  userState_->adopted = busy<UserStateService::AdoptedIDs>();
  // The adoption read now fails; the next run's report is used with the rules' own ids.
  refresh(statusWithNewest(kLastSample + 120));
  store_->answerFindings(reportOf({rolled, kB}));
  EXPECT_EQ(model_->report(), reportOf({rolled, kB}));
  // "held" is no longer in the report, so the selection is cleared.
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  userState_->answerRecords(UserStateService::Records{});
}

// A question up to its first figure: "findings", "processes p", "detail b".
// The figures (periods, limits, times) are other tests' matter.
std::string withoutFigures(const std::string& question) {
  // Works word by word and stops at the first word that starts with a digit. For example, "detail
  // b 50" gives "detail b" and "write b resolved 1700000000 …" gives "write b resolved".
  std::string kept;
  size_t start = 0;
  while (start < question.size()) {
    // The last word has no space after it; `find` then gives npos, and the size stands in for it.
    const size_t end = std::min(question.find(' ', start), question.size());
    const std::string word = question.substr(start, end - start);
    if (!word.empty() && word.front() >= '0' && word.front() <= '9') {
      break;
    }
    kept += (kept.empty() ? "" : " ") + word;
    // Moves past the space. After the last word this goes beyond the size and ends the loop.
    start = end + 1;
  }
  return kept;
}

// An app finding as a report without process details gives it, and the same
// with its details.
Finding appFindingOf(const std::string& id, int64_t start, int64_t end, bool ongoing = false) {
  // An app finding under the disk-writes rule, so that a selection of it reads processes.
  Finding finding = findingOf(id, start, end, ongoing);
  finding.rule = FindingRule::heavyDiskWrites;
  finding.subject.kind = FindingSubject::Kind::app;
  finding.subject.name = "Editor";
  finding.subject.bundleID = "com.example.editor";
  return finding;
}

Finding withProcesses(Finding finding) {
  // Adds two recorded processes and the advice sentence that names them. A detail built from the
  // result differs from the bare finding in both its processes and its advice.
  finding.relatedProcesses = {FindingProcess{"indexer", 7200, 4096, 8192, 3}, FindingProcess{"editor", 60, 0, 1, 1}};
  finding.advice += " Recorded processes that wrote the most: indexer (4 KB), editor (0 bytes).";
  return finding;
}

// The report's findings come without their processes: the selected app
// finding's are read for it alone, its detail showing the rest at once and
// the processes once read, exactly as a report with them would show it.
TEST_F(FindingsModelTest, OnlyTheSelectedAppFindingsProcessesAreRead) {
  const Finding app = appFindingOf("p", kNow - 20000, kNow - 10000);
  loaded(reportOf({kA, app}));
  // The list and a system finding read none.
  selected("a", timelineOf(kNow - 7200, {9.0}));
  // A system finding asks for no processes.
  EXPECT_TRUE(store_->processes.empty());

  selected("p");
  EXPECT_EQ(store_->processes.size(), 1u);
  // The processes question names the app finding and its period end.
  EXPECT_NE(std::find(store_->asked.begin(), store_->asked.end(), "processes p " + std::to_string(app.period.end)),
            store_->asked.end());
  // The expected detail is built by the presentation from the finding given, using the model's
  // current chart state, so only the processes part of the comparison varies.
  const auto expectedFor = [&](const Finding& shown) {
    return FindingsScreenPresentation::detailContent(
        shown, FindingsPresentation::detail(shown, FindingUserRecord::empty(), *now_, TimeZone::utc(), std::nullopt),
        TimeZone::utc(), model_->detailContent(*now_, TimeZone::utc())->chart);
  };
  FindingDetailContent reading = expectedFor(app);
  // While the processes are read, the detail is the bare finding's plus a note saying they are
  // being read.
  reading.processesNote = std::string(FindingsPresentation::readingProcesses);
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc()), reading);

  QSignalSpy details(model_.get(), &FindingsModel::selectedDetailsChanged);
  // Answering with the finding plus its processes sends one details signal. The detail then equals
  // one built from that fuller finding.
  store_->answerProcesses(withProcesses(app));
  EXPECT_EQ(details.count(), 1);
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc()), expectedFor(withProcesses(app)));
  EXPECT_EQ(model_->detail(app), FindingsPresentation::detail(withProcesses(app), FindingUserRecord::empty(), *now_,
                                                               TimeZone::utc(), std::nullopt));

  // A new report with the finding unchanged reads nothing again; one in
  // which it changed reads them again, and a failure is said in their place.
  refresh(statusWithNewest(kLastSample + 60));
  store_->answerFindings(reportOf({kA, app}));
  userState_->answerRecords(UserStateService::Records{});
  userState_->answerDetail(FindingUserRecord::empty());
  // The unchanged finding leads to no processes or chart read; only the states and the detail
  // reload were asked for.
  EXPECT_TRUE(store_->idle());
  Finding grown = app;
  grown.period.end += 60;
  refresh(statusWithNewest(kLastSample + 120));
  // The grown period asks for processes again, before the states are answered.
  store_->answerFindings(reportOf({kA, grown}));
  // Its processes are asked for at once, before the notes and statuses.
  EXPECT_EQ(store_->processes.size(), 1u);
  userState_->answerRecords(UserStateService::Records{});
  userState_->answerDetail(FindingUserRecord::empty());
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc())->processesNote, FindingsPresentation::readingProcesses);
  // The failure is answered under the grown finding's own question.
  store_->answerProcesses(busy<Finding>(), "processes p " + std::to_string(grown.period.end));
  // The grown period may or may not bring a new chart read; it is answered only if one was asked,
  // so the check does not depend on that.
  if (!store_->timelines.empty()) {
    store_->answerTimeline(timelineOf(kNow - 20000, {9.0}));
  }
  const std::optional<FindingDetailContent> failed = model_->detailContent(*now_, TimeZone::utc());
  ASSERT_TRUE(failed.has_value());
  // On failure the detail falls back to the bare finding: no processes, plain advice, and a note
  // built from the store's message.
  EXPECT_TRUE(failed->processes.empty());
  EXPECT_EQ(failed->advice, "Advice.");
  EXPECT_EQ(failed->processesNote, FindingsPresentation::processesUnreadable(StoreMessages::message(
                                       StoreError::sqlite(5, "database is locked"))));
}

// The selected ongoing finding gets a new chart read only when its period changed in the run, and
// the run ends only after that read.
TEST_F(FindingsModelTest, AnOngoingSelectedFindingThatGrewGetsANewChart) {
  loaded(reportOf({kA, kB}));
  selected("a", timelineOf(kNow - 7200, {9.0}));

  // Unchanged: the run reads no chart.
  refresh(statusWithNewest(kLastSample + 60));
  // With the same report, the run reads no chart and ends after the states and the detail reload.
  store_->answerFindings(reportOf({kA, kB}));
  userState_->answerRecords(UserStateService::Records{});
  userState_->answerDetail(FindingUserRecord::empty());
  EXPECT_TRUE(store_->idle());
  EXPECT_FALSE(model_->isLoading());

  // Grown: a new chart before the run ends.
  Finding grown = kA;
  grown.period.end = kLastSample + 120;
  *now_ = dateFromUnixSeconds(kNow + 120);
  // The clock is moved along with the sample, so the chart range is taken from the later now.
  const auto over = refresh(statusWithNewest(kLastSample + 120));
  store_->answerFindings(reportOf({grown, kB}));
  userState_->answerRecords(UserStateService::Records{});
  userState_->answerDetail(FindingUserRecord::empty());
  // Records and detail are in, but the run waits for the grown finding's chart.
  EXPECT_FALSE(*over);
  EXPECT_TRUE(model_->isLoading());
  ASSERT_EQ(store_->timelines.size(), 1u);
  store_->answerTimeline(timelineOf(kNow - 7200, {9.0, 11.0}));
  EXPECT_TRUE(*over);
  EXPECT_FALSE(model_->isLoading());
  EXPECT_EQ(model_->selectedChart()->end, grown.period.end);
}

// A link that arrives before any report is kept until a run succeeds, and then selects its finding
// once the states are in.
TEST_F(FindingsModelTest, ALinkBeforeTheFirstReportSelectsAfterTheFirstGoodRun) {
  LogCapture log;
  // Nothing can be selected yet: there is no report.
  model_->openFinding("b");
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  // A failed run keeps the link waiting.
  refresh();
  // The failed run neither selects nor drops the pending link.
  store_->answerFindings(busy<FindingsReport>());
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  refresh();
  store_->answerFindings(reportOf({kA, kB}));
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_EQ(model_->selectedID(), "b");
  EXPECT_EQ(model_->missingRequestedID(), std::nullopt);
  // Exactly one log line, for the selection.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"link: selected finding b"});
}

// A link to a finding that is not there leaves no other finding selected,
// to be taken for the one linked.
TEST_F(FindingsModelTest, ALinkToAnUnknownFindingIsReportedAndNotRetried) {
  LogCapture log;
  loaded(reportOf({kA, kB}));
  selected("a");
  QSignalSpy missing(model_.get(), &FindingsModel::missingRequestedIDChanged);
  // The link to z starts a states read, and the answer is decided only after it completes.
  model_->openFinding("z");
  // Told once the statuses read after the link are in.
  userState_->answerRecords(UserStateService::Records{});
  // z is reported missing and the earlier selection is dropped, so no other finding's detail is
  // shown in its place.
  EXPECT_EQ(model_->missingRequestedID(), "z");
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  EXPECT_EQ(model_->detailContent(environment_.now(), environment_.timeZone()), std::nullopt);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"link: finding z is not among the findings in the last 7 days"});

  // A later run that holds it does not select it.
  refresh(statusWithNewest(kLastSample + 60));
  // A later report that holds z does not act on the old link.
  store_->answerFindings(reportOf({kA, kB, findingOf("z", kNow - 600, kNow - 300)}));
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_EQ(model_->selectedID(), std::nullopt);
  EXPECT_EQ(model_->missingRequestedID(), "z");

  // The next link clears it.
  model_->openFinding("b");
  // Opening another link clears the missing id at once; b is selected once its states read
  // completes.
  EXPECT_EQ(model_->missingRequestedID(), std::nullopt);
  userState_->answerRecords(UserStateService::Records{});
  EXPECT_EQ(model_->selectedID(), "b");
  // Two signals: z set, then cleared.
  EXPECT_EQ(missing.count(), 2);
}

// Ids as long as real ones live outside the string's own storage, so a
// request that forgets the id before it is used shows under the sanitizer.
TEST_F(FindingsModelTest, ALinkWaitingForTheFirstReportKeepsItsOwnId) {
  // Both ids are long enough to need storage outside the string object itself.
  const std::string existing = "drain-0123456789abcdef0123456789";
  const std::string missing = "drain-fedcba9876543210fedcba9876";
  struct Case {
    std::string requested;
    std::optional<std::string> selected;
    std::optional<std::string> missing;
    std::string line;
  };
  // The first case opens an id that is in the report and selects it; the second opens one that is
  // not and reports it missing. Each writes a single log line.
  for (const Case& c : {Case{existing, existing, std::nullopt, "link: selected finding " + existing},
                        Case{missing, std::nullopt, missing,
                             "link: finding " + missing + " is not among the findings in the last 7 days"}}) {
    SCOPED_TRACE(c.requested);
    // A fresh model per case, so no earlier link carries over.
    model_ = std::make_unique<FindingsModel>(store_, environment_, AgentDatabases{}, userState_);
    LogCapture log;
    // The copy is a temporary destroyed at the end of this statement, so the model must keep its
    // own id until the report arrives.
    model_->openFinding(std::string(c.requested));
    const auto over = refresh();
    store_->answerFindings(reportOf({kA, findingOf(existing, kNow - 20000, kNow - 10000)}));
    userState_->answerRecords(UserStateService::Records{});
    // A selection loads its record and chart.
    while (!userState_->details.empty() || !store_->timelines.empty()) {
      // Detail and chart reads are answered in turn until none is left, because the link's
      // selection starts both.
      if (!userState_->details.empty()) {
        userState_->answerDetail(FindingUserRecord::empty());
      } else {
        store_->answerTimeline(timelineOf(kNow - 20000, {10.0}));
      }
    }
    // The refresh ends in both cases.
    EXPECT_TRUE(*over);
    EXPECT_EQ(model_->selectedID(), c.selected);
    EXPECT_EQ(model_->missingRequestedID(), c.missing);
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
  }
}

// With no stored records, each finding's state equals the resurfacing rule's state for an empty
// record at that finding's period end, which is open.
TEST_F(FindingsModelTest, WithoutAUserStateDatabaseEveryFindingIsOpen) {
  loaded(reportOf({kA, kB}));
  EXPECT_EQ(model_->userStateError(), std::nullopt);
  ASSERT_EQ(model_->states().size(), 2u);
  for (const auto& [id, state] : model_->states()) {
    EXPECT_EQ(state, ResurfaceRule::state(FindingUserRecord::empty(), id == "a" ? kA.period.end : kB.period.end));
    EXPECT_EQ(state.status, FindingStatus::open) << id;
  }
}

// A finding resolved for an earlier period end comes back as open, marked resurfaced.
TEST_F(FindingsModelTest, AResolvedFindingThatWentOnResurfaces) {
  const auto over = refresh();
  store_->answerFindings(reportOf({kA}));
  // Resolved an hour before the finding's period now ends.
  userState_->answerRecords(
      UserStateService::Records{{"a", recordWith(FindingStatus::resolved, kLastSample - 3600, kLastSample - 3600)}});
  // The status was set for an end one hour earlier than the finding's current end, kLastSample.
  ASSERT_TRUE(*over);
  EXPECT_EQ(model_->states().at("a").status, FindingStatus::open);
  EXPECT_TRUE(model_->states().at("a").resurfaced);
  EXPECT_EQ(model_->status(kA), FindingStatus::open);
}

TEST_F(FindingsModelTest, AFailedRecordsReadKeepsTheStatesAndStillReloadsTheRecord) {
  // A failed states reload keeps the previous states, sets a user-state error carrying the store's
  // message, and still reloads the selected record.
  loaded(reportOf({kA, kB}));
  selected("b");
  const std::map<std::string, FindingState> states = model_->states();
  refresh();
  // With the same newest sample the refresh reads only the states, which this answer fails.
  userState_->answerRecords(busy<UserStateService::Records>());
  EXPECT_EQ(model_->states(), states);
  ASSERT_TRUE(model_->userStateError().has_value());
  EXPECT_TRUE(model_->userStateError()->starts_with("Statuses and notes cannot be read: "))
      << *model_->userStateError();
  EXPECT_NE(model_->userStateError()->find("locked"), std::string::npos);
  // The record reload is asked even though the states read failed.
  EXPECT_EQ(userState_->asked.back(), "detail b 50");
  userState_->answerDetail(recordWith(FindingStatus::ignored, kNow, kB.period.end));
  EXPECT_EQ(model_->selectedRecord(), recordWith(FindingStatus::ignored, kNow, kB.period.end));

  // The next good reload clears the error.
  refresh();
  // A good reload clears the error once the detail reload is answered too.
  userState_->answerRecords(UserStateService::Records{});
  userState_->answerDetail(recordWith(FindingStatus::ignored, kNow, kB.period.end));
  EXPECT_EQ(model_->userStateError(), std::nullopt);
}

TEST_F(FindingsModelTest, ANewerUserStateFileIsToldAsTheUserStateFile) {
  // A schema-version failure built from two version numbers. The test needs only its message,
  // which both expected texts take from the same function.
  const auto newer = [] { return std::make_exception_ptr(StoreError::unsupportedSchemaVersion(3, 2)); };
  const std::string why = StoreMessages::userStateMessage(newer());
  refresh();
  store_->answerFindings(reportOf({kA, kB}));
  userState_->answerRecords(ReadResult<UserStateService::Records>::failure(newer()));
  EXPECT_EQ(model_->userStateError(), "Statuses and notes cannot be read: " + why);
  // Setting a status writes and then reloads the states, and both are answered here with the same
  // failure.
  model_->setStatus(FindingStatus::resolved, "b", nullptr);
  userState_->answerWrite(ReadResult<std::monostate>::failure(newer()));
  // The failed write is still followed by a reload, which fails for the same reason.
  userState_->answerRecords(ReadResult<UserStateService::Records>::failure(newer()));
  EXPECT_EQ(model_->statusSaveError(), "The status could not be saved: " + why);
  // The file still cannot be read: that stays told beside the failed write.
  EXPECT_EQ(model_->userStateError(), "Statuses and notes cannot be read: " + why);
}

// A failed record read leaves the record absent and sets the user-state error; the detail is still
// produced once the chart is in.
TEST_F(FindingsModelTest, AFailedDetailReadKeepsTheRecordAsItWas) {
  loaded(reportOf({kA, kB}));
  model_->setSelectedID("b");
  userState_->answerDetail(busy<FindingUserRecord>());
  EXPECT_EQ(model_->selectedRecord(), std::nullopt);
  ASSERT_TRUE(model_->userStateError().has_value());
  EXPECT_TRUE(model_->userStateError()->starts_with("Statuses and notes cannot be read: "));
  // The detail shows the finding without history.
  store_->answerTimeline(timelineOf(kNow - 20000, {1.0}));
  EXPECT_TRUE(model_->detailContent(*now_, TimeZone::utc()).has_value());
}

// A finding opened by a link once the states are read, its own record (the
// history and the notes) still being read: the page shows the status the
// states hold, says the notes are read, and never "Not resolved or ignored
// yet."; then the note itself.
TEST_F(FindingsModelTest, ALinkedFindingShowsItsStatusAndSaysItsNotesAreReadUntilTheyAre) {
  // The link comes first; the run's states read supplies b's resolved status before its own record
  // is read.
  model_->openFinding("b");
  refresh();
  store_->answerFindings(reportOf({kA, kB}));
  FindingUserRecord resolved = recordWith(FindingStatus::resolved, kNow - 5000, kB.period.end, 1);
  // Answering the states selects b and starts its record read.
  userState_->answerRecords(UserStateService::Records{{"b", resolved}});
  ASSERT_EQ(model_->selectedID(), "b");
  ASSERT_EQ(userState_->asked.back(), "detail b 50");

  std::optional<FindingDetailContent> page = model_->detailContent(*now_, TimeZone::utc());
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->statusKnown);
  // The page takes its group, chips, status line and actions from the status held in the states.
  EXPECT_EQ(page->group, FindingGroup::fixed);
  EXPECT_EQ(page->chips.front().text, "Resolved");
  EXPECT_EQ(page->statusLine, "Resolved by dana " + Format::ago(kNow - 5000, kNow) + ".");
  // Until the record is read, the notes are said to be read, with none shown and no caption.
  EXPECT_EQ(page->notesLine, "Reading the notes\u2026");
  EXPECT_TRUE(page->notes.empty());
  EXPECT_EQ(page->notesCaption, std::nullopt);
  EXPECT_EQ(page->actions, FindingStatePresentation::actions(FindingStatus::resolved));

  // The record brings a note and its history; the page then drops the reading line.
  resolved.notes = {FindingNote{7, kNow - 4000, "dana", "cli", "Rebuilt the index"}};
  userState_->answerDetail(resolved);
  page = model_->detailContent(*now_, TimeZone::utc());
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->chips.front().text, "Resolved");
  EXPECT_EQ(page->notesLine, std::nullopt);
  ASSERT_EQ(page->notes.size(), 1u);
  EXPECT_EQ(page->notes[0].text, "Rebuilt the index");
  EXPECT_EQ(page->history.size(), 1u);
}

// A finding picked before any state of it is read shows no status at all:
// the status line says it is read, or that it cannot be, the chips name none
// and its actions are not to be used; once the states tell its status, only
// the notes wait for their read.
TEST_F(FindingsModelTest, AFindingWhoseStatusIsNotReadShowsNoStatus) {
  // The report is applied, but its states read is left pending so that b's status is unknown at
  // first.
  refresh();
  store_->answerFindings(reportOf({kA, kB}));
  model_->setSelectedID("b");
  const auto statusChips = [](const FindingDetailContent& page) {
    return std::count_if(page.chips.begin(), page.chips.end(), [](const ChipContent& chip) {
      // These four texts are the status chips; a page with a known status shows exactly one of
      // them.
      return chip.text == "Ended" || chip.text == "Open" || chip.text == "Resolved" || chip.text == "Ignored";
    });
  };
  // One stage of the selection's reads, with what the page and the model show after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool statusKnown;
    std::string statusLine;
    std::optional<std::string> notesLine;
    bool unreadable;
  };
  const std::string resolvedLine = "Resolved by dana " + Format::ago(kNow - 5000, kNow) + ".";
  // The stages run in order: reading, the record failed, the states arrived with b resolved (the
  // notes are still unreadable because the record failed), and a record reread that succeeds.
  const std::vector<Step> steps{
      {"while read", [] {}, false, "Reading the status and notes\u2026", std::nullopt, false},
      {"its read failed", [this] { userState_->answerDetail(busy<FindingUserRecord>(), "detail b"); }, false,
       "The status and notes cannot be read.", std::nullopt, true},
      {"the states read, the notes not",
       [this] {
         // This answers the run's pending states read. That read also starts the second record
         // read that the next stage answers.
         userState_->answerRecords(UserStateService::Records{
             {"b", recordWith(FindingStatus::resolved, kNow - 5000, kB.period.end, 2)}});
       },
       true, resolvedLine, "The notes cannot be read.", true},
      {"its record read",
       [this] { userState_->answerDetail(recordWith(FindingStatus::resolved, kNow - 5000, kB.period.end, 2)); }, true,
       resolvedLine, std::nullopt, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const std::optional<FindingDetailContent> page = model_->detailContent(*now_, TimeZone::utc());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->statusKnown, step.statusKnown);
    EXPECT_EQ(page->statusLine, step.statusLine);
    EXPECT_EQ(page->notesLine, step.notesLine);
    EXPECT_EQ(statusChips(*page), step.statusKnown ? 1 : 0);
    // The model reports the record as unreadable while its latest read failed.
    EXPECT_EQ(model_->isSelectedRecordUnreadable(), step.unreadable);
  }
  // Another selection starts its own read afresh.
  model_->setSelectedID("a");
  // The new selection starts with no failure of its own.
  EXPECT_FALSE(model_->isSelectedRecordUnreadable());
  EXPECT_EQ(model_->detailContent(*now_, TimeZone::utc())->notesLine, std::nullopt);
}

// When two reloads overlap, only the newer one's states are applied.
TEST_F(FindingsModelTest, AnOvertakenStatesReloadIsDropped) {
  loaded(reportOf({kA, kB}));
  refresh();
  refresh();
  // The older reload is answered first and dropped; a stays open.
  userState_->answerRecords(UserStateService::Records{{"a", recordWith(FindingStatus::ignored, kNow, kA.period.end)}});
  EXPECT_EQ(model_->status(kA), FindingStatus::open);
  // The newer reload is applied: b is ignored and a is still open.
  userState_->answerRecords(UserStateService::Records{{"b", recordWith(FindingStatus::ignored, kNow, kB.period.end)}});
  EXPECT_EQ(model_->status(kA), FindingStatus::open);
  EXPECT_EQ(model_->status(kB), FindingStatus::ignored);
}

// A status write is followed by a states reload and a record reload; saving ends and `done` is
// called only after both.
TEST_F(FindingsModelTest, SettingAStatusWritesItAndReloadsBeforeItEnds) {
  LogCapture log;
  loaded(reportOf({kA, kB}));
  selected("b");
  QSignalSpy saving(model_.get(), &FindingsModel::isSavingStatusChanged);
  bool over = false;
  model_->setStatus(FindingStatus::resolved, "b", [&over] { over = true; });
  EXPECT_TRUE(model_->isSavingStatus());
  // The write carries the clock in whole seconds, the rule's name and b's period range.
  EXPECT_EQ(userState_->asked.back(), "write b resolved " + std::to_string(kNow) + " fast-drain " +
                                          std::to_string(kB.period.start) + "-" + std::to_string(kB.period.end));
  // The log line comes when the write succeeds, while saving is still under way.
  userState_->answerWrite(std::monostate{});
  EXPECT_EQ(log.messages(), std::vector<std::string>{"finding b set to resolved"});
  EXPECT_TRUE(model_->isSavingStatus());
  const FindingUserRecord stored = recordWith(FindingStatus::resolved, kNow, kB.period.end);
  // The reload shows the stored status before the record is reloaded.
  userState_->answerRecords(UserStateService::Records{{"b", stored}});
  EXPECT_EQ(model_->status(kB), FindingStatus::resolved);
  // The selected record follows before the write ends.
  EXPECT_TRUE(model_->isSavingStatus());
  // The record reload is the last step of the save.
  userState_->answerDetail(stored);
  EXPECT_EQ(model_->selectedRecord(), stored);
  EXPECT_FALSE(model_->isSavingStatus());
  EXPECT_TRUE(over);
  // Two saving signals: on at the write, off at the end.
  EXPECT_EQ(saving.count(), 2);
  EXPECT_EQ(model_->userStateError(), std::nullopt);
}

// A failed write sets its own error at once, but saving ends only when the reload that follows it
// completes.
TEST_F(FindingsModelTest, AFailedWriteShowsItsErrorAfterTheReload) {
  loaded(reportOf({kA, kB}));
  model_->setStatus(FindingStatus::ignored, "a");
  // The write fails with the locked-database error.
  userState_->answerWrite(busy<std::monostate>());
  ASSERT_TRUE(model_->statusSaveError().has_value());
  const std::string failure = *model_->statusSaveError();
  EXPECT_TRUE(failure.starts_with("The status could not be saved: ")) << failure;
  EXPECT_NE(failure.find("locked"), std::string::npos);
  EXPECT_TRUE(model_->isSavingStatus());
  // The reload shows what is stored, and the failure stays in view.
  userState_->answerRecords(UserStateService::Records{});
  // The reload shows what is stored (a still open), and the write's error stays shown beside it.
  EXPECT_FALSE(model_->isSavingStatus());
  EXPECT_EQ(model_->status(kA), FindingStatus::open);
  EXPECT_EQ(model_->statusSaveError(), failure);
  EXPECT_EQ(model_->userStateError(), std::nullopt) << "the statuses were read";
  // A later good write clears it.
  model_->setStatus(FindingStatus::ignored, "a");
  // A successful write clears the earlier write error as soon as it answers.
  userState_->answerWrite(std::monostate{});
  EXPECT_EQ(model_->statusSaveError(), std::nullopt);
}

// Setting a status for an id not in the report, or before any report, writes nothing and does not
// start saving.
TEST_F(FindingsModelTest, AStatusForAFindingOutsideTheReportWritesNothing) {
  QSignalSpy saving(model_.get(), &FindingsModel::isSavingStatusChanged);
  bool over = false;
  // With no report yet, `done` is called at once.
  model_->setStatus(FindingStatus::resolved, "a", [&over] { over = true; });
  EXPECT_TRUE(over);
  loaded(reportOf({kA}));
  // z is not in the loaded report.
  model_->setStatus(FindingStatus::resolved, "z");
  EXPECT_FALSE(model_->isSavingStatus());
  EXPECT_EQ(saving.count(), 0);
  // No write reached the user-state fake.
  EXPECT_TRUE(userState_->writes.empty());
}

// Built with no user-state service. States are empty, every status is open, a selection reads only
// its chart, and a status change does nothing.
TEST(FindingsModelWithoutUserStateTest, EveryFindingIsOpenAndNothingIsWritten) {
  auto store = std::make_shared<FakeStore>();
  // A fixed clock at kNow, since this test has no fixture.
  FindingsModel model(store, AppEnvironment::fixed(dateFromUnixSeconds(kNow), TimeZone::utc()), AgentDatabases{}, nullptr);
  bool over = false;
  model.refresh(statusWithNewest(kLastSample), [&over] { over = true; });
  store->answerFindings(reportOf({kA, kB}));
  // The run ends as soon as the report is in; there are no states to read.
  EXPECT_TRUE(over);
  EXPECT_FALSE(model.isLoading());
  EXPECT_TRUE(model.states().empty());
  EXPECT_EQ(model.status(kA), FindingStatus::open);
  // Only the chart is read for the selection; there is no record to read.
  model.setSelectedID("a");
  store->answerTimeline(timelineOf(kNow - 7200, {4.0}));
  EXPECT_EQ(model.selectedRecord(), std::nullopt);
  model.setStatus(FindingStatus::resolved, "a");
  EXPECT_FALSE(model.isSavingStatus());
  // Both a (ongoing) and b (ended 10000 seconds ago) are recent rows.
  EXPECT_EQ(model.recentRows().size(), 2u);
  EXPECT_TRUE(store->idle());
}

TEST_F(FindingsModelTest, RecentRowsAndThePromptSkipResolvedAndIgnoredFindings) {
  // No report: no rows, and the prompt's general third step.
  EXPECT_TRUE(model_->recentRows().empty());
  // With no report, the prompt's third step is the general one.
  EXPECT_NE(
      model_->agentPrompt(std::nullopt, std::nullopt).find("3. Investigate the most severe findings, if there are any"),
      std::string::npos);

  const auto over = refresh();
  store_->answerFindings(reportOf({kA, kB, kC, kD, kE}));
  userState_->answerRecords(UserStateService::Records{});
  ASSERT_TRUE(*over);
  // All five findings are recent and open, and the prompt names only a, b and c.
  EXPECT_EQ(model_->agentPrompt(std::nullopt, "/q/quillmere"),
            AgentPrompt::text(std::nullopt, {"a", "b", "c"}, {}, "/q/quillmere"));
  EXPECT_EQ(model_->agentPrompt("e", std::nullopt),
            AgentPrompt::text("e", {"a", "b", "c"}, {}, std::nullopt));

  // All but c resolved or ignored.
  refresh();
  // Every finding but c is resolved or ignored, so only c remains.
  userState_->answerRecords(UserStateService::Records{{"a", recordWith(FindingStatus::ignored, kNow, kA.period.end)},
                                                      {"b", recordWith(FindingStatus::resolved, kNow, kB.period.end)},
                                                      {"d", recordWith(FindingStatus::ignored, kNow, kD.period.end)},
                                                      {"e", recordWith(FindingStatus::resolved, kNow, kE.period.end)}});
  EXPECT_EQ(model_->recentRows(), std::vector<Finding>{kC});
  EXPECT_EQ(model_->agentPrompt(std::nullopt, std::nullopt),
            AgentPrompt::text(std::nullopt, {"c"}, {}, std::nullopt));
  // With c ignored as well, there are no rows and the prompt names no finding.
  refresh();
  userState_->answerRecords(UserStateService::Records{{"c", recordWith(FindingStatus::ignored, kNow, kC.period.end)},
                                                      {"a", recordWith(FindingStatus::ignored, kNow, kA.period.end)},
                                                      {"b", recordWith(FindingStatus::resolved, kNow, kB.period.end)},
                                                      {"d", recordWith(FindingStatus::ignored, kNow, kD.period.end)},
                                                      {"e", recordWith(FindingStatus::resolved, kNow, kE.period.end)}});
  EXPECT_TRUE(model_->recentRows().empty());
  EXPECT_EQ(model_->agentPrompt(std::nullopt, std::nullopt),
            AgentPrompt::text(std::nullopt, {}, {}, std::nullopt));
}

// A finding counts as recent when it is ongoing or ended less than a day (86400 seconds) before
// now.
TEST_F(FindingsModelTest, RecentRowsAreOngoingOrEndedWithinTheLastDay) {
  // Ended exactly a day ago, so it is left out.
  const Finding dayOld = findingOf("day", kNow - 90000, kNow - 86400);
  // Ended one second inside the day, so it is included.
  const Finding justRecent = findingOf("recent", kNow - 90000, kNow - 86399);
  const Finding older = findingOf("old", kNow - 99000, kNow - 90000);
  loaded(reportOf({dayOld, justRecent, older, kA}));
  // a comes before justRecent even though the report lists it last.
  EXPECT_EQ(model_->recentRows(), (std::vector<Finding>{kA, justRecent}));
}

// Without a status the message says the database is being read. With a status, the message depends
// on the loaded report.
TEST_F(FindingsModelTest, MessagesPutTheDatabaseFirst) {
  EXPECT_EQ(model_->message(std::nullopt, true)->title, "Reading the database\u2026");
  // A status and no report yet gives no message.
  EXPECT_EQ(model_->message(statusWithNewest(kLastSample), true), std::nullopt);

  // A report without samples: the empty-period notice without advice.
  loaded(reportOf({}, 0));
  // A report with no samples gives the empty-period notice with its last argument false, and the
  // notice offers no longer period.
  const std::optional<StateMessage> empty = model_->message(statusWithNewest(kLastSample), true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, StateMessages::emptyPeriod("in the last 7 days", statusWithNewest(kLastSample), *now_, false));
  EXPECT_EQ(empty->message.find("Try a longer period."), std::string::npos);

  // Samples and no findings.
  loaded(reportOf({}, 100, 5400), statusWithNewest(kLastSample + 60));
  // Samples but no findings gives "No findings" with the recorded time as a duration.
  EXPECT_EQ(model_->message(statusWithNewest(kLastSample + 60), true),
            (StateMessage{"No findings",
                          "The rules found nothing to report in the last 7 days, over " + Format::duration(5400) +
                              " of recorded awake time.",
                          "checkmark.seal", std::nullopt}));
  // A missing status still comes first, whatever is loaded.
  EXPECT_EQ(model_->message(std::nullopt, true)->title, "Reading the database\u2026");

  loaded(reportOf({kA}), statusWithNewest(kLastSample + 120));
  // Findings to list: no message.
  EXPECT_EQ(model_->message(statusWithNewest(kLastSample + 120), true), std::nullopt);
}

TEST_F(FindingsModelTest, ListContentJoinsTheReportWithTheStates) {
  // Before the first report the chips count nothing.
  EXPECT_EQ(model_->listContent(FindingsFilter::all(), *now_, TimeZone::utc()),
            FindingsScreenPresentation::readingListContent(FindingsFilter::all()));
  // After a report, the list is the presentation's list for the report's findings and the model's
  // states.
  const auto over = refresh();
  store_->answerFindings(reportOf({kA, kB}));
  userState_->answerRecords(UserStateService::Records{{"b", recordWith(FindingStatus::ignored, kNow, kB.period.end)}});
  ASSERT_TRUE(*over);
  const FindingsFilter ignored = FindingsFilter::only(FindingGroup::ignored);
  EXPECT_EQ(model_->listContent(ignored, *now_, TimeZone::utc()),
            FindingsScreenPresentation::listContent({kA, kB}, model_->states(), ignored, *now_, TimeZone::utc()));
  // With b ignored, the ignored filter lists only b.
  EXPECT_EQ(model_->listContent(ignored, *now_, TimeZone::utc()).itemIDs(), std::vector<std::string>{"b"});
}

// The prompt names both databases it was given; the query command lines
// the collector database alone, which is all a query reads.
TEST_F(FindingsModelTest, APromptNamesTheDatabasesItWasGiven) {
  // Two paths: the first is used by query commands, and the prompt names both.
  const AgentDatabases databases{"/tmp/other.sqlite", "/tmp/notes/user.sqlite"};
  FindingsModel model(store_, environment_, databases, userState_);
  EXPECT_EQ(model.promptDatabases(), databases);
  EXPECT_EQ(model.agentPrompt("a", std::nullopt), AgentPrompt::text("a", {}, databases, std::nullopt));
  Finding queried = kA;
  queried.queries = {FindingQuery{"Samples", "SELECT 1"}};
  // A finding with one query gives one detail query.
  const std::vector<FindingDetail::Query> queries = model.detail(queried).queries;
  ASSERT_EQ(queries.size(), 1u);
  // The command names only the first database path.
  EXPECT_EQ(queries.front().command, "quillmere query --db '/tmp/other.sqlite' 'SELECT 1'");
}

// A findings answer that arrives after the model is gone starts no states read.
TEST_F(FindingsModelTest, ALoadThatOutlivesTheModelAppliesNothing) {
  refresh();
  model_.reset();
  store_->answerFindings(reportOf({kA}));
  EXPECT_TRUE(userState_->idle());
}

// A model that goes away while its reads are held leaves nothing of them
// behind, whether the reads answer later or their replies are dropped
// unanswered (as the event loop drops them when the app ends): every
// coroutine that awaited them is freed, with the services it held and the
// callers' `done`, which is never called.
TEST_F(FindingsModelTest, AModelThatGoesAwayWhileItsReadsAreHeldLeavesNothingOfThemBehind) {
  const Finding app = appFindingOf("p", kNow - 20000, kNow - 10000);
  // Each case starts some reads and is checked twice: once with the reads answered after the model
  // is gone, and once with their replies dropped unanswered.
  struct Case {
    const char* what;
    // Starts the reads to hold; gives the `done` of the operation it began.
    std::function<std::shared_ptr<bool>()> start;
    std::vector<std::string> held;
  };
  // Held questions are listed in the order the loop below collects them: details, records, writes,
  // findings, processes, timelines.
  const std::vector<Case> cases{
      {"the rules run", [this] { return refresh(); }, {"findings"}},
      {"the states read",
       [this] {
         const auto over = refresh();
         store_->answerFindings(reportOf({kA, kB}));
         return over;
       },
       {"records a b"}},
      {"the selected finding's record, chart and processes",
       [this, app] {
         // The selection of the app finding holds three reads: the record, the processes and the
         // chart.
         loaded(reportOf({kA, app}));
         model_->setSelectedID("p");
         // A selection has no `done`, so the flag is a fresh one that nothing else holds.
         return std::make_shared<bool>(false);
       },
       {"detail p", "processes p", "timeline"}},
      {"a status write",
       [this] {
         loaded(reportOf({kA, kB}));
         auto over = std::make_shared<bool>(false);
         model_->setStatus(FindingStatus::resolved, "b", [over] { *over = true; });
         return over;
       },
       {"write b resolved"}},
  };
  for (const Case& c : cases) {
    for (const bool answered : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (answered ? ", answered" : ", dropped"));
      // A fresh model per pass, so earlier cases leave nothing behind.
      model_ = std::make_unique<FindingsModel>(store_, environment_, AgentDatabases{}, userState_);
      const std::shared_ptr<bool> over = c.start();
      std::vector<std::string> held;
      // Figures are stripped from each question so the comparison does not depend on periods,
      // limits or times.
      for (const auto& pending : userState_->details) held.push_back(withoutFigures(pending.question));
      for (const auto& pending : userState_->records) held.push_back(withoutFigures(pending.question));
      for (const auto& pending : userState_->writes) held.push_back(withoutFigures(pending.question));
      for (const auto& pending : store_->findings) held.push_back(withoutFigures(pending.question));
      for (const auto& pending : store_->processes) held.push_back(withoutFigures(pending.question));
      for (const auto& pending : store_->timelines) held.push_back(withoutFigures(pending.question));
      EXPECT_EQ(held, c.held);

      // The model is destroyed while its reads are still held.
      model_.reset();
      if (answered) {
        // Fails every held reply, and anything those failures lead to.
        failHeldReads();
      } else {
        // Clearing the vectors destroys the replies without calling them.
        store_->findings.clear();
        store_->processes.clear();
        store_->timelines.clear();
        userState_->records.clear();
        userState_->details.clear();
        userState_->writes.clear();
      }
      EXPECT_TRUE(store_->idle() && userState_->idle());
      // The operation's `done` is never called once the model is gone.
      EXPECT_FALSE(*over);
      // Only the test's copy of the flag is left, so no frame still holds the callback.
      EXPECT_EQ(over.use_count(), 1);
      // Only the fixture holds the services, so nothing that awaited them still holds a reference.
      EXPECT_EQ(store_.use_count(), 1);
      EXPECT_EQ(userState_.use_count(), 1);
    }
  }
}

// A link shows nothing but its own finding, and that finding in its state
// as stored when the link came: "Reading the finding…" until the report
// holds it and the statuses read after the link are in. The list's default
// selection of its first finding meanwhile shows and reads nothing. Each
// step tells what the detail area shows and the questions it asked.
TEST_F(FindingsModelTest, ALinkShowsOnlyItsOwnFindingInItsStateAsNowStored) {
  // An app finding under id a, which the list's default selection picks.
  const Finding app = appFindingOf("a", kNow - 20000, kNow - 10000);
  // A resolved record for b, returned by both the states read and the record read.
  const FindingUserRecord resolved = recordWith(FindingStatus::resolved, kNow - 5000, kB.period.end, 1);
  const std::string reading = "Reading the finding\u2026";
  const std::string resolvedLine = "Resolved by dana " + Format::ago(kNow - 5000, kNow) + ".";
  const std::string notesRead = "Reading the notes\u2026";
  // One stage, with the text the detail area shows after it and the questions it asked, stripped
  // of figures.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string shown;
    std::vector<std::string> asked;
  };
  // A sequence of stages, starting either from nothing or from a shown report.
  struct Scenario {
    const char* what;
    // What stands before the link: none, or the report with b shown open.
    bool reportFirst;
    std::vector<Step> steps;
  };
  // A link opened after a report reads the states again, so the page shows b as stored now.
  const Step theLink{"the link", [this] { model_->openFinding("b"); }, reading, {"records a b"}};
  // The default selection neither shows nor reads anything while a link is pending.
  const Step defaultSelection{"the list's default selection", [this] { model_->setSelectedID("a"); }, reading, {}};
  // The statuses as stored now show it; its record read after the link
  // gives its notes.
  const Step theStates{"the states",
                       [&] { userState_->answerRecords(UserStateService::Records{{"b", resolved}}); },
                       "b | " + resolvedLine + " | " + notesRead,
                       {"detail b", "timeline"}};
  // The record read gives b's notes, and the notes line goes.
  const Step itsRecord{"its record", [&] { userState_->answerDetail(resolved); },
                       "b | " + resolvedLine + " | notes read", {}};
  // Before any report there are no ids to read states for, so the link asks nothing.
  Step earlyLink = theLink;
  earlyLink.asked = {};
  // The first scenario links before the report arrives; the second links after b was shown open,
  // when the stored status has since changed.
  const std::vector<Scenario> scenarios{
      {"before the first report",
       false,
       {earlyLink,
        {"the rules run", [this] { refresh(); }, reading, {"findings"}},
        {"the report", [&] { store_->answerFindings(reportOf({app, kB})); }, reading, {"records a b"}},
        defaultSelection, theStates, itsRecord}},
      {"after the first report, b shown open and resolved by the tool since",
       true,
       {theLink, defaultSelection, theStates, itsRecord}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    // Fails whatever the previous scenario left pending before the model is replaced.
    failHeldReads();
    model_ = std::make_unique<FindingsModel>(store_, environment_, AgentDatabases{}, userState_);
    if (scenario.reportFirst) {
      // b starts selected and shown as open.
      loaded(reportOf({app, kB}));
      selected("b");
      ASSERT_EQ(model_->detailContent(*now_, TimeZone::utc())->statusLine, "Not resolved or ignored yet.");
    }
    // Marks where the current stage's questions begin in each fake's log.
    size_t storeAsked = store_->asked.size();
    size_t stateAsked = userState_->asked.size();
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(step.what);
      step.act();
      std::vector<std::string> asked;
      for (; stateAsked < userState_->asked.size(); ++stateAsked) {
        asked.push_back(withoutFigures(userState_->asked[stateAsked]));
      }
      for (; storeAsked < store_->asked.size(); ++storeAsked) {
        asked.push_back(withoutFigures(store_->asked[storeAsked]));
      }
      EXPECT_EQ(asked, step.asked);
      const std::optional<FindingDetailContent> page = model_->detailContent(*now_, TimeZone::utc());
      // With no page, this shows the link's reading text, or the plain prompt when there is no
      // link.
      const std::string shown =
          page ? page->id + " | " + page->statusLine + " | " + page->notesLine.value_or("notes read")
               : SectionHostRules::linkedFindingReading(model_->requestedID(), false).value_or("Select a finding");
      EXPECT_EQ(shown, step.shown);
    }
    // The link ends with b selected, and the pending request is cleared.
    EXPECT_EQ(model_->selectedID(), "b");
    EXPECT_EQ(model_->requestedID(), std::nullopt);
  }
}

}  // namespace findings_model_test
