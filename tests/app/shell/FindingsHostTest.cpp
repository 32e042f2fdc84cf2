// The findings host over the app model with a real findings model on fake
// stores that answer at once, a fake desktop and clipboard for the agent
// hand-off, and the virtual clock.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/FindingsHost.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "base/UnicodeText.h"
#include "core/findings/UserStateStore.h"
#include "core/storage/StoreError.h"
#include "design/Buttons.h"
#include "design/FindingParts.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsListCard.h"
#include "screens/MainWindowScreen.h"
#include "screens/NoticeCard.h"
#include "screens/SectionPlaceholder.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/WidgetRender.h"
#include "tests/ui/AppModelFixture.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/features/findings/FindingsModel.h"

namespace findings_host_test {

using namespace app_model_testing;
using testing_support::TempDir;

// Builds a failed read of any result type whose exception is a store error carrying the message
// "database is locked", so each fake can answer with the same failure.
template <typename T>
ReadResult<T> locked() {
  return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked")));
}

// The collector database as the findings model reads it: the rules' report
// and the finding charts' timelines, answered at once.
class FindingsStore final : public StoreReads {
 public:
  // Empty until a test loads a report; while empty, readFindings answers with the locked failure,
  // so a model refreshed without a report sees a failed rules run.
  std::optional<ReadResult<FindingsReport>> report;
  // Counts every readFindings call, failed or not.
  int findingsReads = 0;

  // Calls the reply before returning, so the model has its answer as soon as the fake is asked,
  // with no answer left waiting for a later turn.
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport> reply) override {
    ++findingsReads;
    reply(report ? *report : locked<FindingsReport>());
  }
  // An empty timeline is enough for a finding's chart to be drawn without points.
  void readTimeline(int64_t, int64_t, int64_t, TimeZone, Reply<Timeline> reply) override { reply(Timeline{}); }
  // Each of these questions adds a test failure and never calls its reply, so a model that asks
  // one is both reported and left waiting.
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readBatteryStatus(int64_t, Reply<BatteryStatus>) override { unexpected(); }
  void readReport(int64_t, int64_t, int64_t, Reply<UsageReport>) override { unexpected(); }
  void readBatteryUsage(int64_t, int64_t, Reply<BatteryUsage>) override { unexpected(); }

 private:
  static void unexpected() { ADD_FAILURE() << "the findings model asked an unexpected question"; }
};

// The user-state database: records, details and adopted ids (none) answered
// at once (or the records failing), writes held until the test lets them through.
class FakeUserState final : public UserStateService {
 public:
  FakeUserState() : UserStateService("/state/user.sqlite", "al", nullptr) {}

  // When set, readRecords answers with the locked failure; one test sets it to get a user-state
  // error whose place among the footnotes it checks.
  bool recordsFail = false;
  // The findings whose record was read, in order.
  std::vector<std::string> recordReads;
  // Each status write as "<id> <status>", for example "a resolved" once finding a is marked
  // resolved.
  std::vector<std::string> writes;
  // Replies to status writes not yet called; while a reply is held the host shows the finding as
  // saving.
  std::vector<Reply<std::monostate>> heldWrites;

  // Answers every record request at once with no records, or with the failure when recordsFail is
  // set.
  void readRecords(std::vector<FindingReference>, Reply<Records> reply) override {
    reply(recordsFail ? locked<Records>() : ReadResult<Records>(Records{}));
  }
  void readAdoptedIDs(std::vector<FindingReference>, Reply<AdoptedIDs> reply) override { reply(AdoptedIDs{}); }
  // Logs the finding's id before answering with an empty record, so a test can tell which findings
  // had their record read and in what order.
  void readRecord(std::string findingID, FindingReference, int64_t, Reply<FindingUserRecord> reply) override {
    recordReads.push_back(std::move(findingID));
    reply(FindingUserRecord::empty());
  }
  // Logs the write and keeps its reply, so the write stays pending until releaseWrites.
  void writeStatus(FindingStatus status, FindingReference reference, int64_t, Reply<std::monostate> reply) override {
    writes.push_back(reference.id + " " + std::string(toString(status)));
    heldWrites.push_back(std::move(reply));
  }
  // Moves the held replies out before calling any, so a reply that starts another write adds to a
  // fresh list instead of the one being walked.
  void releaseWrites() {
    std::vector<Reply<std::monostate>> held = std::move(heldWrites);
    heldWrites.clear();
    for (Reply<std::monostate>& reply : held) {
      reply(std::monostate{});
    }
  }
};

