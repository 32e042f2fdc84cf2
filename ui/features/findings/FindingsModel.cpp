#include "ui/features/findings/FindingsModel.h"

#include "ui/features/findings/FindingsLeadIns.h"
#include "ui/foundations/services/UserStateMessages.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/services/StateMessages.h"
#include "base/Numeric.h"
#include "core/findings/IdAdoption.h"
#include "core/findings/StoreFindings.h"
#include "core/reader/Format.h"
#include "ui/foundations/agent/AgentPrompt.h"
#include "ui/foundations/services/StoreMessages.h"

// Every coroutine below holds a QPointer to the model and stops after an
// await that finds the model gone; it takes its own reference to the
// service it awaits, so the service outlives the wait.

namespace {

const std::string cannotReadLeadIn(FindingsLeadIns::cannotRead);
const std::string cannotSaveLeadIn(FindingsLeadIns::cannotSave);

// The user-state file's path for messages, empty without the service.
std::string pathOf(const std::shared_ptr<UserStateService>& userState) {
  return userState ? userState->path() : std::string();
}

}  // namespace

FindingsModel::FindingsModel(std::shared_ptr<StoreReads> store, AppEnvironment environment,
                             AgentDatabases promptDatabases, std::shared_ptr<UserStateService> userState,
                             QObject* parent)
    : QObject(parent),
      report_([this] { emit reportChanged(); }),
      rules_([this] { emit isLoadingChanged(); }, [this] { emit errorChanged(); }),
      selectedID_([this] { emit selectedIDChanged(); }),
      selectedChart_([this] { emit selectedChartChanged(); }),
      states_([this] { emit statesChanged(); }),
      selectedRecord_([this] { emit selectedRecordChanged(); }),
      selectedDetails_([this] { emit selectedDetailsChanged(); }),
      selectedRecordUnreadable_([this] { emit selectedRecordUnreadableChanged(); }, false),
      userStateError_([this] { emit userStateErrorChanged(); }),
      statusSaveError_([this] { emit statusSaveErrorChanged(); }),
      isSavingStatus_([this] { emit isSavingStatusChanged(); }, false),
      missingRequestedID_([this] { emit missingRequestedIDChanged(); }),
      store_(std::move(store)),
      userState_(std::move(userState)),
      environment_(std::move(environment)),
      promptDatabases_(std::move(promptDatabases)),
      requestedID_([this] { emit requestedIDChanged(); }) {}

const Finding* FindingsModel::finding(const std::string& id) const {
  if (!report_.get()) {
    return nullptr;
  }
  const std::vector<Finding>& findings = report_.get()->findings;
  const auto found = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.id == id; });
  return found == findings.end() ? nullptr : &*found;
}

const Finding* FindingsModel::selectedFinding() const {
  return selectedID_.get() ? finding(*selectedID_.get()) : nullptr;
}

void FindingsModel::setSelectedID(std::optional<std::string> id) {
  // The list's default selection of its first finding, above all, must not
  // show, nor read, in place of the linked one.
  if (requestedID_.get()) {
    return;
  }
  select(std::move(id));
}

void FindingsModel::select(std::optional<std::string> id) {
  if (selectedID_.set(std::move(id))) {
    selectionChanged();
  }
}

void FindingsModel::selectionChanged() {
  selectedRecord_.set(std::nullopt);
  selectedRecordUnreadable_.set(false);
  TaskRunning::run(loadDetail(), nullptr);
  TaskRunning::run(loadProcessDetails(), nullptr);
  loadChart(nullptr);
}

void FindingsModel::runThenCall(Task task, std::function<void()> done) {
  const QPointer<FindingsModel> self(this);
  TaskRunning::run(std::move(task), [self, done = std::move(done)] {
    if (self && done) {
      done();
    }
  });
}

void FindingsModel::refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  const std::optional<int64_t> key = RefreshKey::newestSample(status);
  if (!key) {
    if (done) {
      done();
    }
    return;
  }
  if (rules_.hasLoaded(*key)) {
    // Nothing new was recorded, but the command-line tool may have changed
    // statuses and notes.
    runThenCall(reloadStates(), std::move(done));
    return;
  }
  // The same newest sample while its run goes on (the section and a new
  // status ask at once) waits for that run.
  runs_.run(*key, [this, key = *key] { return rulesRefresh(key); }, std::move(done));
}

