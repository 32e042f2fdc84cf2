#include "ui/model/AppModel.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include <QMetaObject>
#include <QPointer>

#include "ui/foundations/program/AppDestination.h"
#include "ui/foundations/program/DebugLog.h"
#include "base/UnicodeText.h"
#include "core/findings/AppLink.h"
#include "core/findings/UserStateLocation.h"
#include "ui/foundations/agent/AgentPrompt.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/ReadAhead.h"
#include "ui/foundations/text/ShellQuoting.h"
#include "ui/features/week/WeekModel.h"

namespace {

// The section model a maker builds; a factory without that maker, or one
// that makes nothing, is a programming error.
template <typename Contract>
std::unique_ptr<Contract> made(const AppModelFactory::Maker<Contract>& maker, const SectionModelContext& context,
                               const char* name) {
  std::unique_ptr<Contract> model = maker ? maker(context) : nullptr;
  if (!model) {
    throw std::logic_error(std::string("the app model factory makes no ") + name + " model");
  }
  return model;
}

// An ongoing fast-drain finding among the recent ones: only then is the
// battery gauge read for the status item.
bool hasOngoingFastDrain(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    if (finding.rule == FindingRule::fastDrain && finding.period.ongoing) {
      return true;
    }
  }
  return false;
}

void finish(const std::function<void()>& done) {
  if (done) {
    done();
  }
}

}  // namespace

AppModel::AppModel(LaunchOptions options, std::string databasePath, bool isDefaultDatabase,
                   std::shared_ptr<LiveSampling> sampler, std::shared_ptr<LiveClock> clock,
                   AppEnvironment environment, std::chrono::nanoseconds liveInterval,
                   const std::map<std::string, std::string>& processEnvironment, UserDefaults& defaults,
                   AppModelFactory factory, QObject* parent)
    : QObject(parent),
      windowRequestCount_([this] { emit windowRequestCountChanged(); }, 0),
      settingsRequestCount_([this] { emit settingsRequestCountChanged(); }, 0),
      section_([this] { emit sectionChanged(); }, options.openSection.value_or(AppSection::now)),
      status_([this] { emit statusChanged(); }),
      baseline_([this] { emit baselineChanged(); }),
      isPopoverVisible_([this] { emit isPopoverVisibleChanged(); }, false),
      menuBarTelemetry_([this] { emit menuBarTelemetryChanged(); }),
      isWindowVisible_([this] { emit isWindowVisibleChanged(); }, false),
      databasePath_(std::move(databasePath)),
      options_(std::move(options)),
      environment_(std::move(environment)),
      sampler_(std::move(sampler)),
      clock_(std::move(clock)),
      runner_(factory.runner ? factory.runner : ThreadPoolRunner::shared()) {
  if (!factory.store) {
    throw std::logic_error("the app model factory makes no store");
  }
  store_ = factory.store(databasePath_);
  live_ = std::make_unique<LiveMonitor>(sampler_, clock_, liveInterval, std::nullopt, runner_);

  userStatePath_ = UserStateLocation::databasePath(databasePath_, options_.userDatabasePath, processEnvironment);
  agentDatabases_ = AgentDatabases::of(databasePath_, isDefaultDatabase, userStatePath_);
  std::string author = factory.loginName ? factory.loginName() : std::string();
  if (author.empty()) {
    author = fallbackAuthor;
  }
  // Each model reads through a store of its own on the same database.
  const auto context = [&] {
    return SectionModelContext{factory.store(databasePath_), environment_, defaults, userStatePath_, author,
                               agentDatabases_, runner_, databasePath_};
  };
  report_ = made(factory.report, context(), "report");
  popoverHistory_ = made(factory.popoverHistory, context(), "popover history");
  dayTimeline_ = made(factory.dayTimeline, context(), "day timeline");
  // Built without defaults, so that the remembered span comes in through
  // the same setter as the user's choice.
  dayTimeline_->attachDefaults(defaults);
  week_ = made(factory.week, context(), "week");
  nowHistory_ = made(factory.nowHistory, context(), "Now history");
  batteryForecast_ = std::make_unique<BatteryForecastModel>(factory.store(databasePath_), environment_);
  findings_ = made(factory.findings, context(), "findings");
  knowPower(defaults, factory.machinePower);
  observeContentSources();

  launchWindowRequested_ = options_.openSection.has_value();
}

AppModel::~AppModel() {
  if (refreshLoop_) {
    refreshLoop_->cancel();
  }
  if (keptDataDrop_) {
    keptDataDrop_->cancel();
  }
}

// MARK: observed fields

void AppModel::setCollector(std::shared_ptr<CollectorController> collector) {
  collector_ = std::move(collector);
  emit collectorChanged();
}