using shell_testing::FakePasteboard;
using shell_testing::FakeWorkspace;

// A medium fast-drain finding about the whole system; its period's length is end minus start in
// seconds, for example 10000 for kB.
Finding sampleFinding(const std::string& id, int64_t start, int64_t end, bool ongoing = false) {
  Finding finding;
  finding.id = id;
  finding.rule = FindingRule::fastDrain;
  finding.title = "Fast battery drain " + id;
  finding.severity = FindingSeverity::medium;
  finding.summary = "Battery drained.";
  finding.subject = FindingSubject::system();
  finding.period = FindingPeriod{start, end, ongoing, static_cast<double>(end - start)};
  finding.advice = "Advice.";
  return finding;
}

// A report over the findings model's whole period ending at kStart; with samples set to 0 the host
// says there were no samples in the last 7 days.
FindingsReport reportOf(std::vector<Finding> findings, int64_t samples = 500) {
  FindingsReport report;
  report.since = kStart - FindingsModel::periodSeconds;
  report.until = kStart;
  report.sampleCount = samples;
  report.recordedSeconds = 3600;
  report.findings = std::move(findings);
  return report;
}

// kA is ongoing and ends 20 seconds before kStart, at the last sample of the status makeModel
// sets; kB ended hours earlier, so the two land in different chip groups, Open and Ended.
const Finding kA = sampleFinding("a", kStart - 7200, kStart - 20, true);
const Finding kB = sampleFinding("b", kStart - 30000, kStart - 20000);

class FindingsHostTest : public AppModelTest {
 protected:
  // The window and host go first, since both read the models; then the pending answers of every
  // fake and the held writes are released before the app model is destroyed.
  ~FindingsHostTest() override {
    window.reset();
    host.reset();
    SectionHosts::registerScreen(AppSection::findings, nullptr);
    // A test that resets the model at the end of each pass, or never makes it, leaves nothing to
    // release here.
    if (model) {
      for (Answers* answers : {&store->answers, &report->answers, &popoverHistory->answers, &dayTimeline->answers,
                               &week->answers, &nowHistory->answers}) {
        answers->releaseAll();
      }
      userState->releaseWrites();
      model.reset();
    }
  }

  // The app model with the real findings model, its database in a
  // temporary folder, and a status with samples.
  AppModel& makeModel() {
    // Every section model but findings comes from the fixture's fakes; the store for any path is
    // the fixture's store.
    AppModelFactory factory;
    factory.runner = runner;
    factory.loginName = [] { return std::string("al"); };
    factory.store = [this](const std::string&) -> std::shared_ptr<StoreReads> { return store; };
    factory.report = maker<ReportContract>(report);
    factory.popoverHistory = maker<PopoverHistoryContract>(popoverHistory);
    factory.dayTimeline = maker<DayTimelineContract>(dayTimeline);
    factory.week = maker<WeekContract>(week);
    factory.nowHistory = maker<NowHistoryContract>(nowHistory);
    // The app model owns the findings model; the raw pointer kept here is valid only until the app
    // model is reset.
    factory.findings = [this](const SectionModelContext& context) -> std::unique_ptr<FindingsContract> {
      // The real user-state database is used only when a test set it before this call; otherwise
      // the fake.
      const std::shared_ptr<UserStateService> notes =
          realUserState ? realUserState : std::static_pointer_cast<UserStateService>(userState);
      auto made = std::make_unique<FindingsModel>(findingsStore, context.environment, context.agentDatabases, notes);
      findingsModel = made.get();
      return made;
    };
    // The model's database lives in the temporary folder, and the environment's time is the
    // virtual clock's, so advancing the clock is the only way time moves.
    model = std::make_unique<AppModel>(LaunchOptions{}, (folder / "quillmere.sqlite").string(), false, sampler, clock,
                                       AppEnvironment([this] { return clock->now(); }, zone), std::chrono::seconds(2),
                                       std::map<std::string, std::string>{}, defaults, std::move(factory));
    // Starts with a status whose last sample is 20 seconds before kStart, so the database counts
    // as having samples.
    setStatus(statusWith(kStart - 20));
    return *model;
  }

  // The store hands out this status at the next refresh; the turn lets the answer reach the app
  // model and its listeners.
  void setStatus(DatabaseStatus status) {
    store->nextStatus = std::move(status);
    model->refreshStatus();
    turn();
  }