Task FindingsModel::rulesRefresh(int64_t key) {
  const QPointer<FindingsModel> self(this);
  bool applied = false;
  co_await runRules(&applied);
  // Only a run whose own report is shown marks its key loaded: an overtaken
  // run's key says nothing about what is on screen.
  if (self && applied && !rules_.error()) {
    rules_.markLoaded(key);
  }
}

Task FindingsModel::runRules(bool* applied) {
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  const int64_t token = rules_.start();
  const int64_t now = wholeUnixSeconds(environment_.now());
  // Always 0 <= since < until, also on a clock near 1970.
  const int64_t since = std::max<int64_t>(0, Numeric::saturatingSubtract(now, periodSeconds));
  const int64_t until = std::max<int64_t>(now, 1);
  ReadResult<FindingsReport> result = co_await store->findings(since, until, environment_.timeZone());
  if (!self || !rules_.admits(token, result)) {
    co_return;
  }
  FindingsReport report = std::move(result).value();
  co_await adoptIDs(report);
  if (!self || !rules_.isCurrent(token)) {
    co_return;
  }
  report_.set(std::move(report));
  rules_.clearError();
  *applied = true;
  if (selectedID_.get() && !selectedFinding()) {
    select(std::nullopt);
  }
  // The selected finding as the new report gives it may have changed: its
  // processes, the longest read of the section, begin at once, before the
  // notes and statuses are read. A finding a link asks for is selected once
  // they are, and read then.
  TaskRunning::run(loadProcessDetails(), nullptr);
  co_await reloadStates();
  if (!self) {
    co_return;
  }
  if (const Finding* selected = selectedFinding(); selected && chartIsOutdated(*selected)) {
    const auto chartLoaded = [this](std::function<void()> done) { loadChart(std::move(done)); };
    co_await awaitDone(chartLoaded);
    if (!self) {
      co_return;
    }
  }
  // A run started during the follow-up loads owns the flag now.
  if (rules_.isCurrent(token)) {
    rules_.finish();
  }
}

Task FindingsModel::adoptIDs(FindingsReport& report) {
  if (!userState_) {
    co_return;
  }
  const std::shared_ptr<UserStateService> userState = userState_;
  std::vector<FindingReference> references;
  for (const Finding& finding : report.findings) {
    references.push_back(FindingReference::forFinding(finding));
  }
  ReadResult<UserStateService::AdoptedIDs> adopted = co_await userState->adoptedIDs(std::move(references));
  // Without them the engine's ids stand; the states' read that follows
  // tells why the notes and statuses cannot be read.
  if (adopted.hasValue()) {
    IdAdoption::rename(report.findings, adopted.value());
  }
}

bool FindingsModel::chartIsOutdated(const Finding& finding) const {
  const std::optional<FindingChartData>& chart = selectedChart_.get();
  return !chart || chart->findingID != finding.id || chart->start != finding.period.start ||
         chart->end != finding.period.end || chart->ongoing != finding.period.ongoing;
}

Task FindingsModel::reloadStates() {
  if (!report_.get()) {
    co_return;
  }
  if (!userState_) {
    if (requestedID_.get()) {
      selectRequested(*requestedID_.get());
    }
    co_return;
  }
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<UserStateService> userState = userState_;
  // Every link starts a reload, so the newest one, the only one applied,
  // began after the newest link.
  const int64_t token = stateGeneration_.next();
  // The findings as they are now: a report that arrives meanwhile gets its
  // own reload.
  std::vector<std::pair<std::string, int64_t>> periodEnds;
  std::vector<FindingReference> references;
  for (const Finding& finding : report_.get()->findings) {
    periodEnds.emplace_back(finding.id, finding.period.end);
    references.push_back(FindingReference::forFinding(finding));
  }
  ReadResult<UserStateService::Records> result = co_await userState->records(std::move(references));
  if (!self || !stateGeneration_.isCurrent(token)) {
    co_return;
  }
  if (result.hasValue()) {
    const UserStateService::Records& records = result.value();
    std::map<std::string, FindingState> states;
    for (const auto& [id, periodEnd] : periodEnds) {
      const auto record = records.find(id);
      states[id] =
          ResurfaceRule::state(record == records.end() ? FindingUserRecord::empty() : record->second, periodEnd);
    }
    states_.set(std::move(states));
    userStateError_.set(std::nullopt);
    statusSaveError_.set(std::nullopt);
  } else {
    userStateError_.set(cannotReadLeadIn + StoreMessages::userStateMessage(result.error(), pathOf(userState_)));
  }
  if (requestedID_.get()) {
    // Shown now, in the states as stored after the link (or, when they
    // cannot be read, with the error said beside it); selecting it reads its
    // record.
    selectRequested(*requestedID_.get());
    co_return;
  }
  // The selected record follows every change of the states.
  co_await loadDetail();
}

