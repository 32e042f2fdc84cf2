/*
 * Builds an AppModel on a virtual clock, with fakes for its store, its sampler and six section
 * models. All the fakes write their calls into one shared journal, so a test can check the order
 * of calls across them. Every recorded call goes through an Answers, which ends it at once or,
 * while holding, keeps it until the test releases it. make() wires the fakes in through an
 * AppModelFactory, optionally reshaped by changeFactory, and the fixture then reaches each fake
 * through a raw pointer. take() reads and clears the journal, and the destructor releases every
 * held call before the model is destroyed.
 */
#pragma once

// The app model on the virtual clock, with recording fakes of its store and
// its section models that write every call into one journal, in order, and
// the debug log captured.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "ui/foundations/services/StateMessages.h"
#include "tests/ui/LogCapture.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/services/InlineRunner.h"
#include "ui/foundations/services/UserDefaults.h"
#include "ui/foundations/live/VirtualLiveClock.h"

namespace app_model_testing {

using Journal = std::vector<std::string>;

// "none", "no summary", or "sample <lastSampleAt>" of the status a call got.
inline std::string describe(const std::optional<DatabaseStatus>& status) {
  // A status that was never read.
  if (!status) {
    return "none";
  }
  // A status without a summary.
  if (!status->summary) {
    return "no summary";
  }
  // A summary without a last sample time prints -1; otherwise, for example, statusWith(kStart -
  // 30) gives "sample 1699999970".
  return "sample " + std::to_string(status->summary->lastSampleAt.value_or(-1));
}

// Builds a status with a summary at the fixture's database path; the remaining two trailing fields
// are left empty.
inline DatabaseStatus statusWith(int64_t lastSampleAt, int64_t samples = 100, bool collectorRunning = true) {
  StoreSummary summary;
  summary.path = "/data/quillmere.sqlite";
  summary.sampleCount = samples;
  summary.lastSampleAt = lastSampleAt;
  return DatabaseStatus{"/data/quillmere.sqlite", true, collectorRunning, summary, std::nullopt, std::nullopt};
}

// The end of each recorded call: at once, or (while `holding`) kept until
// the test releases it.
class Answers {
 public:
  Answers(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

  // Public so a test can flip it between calls; it only affects calls recorded after the change.
  bool holding = false;

  // Journals the entry first, so the entry's place in the journal is its request order, even when
  // the answer comes later or never.
  void record(std::string entry, std::function<void()> done) {
    journal_->push_back(std::move(entry));
    if (holding) {
      held_.push_back(std::move(done));
    } else if (done) {
      done();
    }
  }
  size_t heldCount() const { return held_.size(); }
  // Ends the oldest held call; false when none is held.
  bool releaseNext() { return release(false); }
  // Turns holding off first, so that calls recorded by a released continuation are answered at
  // once instead of being queued again, which lets the loop end.
  void releaseAll() {
    holding = false;
    while (releaseNext()) {
    }
  }
  // Ends the newest held call, as a quicker answer does; false when none is
  // held.
  bool releaseNewest() { return release(true); }

 private:
  bool release(bool newest) {
    if (held_.empty()) {
      return false;
    }
    // Moves the callback out and pops it before calling it, so a callback that records and holds a
    // new call cannot have that new entry popped in its place.
    std::function<void()> done = std::move(newest ? held_.back() : held_.front());
    if (newest) {
      held_.pop_back();
    } else {
      held_.pop_front();
    }
    if (done) {
      done();
    }
    return true;
  }

  // Shared with every other fake, which gives the test one order across all sections.
  std::shared_ptr<Journal> journal_;
  // Double-ended, so releaseNext can take from the front and releaseNewest from the back.
  std::deque<std::function<void()>> held_;
};

// The collector database: answers the status, the forecast's battery draw
// (no draw known) and the baseline.
class FakeStore final : public StoreReads {
 public:
  explicit FakeStore(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}

  Answers answers;
  // Read when the answer runs, not when the call is recorded, so a held status read returns
  // whatever the test set before releasing it.
  DatabaseStatus nextStatus;
  std::vector<UsageReport> baselineReports;
  std::vector<Window> lastWindows;
  std::string lastLabel;