  // Runs the rules over `findings`.
  void loadReport(FindingsReport findings) {
    // The store answers the next rules run with this report; refreshing with the app model's
    // current status runs them, and the turn delivers the result.
    findingsStore->report = std::move(findings);
    findingsModel->refresh(model->status());
    turn();
  }

  // Made on first use with the fixture's current workspace and pasteboard; a test that swaps those
  // fakes resets it so the next hand-off uses the new ones.
  AgentHandOff& handOff() {
    if (!handOff_) {
      handOff_ = std::make_unique<AgentHandOff>(
          workspace, pasteboard, defaults,
          AgentHandOff::Options{folder.path().string(), [this] { return clock->now(); }});
    }
    return *handOff_;
  }
  // Both pointers are owned by the fixture and must outlive every host made with them.
  FindingsHost::Services services() { return {&handOff(), pasteboard.get()}; }

  // A host shown on its own, as the main window shows it.
  FindingsHost& showHost() {
    // Replacing the pointer destroys any earlier host, so each call shows a fresh host that
    // appears anew.
    host = std::make_unique<FindingsHost>(*model, *findingsModel, services());
    host->resize(1000, 640);
    host->show();
    turn();
    return *host;
  }

  MainWindowView& openWindow() {
    // Registered before the window is made, so the window's findings section is built as a
    // FindingsHost with the fixture's services.
    SectionHosts::registerFindingsHost([this] { return services(); });
    window = std::make_unique<MainWindowView>(*model, clock, nullptr);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    turn();
    return *window;
  }
  // Null when the window shows another section, or anything other than a FindingsHost.
  FindingsHost* shownHost() const { return qobject_cast<FindingsHost*>(window->screen()->content()); }

  // Counts log lines that start with "agents: ", one per agent detection.
  int detections() {
    const std::vector<std::string> lines = log.messages();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.starts_with("agents: "); }));
  }

  static std::vector<std::string> texts(const std::vector<TextLabel*>& labels) {
    std::vector<std::string> result;
    for (const TextLabel* label : labels) {
      result.push_back(label->text().toStdString());
    }
    return result;
  }

  TempDir folder;
  std::shared_ptr<FindingsStore> findingsStore = std::make_shared<FindingsStore>();
  std::shared_ptr<FakeUserState> userState = std::make_shared<FakeUserState>();
  // The real user-state database instead of the fake, where a test sets it
  // before making the model.
  std::shared_ptr<UserStateService> realUserState;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  FindingsModel* findingsModel = nullptr;
  std::unique_ptr<AgentHandOff> handOff_;
  std::unique_ptr<FindingsHost> host;
  std::unique_ptr<MainWindowView> window;
};

// The chips count nothing either until the findings are read.
TEST_F(FindingsHostTest, BeforeTheRulesRanTheListSaysItIsReadingAndNoMessageIsAdded) {
  // Reads each filter chip's label in the order the list card shows them.
  const auto chipTexts = [](FindingsHost& shown) {
    std::vector<std::string> said;
    for (const FilterChipButton* chip : shown.screen()->listCard()->filterChips()->chips()) {
      said.push_back(chip->text().toStdString());
    }
    return said;
  };
  makeModel();
  FindingsHost& shown = showHost();
  const FindingsScreen::Fields fields = shown.fields();
  // Before any rules run the list shows its reading line, with no message and no finding open.
  EXPECT_EQ(fields.list.emptyLine, std::optional<std::string>("Reading the findings…"));
  EXPECT_EQ(fields.message, std::nullopt);
  EXPECT_EQ(fields.detail, std::nullopt);
  ASSERT_NE(shown.screen()->listCard(), nullptr);
  EXPECT_EQ(shown.screen()->listCard()->emptyLineLabel()->text(), QStringLiteral("Reading the findings…"));
  EXPECT_EQ(chipTexts(shown), (std::vector<std::string>{"All", "Open", "Ended", "Resolved"}));

  // Once read, the chips count the findings: kA ongoing counts as Open, kB as Ended, none as
  // Resolved.
  loadReport(reportOf({kA, kB}));
  EXPECT_EQ(chipTexts(shown), (std::vector<std::string>{"All", "Open 1", "Ended 1", "Resolved 0"}));
}