Task FindingsModel::loadDetail() {
  const Finding* selected = selectedFinding();
  if (!userState_ || !selected) {
    selectedRecord_.set(std::nullopt);
    co_return;
  }
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<UserStateService> userState = userState_;
  const int64_t token = detailGeneration_.next();
  const std::string id = selected->id;
  ReadResult<FindingUserRecord> result =
      co_await userState->record(id, FindingReference::forFinding(*selected), noteLimit);
  if (!self || !detailGeneration_.isCurrent(token)) {
    co_return;
  }
  if (!result.hasValue()) {
    // The record loaded before stays, which after a new selection is none.
    userStateError_.set(cannotReadLeadIn + StoreMessages::userStateMessage(result.error(), pathOf(userState_)));
    if (selectedID_.get() == id && !selectedRecord_.get()) {
      selectedRecordUnreadable_.set(true);
    }
  } else if (selectedID_.get() == id) {
    selectedRecord_.set(std::move(result).value());
    selectedRecordUnreadable_.set(false);
  }
}

Task FindingsModel::loadProcessDetails() {
  const Finding* selected = selectedFinding();
  // Read or being read for the finding as it is: not read again.
  if (!selected || !StoreFindings::needsProcessDetails(*selected) || processesAsked_ == *selected) {
    co_return;
  }
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  const int64_t token = processGeneration_.next();
  processesAsked_ = *selected;
  Finding asked = *selected;
  ReadResult<Finding> result = co_await store->findingDetails(asked);
  if (!self || !processGeneration_.isCurrent(token)) {
    co_return;
  }
  ProcessDetails details{std::move(asked), std::nullopt, std::nullopt};
  if (result.hasValue()) {
    details.detailed = std::move(result).value();
  } else {
    details.error = StoreMessages::message(result.error());
    // The next report's run tries again.
    processesAsked_.reset();
  }
  selectedDetails_.set(std::move(details));
}

void FindingsModel::loadChart(std::function<void()> done) {
  const Finding* selected = selectedFinding();
  if (!selected) {
    if (done) {
      done();
    }
    return;
  }
  // A chart of the same finding and period being read (the selection's,
  // when a run then finds it outdated) is waited for instead of read again.
  ChartKey key{selected->id, selected->period.start, selected->period.end, selected->period.ongoing};
  charts_.run(key, [this, key] { return readChart(key); }, std::move(done));
}

Task FindingsModel::readChart(ChartKey chart) {
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  const std::string& id = chart.findingID;
  const int64_t token = chartGeneration_.next();
  const FindingChartRange range =
      FindingChartRange::make(chart.start, chart.end, wholeUnixSeconds(environment_.now()));
  // The chart draws the power alone: no bucket's top process or app.
  ReadResult<Timeline> result =
      co_await store->unnamedTimeline(range.since, range.until, range.bucketSeconds, environment_.timeZone());
  if (!self || !chartGeneration_.isCurrent(token) || selectedID_.get() != id) {
    co_return;
  }
  if (result.hasValue()) {
    selectedChart_.set(FindingChartData::make(id, chart.start, chart.end, chart.ongoing, range, result.value()));
  } else {
    // Shown in place of the chart; the section's own errors stay as they are.
    selectedChart_.set(
        FindingChartData{id, chart.start, chart.end, chart.ongoing, range, {}, StoreMessages::message(result.error())});
  }
}