  void readStatus(std::function<void(DatabaseStatus)> reply) override {
    answers.record("status", [this, reply = std::move(reply)] { reply(nextStatus); });
  }
  // The database's stamp, answered at once and kept apart from the journal;
  // none (the default) tells nothing, so every beat reads the status.
  std::optional<DatabaseStamp> nextStamp;
  int stampReads = 0;
  // Counts every read and replies synchronously, without a journal entry.
  void readStamp(std::function<void(std::optional<DatabaseStamp>)> reply) override {
    ++stampReads;
    reply(nextStamp);
  }
  // Windows and label are stored at request time; the reports are built only when the answer runs,
  // from baselineReports as they stand then.
  void readBaseline(std::vector<Window> windows, std::string label, ReportsMaker make,
                    std::function<void()> reply) override {
    lastWindows = windows;
    lastLabel = label;
    // The journal entry is "baseline <label>", and the label is copied into the continuation for
    // the maker.
    answers.record("baseline " + label, [this, make = std::move(make), label, reply = std::move(reply)] {
      make(baselineReports, label);
      reply();
    });
  }
  // Journals "forecast <at>" and, when answered, replies that no draw history is known.
  void readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) override {
    answers.record("forecast " + std::to_string(at), [reply = std::move(reply)] {
      reply(BatteryDrawHistory::empty);
    });
  }
  // These reads are not meant to come from the app model: each adds a non-fatal test failure and
  // never replies.
  void readBatteryStatus(int64_t, Reply<BatteryStatus>) override { unexpected("battery status"); }
  void readReport(int64_t, int64_t, int64_t, Reply<UsageReport>) override { unexpected("report"); }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected("battery usage"); }
  void readTimeline(int64_t, int64_t, int64_t, TimeZone, Reply<Timeline>) override { unexpected("timeline"); }
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport>) override { unexpected("findings"); }
  // What the history recorded of the machine's power sources; answered at
  // once and kept apart from the journal.
  RecordedPower recorded;
  int recordedPowerReads = 0;
  // Reads that fail before one answers.
  int recordedPowerFailures = 0;
  // Every read is counted, including failed ones; with recordedPowerFailures at 2, the first two
  // reads get a locked-database store error and the third gets recorded.
  void readRecordedPower(Reply<RecordedPower> reply) override {
    ++recordedPowerReads;
    if (recordedPowerFailures > 0) {
      --recordedPowerFailures;
      // The error is wrapped as an exception pointer inside a failed read result.
      reply(ReadResult<RecordedPower>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked"))));
      return;
    }
    reply(recorded);
  }
  // Kept apart from the journal: nothing waits for a warm-up.
  std::vector<std::vector<Window>> warmUps;
  // Each call appends its periods, so a test can count warm-ups and check their windows.
  void warmUsage(std::vector<Window> periods) override { warmUps.push_back(std::move(periods)); }
  int keptDataDrops = 0;
  void dropKeptData() override { ++keptDataDrops; }

 private:
  static void unexpected(const char* what) { ADD_FAILURE() << "the app model read " << what << " itself"; }
};

// Report section fake: its refresh is journaled with the status it got, and its choices are plain
// fields.
class FakeReport final : public ReportContract {
 public:
  explicit FakeReport(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) override {
    answers.record("report refresh " + describe(status), std::move(done));
  }
  // The section's choices as set; no report is ever loaded.
  ConsumerPeriod chosenPeriod = ConsumerPeriod::last24Hours;
  ConsumerMetric chosenMetric = ConsumerMetric::energy;
  BatteryStatus battery;
  ConsumerPeriod period() const override { return chosenPeriod; }
  void setPeriod(ConsumerPeriod period) override { chosenPeriod = period; }
  ConsumerMetric metric() const override { return chosenMetric; }
  void setMetric(ConsumerMetric metric) override { chosenMetric = metric; }
  // Offers only the current choice, so the lists always have exactly one entry.
  std::vector<ConsumerMetric> metrics() const override { return {chosenMetric}; }
  std::vector<ConsumerPeriod> periods() const override { return {chosenPeriod}; }
  const BatteryStatus& batteryStatus() const override { return battery; }
  // Delegates to the real database messages, so notices match what the app would show for the same
  // status.
  std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override {
    return StateMessages::database(status, settingsStarts);
  }
  // Never has consumers content, whatever the scope.
  std::optional<ConsumersContent> consumersContent(ConsumerScope) const override { return std::nullopt; }
  void observe(QObject*, std::function<void()>) override {}
};