// A link opened before the first rules run: the detail area says that the
// finding is being read beside the list's reading line, never "Select a
// finding"; once the report is in, the finding shows, or the notice that it
// is not among the findings.
TEST_F(FindingsHostTest, ALinkBeforeTheFirstReportSaysThatTheFindingIsBeingRead) {
  const auto placeholderTexts = [](FindingsHost& shown) {
    const QList<TextLabel*> said = shown.screen()->placeholderCard()->findChildren<TextLabel*>();
    return texts(std::vector<TextLabel*>(said.begin(), said.end()));
  };
  // Runs once with an id the report holds and once with one it does not; each pass makes its own
  // model and tears it down at the end.
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    makeModel();
    FindingsHost& shown = showHost();
    // The finding is opened before any report exists, so neither id can be found yet.
    findingsModel->openFinding(listed ? "b" : "sleep-0000000000");
    turn();
    ASSERT_NE(shown.screen()->placeholderCard(), nullptr);
    EXPECT_EQ(placeholderTexts(shown), std::vector<std::string>{"Reading the finding…"});
    EXPECT_EQ(shown.screen()->listCard()->emptyLineLabel()->text(), QStringLiteral("Reading the findings…"));

    loadReport(reportOf({kA, kB}));
    if (listed) {
      EXPECT_EQ(shown.screen()->placeholderCard(), nullptr);
      ASSERT_NE(shown.screen()->detailCard(), nullptr);
      EXPECT_EQ(shown.screen()->detailCard()->content().id, "b");
    } else {
      ASSERT_NE(shown.screen()->placeholderCard(), nullptr);
      // Without the finding, the placeholder names the missing id and the period searched.
      EXPECT_EQ(placeholderTexts(shown), std::vector<std::string>{
                                             "Finding sleep-0000000000 is not among the findings in the last 7 days."});
    }
    // The host goes before the model it reads, and the held writes are released first.
    host.reset();
    userState->releaseWrites();
    model.reset();
  }
}

TEST_F(FindingsHostTest, TheMessageFollowsTheStatusTheReportAndTheError) {
  struct Case {
    const char* name;
    DatabaseStatus status;
    std::optional<FindingsReport> report;
    std::optional<std::string> title;
  };
  // The last case keeps a report with findings but gives the app model a status of 0 as its second
  // argument, named an empty database.
  const std::vector<Case> cases{
      {"no findings over samples", statusWith(kStart - 20), reportOf({}), std::nullopt},
      {"no samples in the period", statusWith(kStart - 20), reportOf({}, 0), "No samples in the last 7 days"},
      {"findings", statusWith(kStart - 20), reportOf({kA}), std::nullopt},
      {"a failed run", statusWith(kStart - 20), std::nullopt, "Cannot run the rules"},
      {"an empty database", statusWith(kStart - 20, 0), reportOf({kA}), "No samples yet"},
  };
  for (const Case& each : cases) {
    makeModel();
    setStatus(each.status);
    // With no report in the case the store answers with the locked failure, which the host shows
    // as a failed run.
    findingsStore->report = each.report ? ReadResult<FindingsReport>(*each.report) : locked<FindingsReport>();
    // The findings model always refreshes with a status that has samples, so the empty-database
    // title can only come from the app model's status set just above.
    findingsModel->refresh(statusWith(kStart - 20));
    turn();
    FindingsHost& shown = showHost();
    const std::optional<StateMessage> message = shown.fields().message;
    EXPECT_EQ(message ? std::optional<std::string>(message->title) : std::nullopt, each.title) << each.name;
    // A notice card is shown exactly when the fields carry a message title.
    EXPECT_EQ(shown.screen()->noticeCard() != nullptr, each.title.has_value()) << each.name;
    host.reset();
    userState->releaseWrites();
    model.reset();
  }
}