void AppModel::setSection(AppSection section) {
  if (!section_.set(section)) {
    return;
  }
  DebugLog::section(section);
  updateActivity();
  if (isWindowVisible_.get()) {
    later([this] { loadSection(); });
  }
}

void AppModel::raise(ObservedValue<int64_t>& counter) {
  if (counter.get() == std::numeric_limits<int64_t>::max()) {
    std::fputs("quillmere: a window request counter ran past its largest value\n", stderr);
    std::abort();
  }
  counter.set(counter.get() + 1);
}

// MARK: activity

void AppModel::setPopoverVisible(bool visible) {
  if (!isPopoverVisible_.set(visible)) {
    return;
  }
  DebugLog::popoverVisibility(visible);
  updateActivity();
}

void AppModel::setWindowVisible(bool visible) {
  if (!isWindowVisible_.set(visible)) {
    return;
  }
  DebugLog::windowVisibility(visible);
  updateActivity();
}

bool AppModel::isShowingFindings() const {
  return isPopoverVisible_.get() || (isWindowVisible_.get() && section_.get() == AppSection::findings);
}

void AppModel::updateActivity() {
  const bool showsNow = isWindowVisible_.get() && section_.get() == AppSection::now;
  live_->setViewer(popoverViewer, isPopoverVisible_.get());
  live_->setViewer(windowNowViewer, showsNow);
  if (!showsNow && (nowHistory_->selection() || nowHistory_->hasRangeSelection())) {
    nowHistory_->select(std::nullopt, live_->history().elements());
  }
  if (isPopoverVisible_.get() || isWindowVisible_.get()) {
    if (keptDataDrop_) {
      keptDataDrop_->cancel();
      keptDataDrop_.reset();
    }
    if (refreshLoop_) {
      later([this] { refresh(); });
    } else {
      DebugLog::storeRefreshStarted();
      const CancellationToken token;
      refreshLoop_ = token;
      later([this, token] { refreshLoop(QPointer<AppModel>(this), clock_, token); });
    }
  } else if (refreshLoop_) {
    refreshLoop_->cancel();
    refreshLoop_.reset();
    DebugLog::storeRefreshStopped();
    // Nothing on screen reads the store now: what it keeps for quick
    // repeated reads goes after a while, and the app shrinks in the tray.
    const CancellationToken token;
    keptDataDrop_ = token;
    clock_->sleep(keptDataAfterHiding, token, [self = QPointer<AppModel>(this), token](SleepResult slept) {
      if (self && slept == SleepResult::elapsed && !token.isCancelled()) {
        self->keptDataDrop_.reset();
        self->store_->dropKeptData();
        DebugLog::storeKeptDataDropped();
      }
    });
  }
}