// Popover history fake: a load is journaled with its status, and only the battery tab can have
// data.
class FakePopoverHistory final : public PopoverHistoryContract {
 public:
  explicit FakePopoverHistory(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  std::optional<PopoverHistoryData> battery;
  PopoverTab selected = PopoverTab::now;
  // Holds the single callback the model registered; a later observe replaces it.
  std::function<void()> changed;
  PopoverTab tab() const override { return selected; }
  void setTab(PopoverTab tab) override { selected = tab; }
  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) override {
    answers.record("popover history load " + describe(status), std::move(done));
  }
  // Returns the battery field for the battery tab and an always-empty static for every other tab,
  // so the returned reference stays valid.
  const std::optional<PopoverHistoryData>& data(PopoverTab tab) const override {
    static const std::optional<PopoverHistoryData> none;
    return tab == PopoverTab::battery ? battery : none;
  }
  void observe(QObject*, std::function<void()> change) override { changed = std::move(change); }
};

// Day timeline fake: loads and navigation are journaled, and the data, error, selection and moment
// are plain fields.
class FakeDayTimeline final : public DayTimelineContract {
 public:
  explicit FakeDayTimeline(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  // Non-owning; records which defaults the model attached, for a test to compare by address.
  UserDefaults* attached = nullptr;
  TimelineWindow shownWindow;
  std::optional<TimelineScope> scope;
  std::optional<DayTimelineData> loaded;
  std::optional<std::string> failure;
  std::optional<Date> selected;
  std::optional<TimelineMomentData> readMoment;
  // What the app model asked to be told of.
  std::function<void()> changed;

  void attachDefaults(UserDefaults& defaults) override { attached = &defaults; }
  // Journals "timeline load <status>" and answers through the usual Answers rules.
  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) override {
    answers.record("timeline load " + describe(status), std::move(done));
  }
  void loadMoment(std::function<void()> done) override { answers.record("timeline load moment", std::move(done)); }
  const TimelineWindow& window() const override { return shownWindow; }
  const std::optional<TimelineScope>& chosenScope() const override { return scope; }
  void setChosenScope(std::optional<TimelineScope> chosen) override { scope = chosen; }
  const std::optional<DayTimelineData>& data() const override { return loaded; }
  const std::optional<std::string>& error() const override { return failure; }
  // Never reports loading, so loading states can't come from this fake.
  bool isLoading() const override { return false; }
  std::optional<Date> selection() const override { return selected; }
  void setSelection(std::optional<Date> selection) override { selected = selection; }
  const std::optional<TimelineMomentData>& moment() const override { return readMoment; }
  // Navigation calls are journaled with no continuation to answer.
  void step(int64_t steps) override { answers.record("timeline step " + std::to_string(steps), nullptr); }
  void showLatest() override { answers.record("timeline show latest", nullptr); }
  void changeSpan(TimelineSpan span) override {
    answers.record("timeline span " + std::string(toString(span)), nullptr);
  }
  void forgetAutomaticScope() override { answers.record("timeline forget automatic scope", nullptr); }
  // Always empty, so any timeline notice a test sees must come from elsewhere.
  std::optional<StateMessage> notice(const std::optional<DatabaseStatus>&, bool) const override { return std::nullopt; }
  void observe(QObject*, std::function<void()> change) override { changed = std::move(change); }
};

// Week fake: loads are journaled with their status, and its notice is whatever shownNotice holds.
class FakeWeek final : public WeekContract {
 public:
  explicit FakeWeek(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  std::optional<WeekData> loaded;
  std::optional<std::string> failure;
  // What notice() answers, whatever the status.
  std::optional<StateMessage> shownNotice;
  std::function<void()> changed;

  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done) override {
    answers.record("week load " + describe(status), std::move(done));
  }
  const std::optional<WeekData>& data() const override { return loaded; }
  const std::optional<std::string>& error() const override { return failure; }
  std::optional<StateMessage> notice(const std::optional<DatabaseStatus>&, bool) const override { return shownNotice; }
  void observe(QObject*, std::function<void()> change) override { changed = std::move(change); }
};