// A link to a finding that is not among the findings, from another section
// while a finding was open: the section says so where the finding would have
// shown, and no finding is selected or opened in its place. Once the person
// picks one, the sentence heads the footnotes, before the user-state error.
TEST_F(FindingsHostTest, AMissingLinkedFindingIsSaidWhereItWouldShowAndNoOtherStandsForIt) {
  const std::string missing = "Finding sleep-0000000000 is not among the findings in the last 7 days.";
  makeModel();
  // A failing records read gives the model a user-state error, so the order of the footnotes can
  // be checked.
  userState->recordsFail = true;
  loadReport(reportOf({kA, kB}));
  // Finding a is selected before the link, to show that a missing link clears a selection rather
  // than keeping it.
  findingsModel->setSelectedID("a");
  model->setSection(AppSection::now);
  openWindow();
  SectionHostActions::openFinding(*model, "sleep-0000000000");
  turn();
  FindingsHost* shown = shownHost();
  ASSERT_NE(shown, nullptr);
  // The missing link leaves nothing selected and no detail card in the place where the finding
  // would be.
  EXPECT_EQ(findingsModel->selectedID(), std::nullopt);
  EXPECT_EQ(shown->screen()->detailCard(), nullptr);
  ASSERT_NE(shown->screen()->placeholderCard(), nullptr);
  const QList<TextLabel*> said = shown->screen()->placeholderCard()->findChildren<TextLabel*>();
  EXPECT_EQ(texts(std::vector<TextLabel*>(said.begin(), said.end())), std::vector<std::string>{missing});
  // With nothing picked, the only footnote is the user-state error.
  EXPECT_EQ(shown->fields().footnotes, std::vector<std::string>{*findingsModel->userStateError()});

  // Once b is picked, the missing-link sentence moves from the detail area to the top of the
  // footnotes.
  findingsModel->setSelectedID("b");
  turn();
  ASSERT_NE(shown->screen()->detailCard(), nullptr);
  EXPECT_EQ(shown->screen()->detailCard()->content().id, "b");
  const std::vector<std::string> footnotes = shown->fields().footnotes;
  EXPECT_EQ(footnotes, (std::vector<std::string>{missing, *findingsModel->userStateError()}));
  // The list card shows the same footnotes, in the same order, as the fields.
  EXPECT_EQ(texts(shown->screen()->listCard()->footnoteLabels()), footnotes);
}

TEST_F(FindingsHostTest, TheScreenFollowsTheModelAndWritesTheSelectionIntoIt) {
  makeModel();
  FindingsHost& shown = showHost();
  EXPECT_TRUE(shown.screen()->listCard()->rows().empty());

  loadReport(reportOf({kA, kB}));
  // Shown, the screen keeps a selection on a listed finding: the first one.
  EXPECT_EQ(shown.screen()->listCard()->rowIDs(), (std::vector<std::string>{"a", "b"}));
  // A shown host with no selection picks the first listed finding, so a is selected without a
  // click.
  EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("a"));
  ASSERT_NE(shown.screen()->detailCard(), nullptr);
  EXPECT_EQ(shown.screen()->detailCard()->content().id, "a");
  // The section as the window shows it, for people to look at.
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(shown, "findings-host");
  EXPECT_NE(renders.light, renders.dark);

  // The second row is b, since the list shows a before b.
  QTest::mouseClick(shown.screen()->listCard()->rows()[1], Qt::LeftButton);
  turn();
  EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("b"));
  ASSERT_NE(shown.screen()->detailCard(), nullptr);
  EXPECT_EQ(shown.screen()->detailCard()->content().id, "b");

  // A new database status alone redraws the message.
  setStatus(statusWith(kStart - 20, 0));
  EXPECT_NE(shown.screen()->noticeCard(), nullptr);
}