void FindingsModel::openFinding(const std::string& id) {
  missingRequestedID_.set(std::nullopt);
  requestedID_.set(id);
  // Nothing shows until the linked finding does: not the finding shown
  // before, nor, when it is the same, its state as read before the link.
  select(std::nullopt);
  if (report_.get()) {
    TaskRunning::run(reloadStates(), nullptr);
  }
}

void FindingsModel::selectRequested(std::string id) {
  requestedID_.set(std::nullopt);
  if (!finding(id)) {
    // Not retried when a later run finds it: the link was for then. No other
    // finding stays selected, to be taken for the one linked.
    missingRequestedID_.set(id);
    select(std::nullopt);
    DebugLog::linkFindingMissing(id);
    return;
  }
  select(id);
  DebugLog::linkSelectedFinding(id);
}

void FindingsModel::setStatus(FindingStatus status, const std::string& findingID, std::function<void()> done) {
  runThenCall(writeStatus(status, findingID), std::move(done));
}

Task FindingsModel::writeStatus(FindingStatus status, std::string findingID) {
  const Finding* target = finding(findingID);
  if (!userState_ || !target) {
    co_return;
  }
  const QPointer<FindingsModel> self(this);
  const std::shared_ptr<UserStateService> userState = userState_;
  isSavingStatus_.set(true);
  const int64_t at = wholeUnixSeconds(environment_.now());
  ReadResult<std::monostate> written = co_await userState->setStatus(status, FindingReference::forFinding(*target), at);
  if (!self) {
    co_return;
  }
  std::optional<std::string> failure;
  if (written.hasValue()) {
    DebugLog::findingStatus(findingID, status);
    statusSaveError_.set(std::nullopt);
  } else {
    failure = cannotSaveLeadIn + StoreMessages::userStateMessage(written.error(), pathOf(userState_));
    statusSaveError_.set(*failure);
  }
  // Shows the status that is actually stored, whether the write went through
  // or not.
  co_await reloadStates();
  if (!self) {
    co_return;
  }
  if (failure) {
    // The reload's success must not hide that the user's choice was lost;
    // its failure stays told beside it.
    statusSaveError_.set(*failure);
  }
  isSavingStatus_.set(false);
}

FindingStatus FindingsModel::status(const Finding& finding) const {
  const auto state = states_.get().find(finding.id);
  return state == states_.get().end() ? FindingStatus::open : state->second.status;
}

std::vector<Finding> FindingsModel::openFindings() const {
  std::vector<Finding> open;
  if (report_.get()) {
    for (const Finding& finding : report_.get()->findings) {
      if (status(finding) == FindingStatus::open) {
        open.push_back(finding);
      }
    }
  }
  return open;
}

std::optional<StateMessage> FindingsModel::message(const std::optional<DatabaseStatus>& status,
                                                   bool settingsStarts) const {
  if (std::optional<StateMessage> notice = StateMessages::database(status, settingsStarts)) {
    return notice;
  }
  if (rules_.error()) {
    return StateMessage{"Cannot run the rules", *rules_.error(), "exclamationmark.triangle", std::nullopt};
  }
  const std::optional<FindingsReport>& report = report_.get();
  if (!report) {
    return std::nullopt;
  }
  if (report->sampleCount == 0) {
    return StateMessages::emptyPeriod(FindingsScreenPresentation::windowText, status, environment_.now(), false);
  }
  if (report->findings.empty()) {
    return StateMessage{"No findings",
                        "The rules found nothing to report in the last 7 days, over " +
                            Format::duration(report->recordedSeconds) + " of recorded awake time.",
                        "checkmark.seal", std::nullopt};
  }
  return std::nullopt;
}