// Now history fake with separate popover and window ranges; selection calls keep the point and
// range selections exclusive.
class FakeNowHistory final : public NowHistoryContract {
 public:
  explicit FakeNowHistory(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  NowRange popover = NowRange::oneHour;
  NowRange window = NowRange::sixHours;
  std::optional<Date> selected;
  // True only while stretch holds a picked range; select() and selectRange() keep the two in step.
  bool rangeSelected = false;
  // The stretch a range selection picked; kept in step with rangeSelected.
  std::optional<ClosedDateRange> stretch;

  NowChartMetric metric = NowChartMetric::power;
  std::optional<NowMoment> shownMoment;
  // Stored points per range; ranges without an entry read as empty.
  std::map<NowRange, std::vector<TimelinePoint>> points;
  // What the app model asked to be told of.
  std::function<void()> popoverChanged;
  std::function<void()> windowChanged;

  NowRange popoverRange() const override { return popover; }
  void setPopoverRange(NowRange range) override { popover = range; }
  NowRange windowRange() const override { return window; }
  void setWindowRange(NowRange range) override { window = range; }
  std::optional<Date> selection() const override { return selected; }
  bool hasRangeSelection() const override { return rangeSelected; }
  const std::optional<ClosedDateRange>& rangeSelection() const override { return stretch; }
  NowChartMetric windowMetric() const override { return metric; }
  // Stores the metric and journals it, so a test can check both the value and when it was set.
  void setWindowMetric(NowChartMetric chosen) override {
    metric = chosen;
    answers.record("now metric " + std::string(toString(chosen)), nullptr);
  }
  const std::optional<NowMoment>& moment() const override { return shownMoment; }
  std::vector<TimelinePoint> storedPoints(NowRange range) const override {
    const auto found = points.find(range);
    return found == points.end() ? std::vector<TimelinePoint>{} : found->second;
  }
  // Keeps both callbacks, so a test can fire a popover change and a window change separately.
  void observe(QObject*, std::function<void()> popoverChange, std::function<void()> windowChange) override {
    popoverChanged = std::move(popoverChange);
    windowChanged = std::move(windowChange);
  }
  // Picking a range clears any point selection; an empty pick clears both and journals "none".
  void selectRange(std::optional<ClosedDateRange> picked) override {
    selected = std::nullopt;
    rangeSelected = picked.has_value();
    stretch = picked;
    answers.record(std::string("now select range ") + (picked ? "stretch" : "none"), nullptr);
  }
  void load(const std::optional<DatabaseStatus>& status, NowRange range, std::function<void()> done) override {
    answers.record("now history load " + std::string(toString(range)) + " " + describe(status), std::move(done));
  }
  // Choosing a point clears any range selection; the journal gives the date in whole seconds (or
  // "none") and the count of live points passed.
  void select(std::optional<Date> date, std::vector<LiveHistoryPoint> livePoints) override {
    selected = date;
    rangeSelected = false;
    stretch = std::nullopt;
    answers.record(std::string("now select ") + (date ? std::to_string(wholeUnixSeconds(*date)) : "none") + " with " +
                       std::to_string(livePoints.size()) + " live points",
                   nullptr);
  }
  // Only journaled; the fake's selection is left as it was.
  void clearSelectionIfOutsideRange() override { answers.record("now clear outside range", nullptr); }
};

// Findings fake: refreshes and status changes are journaled, and any number of observers can be
// registered.
class FakeFindings final : public FindingsContract {
 public:
  explicit FakeFindings(std::shared_ptr<Journal> journal) : answers(std::move(journal)) {}
  Answers answers;
  std::vector<Finding> recent;
  std::optional<FindingsReport> lastReport;
  // Stays as the test sets it; setStatus does not change it.
  std::map<std::string, FindingState> userStates;