// A note and a status written by another program (through the store the
// tool writes with) into the real user-state database show at the next
// refresh pass in the open page and in the list, where the selected finding
// and the scroll position stay as they were.
TEST_F(FindingsHostTest, WhatAnotherProgramWritesShowsInPlaceAtTheNextRefresh) {
  // The real user-state database sits in the temporary folder, where the outside store below opens
  // it by the same path.
  const std::string statePath = (folder / "user.sqlite").string();
  realUserState = std::make_shared<UserStateService>(statePath, "al");
  makeModel();
  std::vector<Finding> findings;
  // Twelve findings 600 seconds apart, each 10000 seconds long: f0 runs from kStart - 30000 to
  // kStart - 20000, f1 from kStart - 30600 to kStart - 20600, and so on, enough rows for the list
  // to scroll.
  for (int i = 0; i < 12; ++i) {
    findings.push_back(sampleFinding("f" + std::to_string(i), kStart - 30000 - 600 * i, kStart - 20000 - 600 * i));
  }
  loadReport(reportOf(findings));
  model->setSection(AppSection::findings);
  // The low window makes the list taller than its view, so there is a scroll position to keep.
  openWindow().resize(1000, 480);
  turn();
  FindingsHost* shown = shownHost();
  ASSERT_NE(shown, nullptr);
  findingsModel->setSelectedID("f9");
  // The real database answers later than the fakes, so the test waits until the detail card shows
  // f9 and its record has been read.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return shown->screen()->detailCard() != nullptr && shown->screen()->detailCard()->content().id == "f9" &&
           findingsModel->selectedRecord().has_value();
  }));
  const std::vector<std::string> rowsBefore = shown->screen()->listCard()->rowIDs();
  QScrollBar* bar = shown->screen()->verticalScrollBar();
  // Scrolling half way leaves a position that a reset to the top would visibly change.
  bar->setValue(bar->maximum() / 2);
  const int scrolled = bar->value();
  ASSERT_GT(scrolled, 0);

  {
    // The outside store lives only within this block, so it is gone before the app refreshes.
    const std::unique_ptr<UserStateStore> tool = UserStateStore::openOrCreate(statePath);
    // A note and then a resolved status on f9, both timed before kStart.
    tool->addNote(FindingReference::forFinding(findings[9]), "The fan was stuck", kStart - 10, "agent", "cli");
    tool->setStatus(FindingStatus::resolved, FindingReference::forFinding(findings[9]), kStart - 5, "agent", "cli");
  }
  bool over = false;
  // The flag is set by the refresh's completion callback, and the wait holds until it is.
  model->refresh([&] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }));
  turn();
  ASSERT_NE(shown->screen()->detailCard(), nullptr);
  const FindingDetailContent& page = shown->screen()->detailCard()->content();
  EXPECT_EQ(page.id, "f9");
  ASSERT_EQ(page.notes.size(), 1u);
  EXPECT_EQ(page.notes[0].text, "The fan was stuck");
  // A resolved finding shows in the fixed group.
  EXPECT_EQ(page.group, FindingGroup::fixed);
  EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("f9"));
  EXPECT_EQ(bar->value(), scrolled);
  // The list moved the finding among the resolved ones, with its note.
  const std::vector<std::string> rowsAfter = shown->screen()->listCard()->rowIDs();
  EXPECT_NE(rowsAfter, rowsBefore);
  // Resolved findings are listed after the others, so f9 moves to the end of the list.
  EXPECT_EQ(rowsAfter.back(), "f9");
  const FindingListRow::Fields& row = shown->screen()->listCard()->rows().back()->fields();
  EXPECT_TRUE(row.isSelected);
  // The row's second line now counts the note.
  EXPECT_TRUE(FindingListRow::secondLine(row.subtitle, row.badge).contains(QStringLiteral("1 note")))
      << FindingListRow::secondLine(row.subtitle, row.badge).toStdString();
}

TEST_F(FindingsHostTest, AFindingOpenedFromAnotherSectionShowsSelected) {
  makeModel();
  loadReport(reportOf({kA, kB}));
  // The window is opened on the first pass only; later passes reuse it from another section.
  for (const AppSection from : {AppSection::now, AppSection::timeline, AppSection::week}) {
    model->setSection(from);
    if (!window) {
      openWindow();
    }
    turn();
    SectionHostActions::openFinding(*model, "b");
    turn();
    ASSERT_NE(shownHost(), nullptr) << toString(from);
    EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("b")) << toString(from);
    ASSERT_NE(shownHost()->screen()->detailCard(), nullptr) << toString(from);
    EXPECT_EQ(shownHost()->screen()->detailCard()->content().id, "b") << toString(from);
    // Going back to a makes the next pass's open of b a real change of selection.
    findingsModel->setSelectedID("a");
  }
}

// A link handed to the app while the window shows another section brings up
// the Findings section with the linked finding alone: the list's first
// finding is never selected, nor its record read, on the way.
TEST_F(FindingsHostTest, ALinkFromAnotherSectionReadsAndShowsOnlyItsOwnFinding) {
  // Ids a link can carry.
  const std::string first = "drain-000000000a";
  const std::string linked = "drain-000000000b";
  makeModel();
  loadReport(reportOf({sampleFinding(first, kStart - 7200, kStart - 20, true),
                       sampleFinding(linked, kStart - 30000, kStart - 20000)}));
  model->setSection(AppSection::timeline);
  openWindow();
  std::vector<std::optional<std::string>> selected;
  // Records every change of selection, so any finding selected on the way would show up.
  QObject::connect(findingsModel, &FindingsModel::selectedIDChanged, findingsModel,
          [&] { selected.push_back(findingsModel->selectedID()); });
  // Reads made while the window opened are dropped, so only those caused by the link count.
  userState->recordReads.clear();

  // Opening the link must succeed and switch the window to the findings section.
  ASSERT_TRUE(model->open("quillmere://finding/" + linked));
  turn();
  ASSERT_NE(shownHost(), nullptr);
  ASSERT_NE(shownHost()->screen()->detailCard(), nullptr);
  EXPECT_EQ(shownHost()->screen()->detailCard()->content().id, linked);
  // Exactly one change of selection, straight to the linked finding.
  EXPECT_EQ(selected, std::vector<std::optional<std::string>>{linked});
  // Read again as the section refreshes, but no other.
  ASSERT_FALSE(userState->recordReads.empty());
  // Every record read after the link is of the linked finding.
  EXPECT_EQ(std::count(userState->recordReads.begin(), userState->recordReads.end(), linked),
            static_cast<std::ptrdiff_t>(userState->recordReads.size()));
}