FindingDetail FindingsModel::detail(const Finding& finding) const {
  // The loaded record and process details belong to the selected finding only.
  const bool isSelected = selectedID_.get() == finding.id;
  const Finding* shownFinding = &finding;
  std::optional<std::string> processesNote;
  if (isSelected && StoreFindings::needsProcessDetails(finding)) {
    const std::optional<ProcessDetails>& details = selectedDetails_.get();
    const bool read = details && details->asked == finding;
    if (read && details->detailed) {
      shownFinding = &*details->detailed;
    } else {
      processesNote = read ? FindingsPresentation::processesUnreadable(details->error.value_or(""))
                           : std::string(FindingsPresentation::readingProcesses);
    }
  }
  FindingDetail shown;
  if (isSelected && userState_ && !selectedRecord_.get()) {
    // Not read yet: no state the finding may not have is shown for it.
    const auto summary = states_.get().find(finding.id);
    shown = FindingsPresentation::unreadDetail(
        *shownFinding, summary == states_.get().end() ? std::nullopt : std::optional(summary->second),
        selectedRecordUnreadable_.get(), environment_.now(), environment_.timeZone(), promptDatabases_.database);
  } else {
    const FindingUserRecord record =
        isSelected && selectedRecord_.get() ? *selectedRecord_.get() : FindingUserRecord::empty();
    shown = FindingsPresentation::detail(*shownFinding, record, environment_.now(), environment_.timeZone(),
                                         promptDatabases_.database);
  }
  if (processesNote) {
    shown.processesNote = std::move(*processesNote);
  }
  return shown;
}

FindingsListContent FindingsModel::listContent(const FindingsFilter& filter, Date now, const TimeZone& timeZone) const {
  if (!report_.get()) {
    // No count before the first report: none is known yet.
    return FindingsScreenPresentation::readingListContent(filter);
  }
  return FindingsScreenPresentation::listContent(report_.get()->findings, states_.get(), filter, now, timeZone);
}

std::optional<FindingDetailContent> FindingsModel::detailContent(Date now, const TimeZone& timeZone) const {
  const Finding* selected = selectedFinding();
  if (!selected) {
    return std::nullopt;
  }
  const std::optional<FindingChartData>& chart = selectedChart_.get();
  FindingChartState chartState = FindingChartLoading{};
  if (chart && chart->findingID == selected->id) {
    chartState = FindingChartReady{FindingsScreenPresentation::chartContent(*chart, now, timeZone)};
  }
  return FindingsScreenPresentation::detailContent(*selected, detail(*selected), timeZone, chartState);
}

void FindingsModel::observe(QObject* context, std::function<void()> changed) {
  connect(this, &FindingsModel::reportChanged, context, changed);
  connect(this, &FindingsModel::statesChanged, context, changed);
}

void FindingsModel::observeSection(QObject* context, std::function<void()> changed) {
  for (auto signal : {&FindingsModel::reportChanged, &FindingsModel::errorChanged, &FindingsModel::isLoadingChanged,
                      &FindingsModel::selectedIDChanged, &FindingsModel::selectedChartChanged,
                      &FindingsModel::statesChanged, &FindingsModel::selectedRecordChanged,
                      &FindingsModel::selectedDetailsChanged,
                      &FindingsModel::selectedRecordUnreadableChanged,
                      &FindingsModel::userStateErrorChanged, &FindingsModel::statusSaveErrorChanged,
                      &FindingsModel::isSavingStatusChanged, &FindingsModel::missingRequestedIDChanged,
                      &FindingsModel::requestedIDChanged}) {
    connect(this, signal, context, changed);
  }
}

std::vector<Finding> FindingsModel::recentRows() const {
  // The live views ask on every reading, and a busy week's report holds many
  // findings: only the recent open ones are copied.
  if (!report_.get()) {
    return {};
  }
  return FindingsPresentation::recentFindings(report_.get()->findings, environment_.now(), recentLimit,
                                              [this](const Finding& finding) { return status(finding) == FindingStatus::open; });
}

std::string FindingsModel::agentPrompt(const std::optional<std::string>& findingID,
                                       const std::optional<std::string>& toolPath) const {
  std::vector<std::string> top;
  for (const Finding& finding : openFindings()) {
    if (static_cast<int64_t>(top.size()) == recentLimit) {
      break;
    }
    top.push_back(finding.id);
  }
  return AgentPrompt::text(findingID, top, promptDatabases_, toolPath);
}