  void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) override {
    answers.record("findings refresh " + describe(status), std::move(done));
  }
  // Every observer the app model registered, in order.
  std::vector<std::function<void()>> observers;
  std::vector<Finding> recentRows() const override { return recent; }
  const std::optional<FindingsReport>& report() const override { return lastReport; }
  const std::map<std::string, FindingState>& states() const override { return userStates; }
  // Appends rather than replaces, so every registration gets called by changed().
  void observe(QObject*, std::function<void()> change) override { observers.push_back(std::move(change)); }
  // Calls the observers in registration order, standing in for a change in the findings section.
  void changed() const {
    for (const auto& observer : observers) {
      observer();
    }
  }
  void openFinding(const std::string& id) override { answers.record("open finding " + id, nullptr); }
  // With no id and a tool "x" this gives "prompt about the recent findings with the tool at x".
  std::string agentPrompt(const std::optional<std::string>& id, const std::optional<std::string>& tool) const override {
    return "prompt about " + id.value_or("the recent findings") + (tool ? " with the tool at " + *tool : "");
  }
  // The section's state as set; statuses are recorded, not stored.
  std::optional<std::string> failure;
  std::optional<std::string> selected;
  // A shared always-empty value backing the getters below that the fake never fills.
  std::optional<std::string> noString;
  const std::optional<std::string>& error() const override { return failure; }
  const std::optional<std::string>& selectedID() const override { return selected; }
  void setSelectedID(std::optional<std::string> id) override { selected = std::move(id); }
  const std::optional<std::string>& userStateError() const override { return noString; }
  const std::optional<std::string>& statusSaveError() const override { return noString; }
  bool isSavingStatus() const override { return false; }
  const std::optional<std::string>& missingRequestedID() const override { return noString; }
  const std::optional<std::string>& requestedID() const override { return noString; }
  // Journals "set status <id> <status>" and answers through Answers, but leaves userStates as it
  // was.
  void setStatus(FindingStatus status, const std::string& id, std::function<void()> done) override {
    answers.record("set status " + id + " " + std::string(toString(status)), std::move(done));
  }
  // Uses the same real database messages as the report fake.
  std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override {
    return StateMessages::database(status, settingsStarts);
  }
  // Always returns an empty list and no detail, whatever the filter or time.
  FindingsListContent listContent(const FindingsFilter&, Date, const TimeZone&) const override { return {}; }
  std::optional<FindingDetailContent> detailContent(Date, const TimeZone&) const override { return std::nullopt; }
  void observeSection(QObject*, std::function<void()>) override {}
};

// Builds a finding with only an id, a rule and whether its period is ongoing; every other field
// keeps its default.
inline Finding findingOf(std::string id, FindingRule rule, bool ongoing) {
  Finding finding;
  finding.id = std::move(id);
  finding.rule = rule;
  finding.period.ongoing = ongoing;
  return finding;
}

// Serves empty readings (which make no live frame) and a settable battery gauge.
class FakeSampler final : public LiveSampling {
 public:
  // The battery gauge answer; empty until a test sets it.
  std::optional<PowerTelemetry> gauge;
  // Counts telemetry calls, so a test can see how often the model polled the gauge.
  int gaugeReads = 0;
  Reading read() override { return Reading{}; }
  std::optional<PowerTelemetry> telemetry() override {
    ++gaugeReads;
    return gauge;
  }
  std::optional<double> gpuUtilization() override { return std::nullopt; }
};

// 2023-11-14 22:13:20 UTC, the virtual clock's start.
inline constexpr int64_t kStart = 1'700'000'000;

// Base fixture: call make() once per test and use the fake pointers only after that.
class AppModelTest : public testing::Test {
 protected:
  // Held calls are released while the model still exists, so their continuations find it alive;
  // events queued by the teardown then get one pass of the loop.
  ~AppModelTest() override {
    if (model) {
      releaseEverything();
      model.reset();
    }
    QCoreApplication::processEvents();
  }