TEST_F(FindingsHostTest, TheFilterStartsOverWithEachNewHostWhileTheSelectionStays) {
  makeModel();
  loadReport(reportOf({kA, kB}));
  model->setSection(AppSection::findings);
  openWindow();
  FindingsHost* first = shownHost();
  ASSERT_NE(first, nullptr);
  FindingsListCard* list = first->screen()->listCard();
  const auto& chips = list->filterChips()->chips();
  ASSERT_GE(chips.size(), 3u);
  // The third chip is Ended, by the chip order All, Open, Ended, Resolved.
  chips[2]->click();
  turn();
  EXPECT_NE(first->filter(), FindingsFilter::all());
  // The list shows the chosen group only: b ended.
  EXPECT_EQ(first->screen()->listCard()->rowIDs(), (std::vector<std::string>{"b"}));
  // With a filtered out, the selection moves to b, the only listed finding.
  EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("b"));

  // Leaving and coming back makes a new host, which starts at All, while the selection kept in the
  // findings model stays on b.
  model->setSection(AppSection::now);
  turn();
  model->setSection(AppSection::findings);
  turn();
  ASSERT_NE(shownHost(), nullptr);
  EXPECT_EQ(shownHost()->filter(), FindingsFilter::all());
  EXPECT_EQ(shownHost()->screen()->listCard()->rowIDs(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(findingsModel->selectedID(), std::optional<std::string>("b"));
}

TEST_F(FindingsHostTest, CopyPromptPutsThePromptOnTheClipboardAndCountsItsCharacters) {
  makeModel();
  loadReport(reportOf({kA}));
  FindingsHost& shown = showHost();
  ASSERT_NE(shown.screen()->detailCard(), nullptr);
  // The log is cleared so the only copy line checked is the one from this click.
  log.clear();
  shown.screen()->detailCard()->copyButton()->click();
  // The prompt is built by the findings model for finding a with the app's agent tool path, and
  // that exact text must reach the clipboard.
  const std::string prompt = findingsModel->agentPrompt("a", model->agentToolPath());
  EXPECT_EQ(shown.fields().actions.prompt("a"), prompt);
  EXPECT_EQ(pasteboard->texts, std::vector<std::string>{prompt});
  const std::vector<std::string> lines = log.messages();
  // The logged count is of characters as UnicodeText counts them, not bytes.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "copied " + std::to_string(UnicodeText::characterCount(prompt)) + " characters"),
            lines.end());
}

TEST_F(FindingsHostTest, AStatusIsWrittenThroughTheModelAndShowsWhileSaving) {
  makeModel();
  loadReport(reportOf({kA}));
  FindingsHost& shown = showHost();
  ASSERT_NE(shown.screen()->detailCard(), nullptr);
  // The write goes through the host's actions to the model, and the fake holds it.
  shown.fields().actions.setStatus("a", FindingStatus::resolved);
  turn();
  EXPECT_EQ(userState->writes, std::vector<std::string>{"a resolved"});
  // While the write is held the host shows the finding as saving, and it stops once the reply
  // arrives.
  EXPECT_TRUE(shown.fields().isSaving);
  userState->releaseWrites();
  turn();
  EXPECT_FALSE(shown.fields().isSaving);
}