void AppModel::later(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

AsyncTask AppModel::refreshLoop(QPointer<AppModel> model, std::shared_ptr<LiveClock> clock,
                                CancellationToken token) {
  while (!token.isCancelled()) {
    if (model) {
      co_await model->refreshing();
    }
    // The wait's result is named before it is compared (see AsyncTask.h).
    const SleepResult slept = co_await clock->sleepFor(refreshInterval, token);
    if (slept != SleepResult::elapsed) {
      co_return;
    }
  }
}

// MARK: refresh pass and loads
//
// The coroutines below check that the model still exists only after the
// answers of the store, the runner and the clock, which outlive it. The
// section models and the forecast never answer once they are gone, and they
// go with this model, as do this model's own operations.

void AppModel::refresh(std::function<void()> done) { refreshPass(std::move(done)); }

AsyncTask AppModel::refreshPass(std::function<void()> done) {
  if (!isPopoverVisible_.get() && !isWindowVisible_.get()) {
    finish(done);
    co_return;
  }
  const QPointer<AppModel> self(this);
  const int64_t asked = askStatus();
  const DatabaseStatus read = co_await store_->status();
  if (!self) {
    co_return;
  }
  setStatus(asked, read);
  // The newest status, which a read asked after this one may have given.
  const std::optional<DatabaseStatus> status = status_.get();
  co_await batteryForecast_->refreshing(status);
  if (isPopoverVisible_.get()) {
    co_await nowHistory_->loading(status, nowHistory_->popoverRange());
    co_await popoverHistory_->loading(status);
    co_await findings_->refreshing(status);
    co_await refreshingBaseline(status);
  }
  if (isWindowVisible_.get()) {
    co_await loadingSection();
  }
  if (self && DatabaseStatus::hasSamples(status_.get())) {
    // Once the screens have drawn what was loaded, the Week section's
    // reports are read ahead at the lowest priority, so its first opening
    // is a repeated answer.
    later([this] { store_->warmUsage(WeekModel::reportPeriods(environment_.now(), environment_.timeZone())); });
  }
  finish(done);
}

void AppModel::loadSection(std::function<void()> done) { sectionLoad(std::move(done)); }

AsyncTask AppModel::sectionLoad(std::function<void()> done) {
  switch (section_.get()) {
    case AppSection::now:
      co_await nowHistory_->loading(status_.get(), nowHistory_->windowRange());
      nowHistory_->clearSelectionIfOutsideRange();
      co_await findings_->refreshing(status_.get());
      co_await refreshingBaseline(status_.get());
      break;
    case AppSection::timeline:
      co_await dayTimeline_->loading(status_.get());
      break;
    case AppSection::consumers:
      co_await report_->refreshing(status_.get());
      break;
    case AppSection::findings:
      co_await findings_->refreshing(status_.get());
      break;
    case AppSection::week: {
      // The findings the Week's regressions come from are read beside the
      // Week's own reads, not after them, and asked after them: the Week's
      // findings counts, which take the findings data's turn first, load
      // the data of both weeks, and those hold the last 7 days' data, so the
      // findings of those are answered without a load of their own.
      ReadAhead<std::monostate> weekLoad([&](ReadReply<std::monostate> reply) {
        week_->load(status_.get(), [reply = std::move(reply)] { reply(std::monostate{}); });
      });
      co_await findings_->refreshing(status_.get());
      co_await weekLoad.result();
      break;
    }
  }
  finish(done);
}

void AppModel::refreshStatus(std::function<void()> done) { statusRead(std::move(done)); }

AsyncTask AppModel::statusRead(std::function<void()> done) {
  const QPointer<AppModel> self(this);
  const int64_t asked = askStatus();
  const DatabaseStatus status = co_await store_->status();
  if (!self) {
    co_return;
  }
  setStatus(asked, status);
  finish(done);
}

void AppModel::refreshStatusIfChanged(std::function<void()> done) { changedStatusRead(std::move(done)); }

AsyncTask AppModel::changedStatusRead(std::function<void()> done) {
  const QPointer<AppModel> self(this);
  // Taken before the status: a change between the two is read again on the
  // next beat.
  const std::optional<DatabaseStamp> stamp = co_await store_->stamp();
  if (!self) {
    co_return;
  }
  if (!stamp || stamp != statusStamp_ || !status_.get()) {
    const int64_t asked = askStatus();
    const DatabaseStatus status = co_await store_->status();
    if (!self) {
      co_return;
    }
    setStatus(asked, status, stamp);
  }
  finish(done);
}

int64_t AppModel::askStatus() {
  if (statusAsked_ == std::numeric_limits<int64_t>::max()) {
    std::abort();
  }
  return ++statusAsked_;
}

void AppModel::setStatus(int64_t asked, const DatabaseStatus& status, std::optional<DatabaseStamp> stamp) {
  if (asked <= statusShown_) {
    return;
  }
  statusShown_ = asked;
  statusStamp_ = std::move(stamp);
  status_.set(status);
}

void AppModel::loadNowHistory(std::function<void()> done) { nowHistoryLoad(std::move(done)); }

AsyncTask AppModel::nowHistoryLoad(std::function<void()> done) {
  if (!isPopoverVisible_.get() && !isWindowVisible_.get()) {
    finish(done);
    co_return;
  }
  if (!status_.get()) {
    co_await refreshingStatus();
  }
  if (isPopoverVisible_.get()) {
    co_await nowHistory_->loading(status_.get(), nowHistory_->popoverRange());
  }
  if (isWindowVisible_.get() && section_.get() == AppSection::now) {
    co_await nowHistory_->loading(status_.get(), nowHistory_->windowRange());
  }
  finish(done);
}

// MARK: menu-bar check

void AppModel::runMenuBarChecks(CancellationToken token, std::function<void()> done) {
  menuBarChecks(std::move(token), std::move(done));
}

AsyncTask AppModel::menuBarChecks(CancellationToken token, std::function<void()> done) {
  const QPointer<AppModel> self(this);
  const std::shared_ptr<LiveClock> clock = clock_;
  while (!token.isCancelled() && self) {
    // While the popover or the Findings section is on screen, the refresh
    // loop keeps the same data current.
    if (!isShowingFindings()) {
      if (!isWindowVisible_.get()) {
        const int64_t asked = askStatus();
        const DatabaseStatus status = co_await store_->status();
        if (!self) {
          break;
        }
        setStatus(asked, status);
      }
      if (!token.isCancelled() && !isShowingFindings() && status_.get() && status_.get()->collectorRunning) {
        co_await findings_->refreshing(status_.get());
      }
      if (!token.isCancelled() && !isPopoverVisible_.get() && DatabaseStatus::hasSamples(status_.get())) {
        co_await nowHistory_->loading(status_.get(), nowHistory_->popoverRange());
      }
      if (hasOngoingFastDrain(findings_->recentRows())) {
        const std::shared_ptr<LiveSampling> sampler = sampler_;
        const auto readGauge = [sampler] { return sampler->telemetry(); };
        std::optional<PowerTelemetry> telemetry = co_await runner_->result(readGauge);
        if (!self) {
          break;
        }
        menuBarTelemetry_.set(std::move(telemetry));
      } else {
        menuBarTelemetry_.set(std::nullopt);
      }
      DebugLog::menuBarCheck(menuBarState());
    }
    const SleepResult slept = co_await clock->sleepFor(menuBarCheckInterval, token);
    if (slept != SleepResult::elapsed) {
      break;
    }
  }
  finish(done);
}

// MARK: links and sections

bool AppModel::open(std::string_view url) {
  const std::optional<AppLink> link = AppLink::parse(url);
  if (!link) {
    DebugLog::log([&] {
      return "link ignored: not a valid quillmere link (" + std::to_string(UnicodeText::characterCount(url)) +
             " characters)";
    });
    return false;
  }
  if (link->kind == AppLink::Kind::finding) {
    // Asked for first, so that the section coming on screen finds the
    // finding waiting and selects none of its own.
    findings_->openFinding(link->value);
    setSection(AppSection::findings);
    raise(windowRequestCount_);
    DebugLog::linkHandled(*link);
    return true;
  }
  const std::optional<AppDestination> destination = AppDestination::fromLinkName(link->value);
  if (!destination) {
    return false;
  }
  if (const std::optional<AppSection> section = destination->appSection()) {
    setSection(*section);
    raise(windowRequestCount_);
    DebugLog::linkHandled(*link);
  } else {
    raise(settingsRequestCount_);
    DebugLog::linkHandledSettings();
  }
  return true;
}

bool AppModel::takeLaunchWindowRequest() { return std::exchange(launchWindowRequested_, false); }

void AppModel::selectNowMoment(std::optional<Date> date) {
  nowHistory_->select(date, live_->history().elements());
}

// MARK: derived state

MenuBarState AppModel::menuBarState() const {
  if (collector_ && collector_->isPaused()) {
    return MenuBarState::paused;
  }
  const std::optional<DatabaseStatus>& status = status_.get();
  if (!status || !status->summary) {
    return MenuBarState::calm;
  }
  if (!status->collectorRunning) {
    return MenuBarState::paused;
  }
  if (status->summary->sampleCount < 1) {
    return MenuBarState::calm;
  }
  return findings_->recentRows().empty() ? MenuBarState::calm : MenuBarState::finding;
}

void AppModel::refreshBaseline(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  if (!DatabaseStatus::hasSamples(status)) {
    finish(done);
    return;
  }
  const Date now = environment_.now();
  const int64_t hour = UsualBaseline::hourStart(now, environment_.calendar);
  if (baselineHour_ == hour) {
    finish(done);
    return;
  }
  // Taken before the read, so that another call in this hour reads nothing
  // even while this read still runs.
  baselineHour_ = hour;
  baselineRead(UsualBaseline::windows(now, environment_.calendar, baselineWeeks),
               UsualBaseline::windowLabel(now, environment_.calendar, baselineLocale), std::move(done));
}

AsyncTask AppModel::baselineRead(std::vector<UsualWindow> windows, std::string label, std::function<void()> done) {
  const QPointer<AppModel> self(this);
  std::optional<UsualBaseline> baseline = co_await store_->baseline(windows, std::move(label), &UsualBaseline::make);
  if (!self) {
    co_return;
  }
  baseline_.set(baseline);
  DebugLog::baseline(baseline ? std::optional<int64_t>(baseline->usableWindows) : std::nullopt);
  finish(done);
}

SettingsContent AppModel::settingsContent() const {
  return SettingsContent::make(status_.get(), environment_.now(), environment_.timeZone());
}

std::string AppModel::agentPrompt() const {
  std::vector<std::string> ids;
  for (const Finding& finding : findings_->recentRows()) {
    ids.push_back(finding.id);
  }
  return AgentPrompt::text(std::nullopt, ids, agentDatabases_, agentToolPath());
}

std::optional<std::string> AppModel::agentToolPath() const {
  if (!collector_) {
    return std::nullopt;
  }
  return ShellQuoting::forDoubleQuotes(collector_->commandLineLink().runnablePath(), collector_->home());
}