  // Every argument passes straight to the AppModel constructor; the defaults give a default
  // database at the fixture's usual path.
  AppModel& make(LaunchOptions options = {}, std::string databasePath = "/data/quillmere.sqlite",
                 bool isDefaultDatabase = true, std::map<std::string, std::string> environment = {}) {
    AppModelFactory factory;
    factory.runner = runner;
    factory.loginName = [this] { return loginName; };
    // Records each path asked for and always returns the same shared store, so every database the
    // model opens reads one fake.
    factory.store = [this](const std::string& path) -> std::shared_ptr<StoreReads> {
      storePaths.push_back(path);
      return store;
    };
    factory.report = maker<ReportContract>(report);
    factory.popoverHistory = maker<PopoverHistoryContract>(popoverHistory);
    factory.dayTimeline = maker<DayTimelineContract>(dayTimeline);
    factory.week = maker<WeekContract>(week);
    factory.nowHistory = maker<NowHistoryContract>(nowHistory);
    factory.findings = maker<FindingsContract>(findings);
    // Runs after the fakes are wired, so it can replace any one maker with a real section model.
    if (changeFactory) {
      changeFactory(factory);
    }
    // The environment reads time from the same virtual clock the model gets, so both move together
    // when the clock is advanced.
    model = std::make_unique<AppModel>(std::move(options), std::move(databasePath), isDefaultDatabase, sampler, clock,
                                       AppEnvironment([this] { return clock->now(); }, zone), std::chrono::seconds(2),
                                       environment, defaults, std::move(factory));
    return *model;
  }

  // Makes a recording fake, keeps its context and points `slot` at it.
  template <typename Contract, typename Fake>
  AppModelFactory::Maker<Contract> maker(Fake*& slot) {
    // slot is a fixture member captured by reference, so each call to the maker repoints it at the
    // newest fake; the model owns the fake itself.
    return [this, &slot](const SectionModelContext& context) -> std::unique_ptr<Contract> {
      // Each section model's context is kept in creation order, for tests that inspect what the
      // model passed.
      contexts.push_back(context);
      auto fake = std::make_unique<Fake>(journal);
      slot = fake.get();
      return fake;
    };
  }

  // Lets the queued work of the event loop run.
  static void turn() {
    // Several passes, so work posted by work that was itself just run still gets a chance to run.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
    }
  }
  // The journal since the last call, and a fresh one.
  Journal take() {
    // Copies the entries before clearing, so the returned list is unaffected by later calls.
    Journal taken = *journal;
    journal->clear();
    return taken;
  }
  // Returns the captured debug lines and clears them, the same way take() handles the journal.
  std::vector<std::string> takeLog() {
    std::vector<std::string> lines = log.messages();
    log.clear();
    return lines;
  }
  // Every fake ends its held calls, so that no coroutine is left waiting.
  void releaseEverything() {
    // A section model that changeFactory made real has no fake.
    for (Answers* answers : {&store->answers, report ? &report->answers : nullptr,
                             popoverHistory ? &popoverHistory->answers : nullptr,
                             dayTimeline ? &dayTimeline->answers : nullptr, week ? &week->answers : nullptr,
                             nowHistory ? &nowHistory->answers : nullptr, findings ? &findings->answers : nullptr}) {
      // Null when changeFactory put a real section model in its slot.
      if (answers == nullptr) {
        continue;
      }
      // Releasing also turns holding off, so any calls made during release are answered at once.
      answers->releaseAll();
    }
  }

  // Changes the factory before the model is built, as a test that needs one
  // real section model does.
  std::function<void(AppModelFactory&)> changeFactory;

  LogCapture log;
  // Created before the store and handed to each fake, so all of them append to this one list.
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  // The same clock goes to the model, to the environment's now, and to tests that build dates.
  std::shared_ptr<VirtualLiveClock> clock = std::make_shared<VirtualLiveClock>();
  std::shared_ptr<InlineRunner> runner = std::make_shared<InlineRunner>();
  std::shared_ptr<FakeSampler> sampler = std::make_shared<FakeSampler>();
  // Needs the journal above, which is declared, and therefore built, first.
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>(journal);
  TimeZone zone = TimeZone::utc();
  std::string loginName = "al";
  UserDefaults defaults;

  // What the factory was asked for: every store reads `store`.
  std::vector<std::string> storePaths;
  // Filled by the makers in the order the model creates its section models.
  std::vector<SectionModelContext> contexts;

  // Non-owning pointers set by the makers; each stays null if changeFactory replaced that maker.
  FakeReport* report = nullptr;
  FakePopoverHistory* popoverHistory = nullptr;
  FakeDayTimeline* dayTimeline = nullptr;
  FakeWeek* week = nullptr;
  FakeNowHistory* nowHistory = nullptr;
  FakeFindings* findings = nullptr;
  // Owns the model and, through it, the section fakes; the destructor releases held calls before
  // resetting it.
  std::unique_ptr<AppModel> model;
};

}  // namespace app_model_testing