TEST_F(FindingsHostTest, OpenInAgentNamesTheAgentOrFallsBackLikeNoAgentNamed) {
  struct Case {
    const char* name;
    std::vector<AgentHarness> installed;
    std::optional<std::string> remembered;
    QString agentID;
    // The scheme of the link opened; none: the prompt was copied.
    std::optional<std::string> opened;
  };
  // A known id opens that agent; an unknown one falls back to the remembered agent, then to the
  // first installed; with no agent at all the prompt is copied instead of a link opened.
  const std::vector<Case> cases{
      {"a named agent", {AgentHarness::codex, AgentHarness::zed}, std::nullopt, "zed", "zed"},
      {"an unknown id: the remembered agent", {AgentHarness::codex, AgentHarness::zed}, "zed", "vim", "zed"},
      {"an unknown id: the first installed", {AgentHarness::codex, AgentHarness::zed}, std::nullopt, "", "codex"},
      {"an unknown id without agents", {}, std::nullopt, "zedd", std::nullopt},
  };
  for (const Case& each : cases) {
    makeModel();
    loadReport(reportOf({kA}));
    // Fresh fakes for each case, with the hand-off reset so it is rebuilt on them, and no
    // remembered agent unless the case sets one.
    workspace = std::make_shared<FakeWorkspace>();
    pasteboard = std::make_shared<FakePasteboard>();
    handOff_.reset();
    defaults.remove(AgentHandOff::defaultsKey);
    if (each.remembered) {
      defaults.setString(AgentHandOff::defaultsKey, *each.remembered);
    }
    for (const AgentHarness agent : each.installed) {
      workspace->install(agent);
    }
    // The host is made after the fakes are swapped, so its services hold the new hand-off.
    FindingsHost& shown = showHost();
    shown.fields().actions.openInAgent("a", each.agentID);
    if (each.opened) {
      ASSERT_EQ(workspace->openedURLs.size(), 1u) << each.name;
      // Only the scheme of the opened link is checked, the text before the first colon.
      EXPECT_TRUE(workspace->openedURLs[0].starts_with(*each.opened + ":")) << each.name;
      EXPECT_TRUE(pasteboard->texts.empty()) << each.name;
    } else {
      EXPECT_TRUE(workspace->openedURLs.empty()) << each.name;
      EXPECT_EQ(pasteboard->texts, std::vector<std::string>{findingsModel->agentPrompt("a", model->agentToolPath())})
          << each.name;
    }
    host.reset();
    model.reset();
  }
}

TEST_F(FindingsHostTest, AgentsAreDetectedOnAppearAtMostOnceIn300Seconds) {
  makeModel();
  loadReport(reportOf({kA}));
  workspace->install(AgentHarness::codex);
  workspace->install(AgentHarness::zed);
  defaults.setString(AgentHandOff::defaultsKey, "zed");
  // The log is cleared so only detections from here on are counted.
  log.clear();
  showHost();
  // Appearing once detects the installed agents once, and the actions offer what was detected,
  // with the remembered agent preferred.
  EXPECT_EQ(detections(), 1);
  const FindingsActions actions = host->fields().actions;
  EXPECT_EQ(actions.agents, handOff().choices());
  ASSERT_EQ(actions.agents.size(), 2u);
  EXPECT_EQ(actions.preferredAgentID, std::optional<QString>("zed"));
  // The detail card offers what was detected on appearing.
  ASSERT_NE(host->screen()->detailCard(), nullptr);
  EXPECT_NE(host->screen()->detailCard()->agentButton(), nullptr);

  // At 299 seconds neither a new host nor hiding and showing this one detects again, so the limit
  // is not kept per host.
  clock->advance(std::chrono::seconds(299));
  showHost();
  host->hide();
  host->show();
  EXPECT_EQ(detections(), 1);

  // At 300 seconds a newly shown host detects again.
  clock->advance(std::chrono::seconds(1));
  showHost();
  EXPECT_EQ(detections(), 2);
}

// The host reads the section's model only through what the app model holds,
// so a stand-in model gets the host too.
TEST_F(FindingsHostTest, AStandInFindingsModelGetsTheHost) {
  // make() builds the app model with the base fixture's factory, without this fixture's
  // FindingsModel, and SectionHosts still makes a FindingsHost for it.
  make();
  SectionHosts::registerFindingsHost([this] { return services(); });
  std::unique_ptr<QWidget> view(SectionHosts::make(AppSection::findings, *model));
  EXPECT_EQ(qobject_cast<SectionPlaceholder*>(view.get()), nullptr);
  EXPECT_NE(qobject_cast<FindingsHost*>(view.get()), nullptr);
}

}  // namespace findings_host_test
