#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "core/sampling/PowerTelemetry.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/agent/AgentDatabases.h"
#include "ui/model/AppModelFactory.h"
#include "ui/model/BatteryForecastModel.h"
#include "ui/foundations/services/CancellationToken.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/services/LiveClock.h"
#include "ui/foundations/live/LiveMonitor.h"
#include "ui/foundations/live/LiveSampling.h"
#include "ui/foundations/program/MenuBarState.h"
#include "ui/features/now/NowWindowContent.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/features/popover/PopoverHistoryContent.h"
#include "ui/features/popover/PopoverNowContent.h"
#include "ui/foundations/live/PopoverNowInputs.h"
#include "ui/features/popover/PopoverTab.h"
#include "ui/features/settings/SettingsContent.h"
#include "ui/features/timeline/TimelineScreenContent.h"
#include "ui/foundations/live/UsualBaseline.h"
#include "ui/features/week/WeekContent.h"

class CollectorController;
class UserDefaults;

// The app's one central model. It owns the live monitor, the section
// models, the battery forecast and its own store gateway, and holds what
// several screens share: the shown section, the database status, the usual
// baseline, the visibility of the popover and of the main window, the
// status item's battery reading and the counters through which it asks the
// app shell for a window.
//
// It works only while something is seen: live sampling while the popover or
// the Now section is on screen, a store refresh every minute while either
// view is visible, a section load when the shown section changes, and the
// menu-bar check every five minutes for the whole run.
//
// Main thread only. Each observed field has its change signal, emitted only
// when the field really changes; a new collector controller always signals.
// The asynchronous operations take a `done` callback that runs on the main
// thread when they are over, unless the model went away meanwhile, and have
// a `co_await` form; none of them fails.
class AppModel final : public QObject {
  Q_OBJECT

 public:
  // The pause between two passes of the store refresh loop and between two
  // menu-bar checks.
  static constexpr std::chrono::seconds refreshInterval{60};
  // How long the store keeps the data it holds for repeated reads once
  // neither the popover nor the window is visible.
  static constexpr std::chrono::seconds keptDataAfterHiding{30};
  static constexpr std::chrono::seconds menuBarCheckInterval{300};
  // The live monitor's viewers.
  static constexpr const char* popoverViewer = "popover";
  static constexpr const char* windowNowViewer = "window-now";
  // The baseline averages this many past weeks, labelled in this locale.
  static constexpr int baselineWeeks = 4;
  static constexpr std::string_view baselineLocale = "en_US_POSIX";
  // The user defaults' keys of the last launch's conclusion on the
  // machine's battery and power meter (Bools).
  static constexpr const char* hasBatteryKey = "machineHasBattery";
  static constexpr const char* measuresPowerKey = "machineMeasuresPower";
  // The author of user-state writes when the login name is empty.
  static constexpr const char* fallbackAuthor = "user";

  // Builds every model and service and starts nothing: no database is
  // opened and no task runs until the calls below. `isDefaultDatabase` says
  // that `databasePath` is the default database path; `defaults` (which
  // outlive the model) go to the Now history.
  AppModel(LaunchOptions options, std::string databasePath, bool isDefaultDatabase,
           std::shared_ptr<LiveSampling> sampler, std::shared_ptr<LiveClock> clock, AppEnvironment environment,
           std::chrono::nanoseconds liveInterval, const std::map<std::string, std::string>& processEnvironment,
           UserDefaults& defaults, AppModelFactory factory = AppModelFactory::standard(), QObject* parent = nullptr);
  // Stops the refresh loop; the models' reads in flight are dropped.
  ~AppModel() override;

  // Constants of the run.
  const std::string& databasePath() const { return databasePath_; }
  const LaunchOptions& options() const { return options_; }
  const AppEnvironment& environment() const { return environment_; }
  // The database path that texts for coding agents name; none for the default one.
  const std::optional<std::string>& promptDatabasePath() const { return agentDatabases_.database; }
  const std::string& userStatePath() const { return userStatePath_; }
  // The databases that texts for coding agents name, so that their commands
  // reach the collector database and the notes this app reads.
  const AgentDatabases& agentDatabases() const { return agentDatabases_; }

  // The models, owned for the model's whole life.
  LiveMonitor& live() const { return *live_; }
  ReportContract& report() const { return *report_; }
  FindingsContract& findings() const { return *findings_; }
  PopoverHistoryContract& popoverHistory() const { return *popoverHistory_; }
  DayTimelineContract& dayTimeline() const { return *dayTimeline_; }
  WeekContract& week() const { return *week_; }
  NowHistoryContract& nowHistory() const { return *nowHistory_; }
  BatteryForecastModel& batteryForecast() const { return *batteryForecast_; }

  // Observed fields.
  int64_t windowRequestCount() const { return windowRequestCount_.get(); }
  int64_t settingsRequestCount() const { return settingsRequestCount_.get(); }
  const std::shared_ptr<CollectorController>& collector() const { return collector_; }
  // Every call signals, also with the controller already held.
  void setCollector(std::shared_ptr<CollectorController> collector);
  // The last status says that no collector holds the database's lock, or that
  // its first sample has not come yet: the notice of the popover and the Now
  // section rests on the collector, and the screens that show it follow the
  // collector and the status meanwhile (CollectorFollow).
  bool noticeAwaitsCollector() const;
  // Settings offers to start the held collector (its state can start it):
  // the notices where nothing records tell the person to start recording
  // there only then. `collectorStateChanged` tells when it may change.
  bool settingsStartsCollector() const;
  AppSection section() const { return section_.get(); }
  // A different section signals, writes "section <raw value>", updates the
  // activity and, with the window visible, loads the new section.
  void setSection(AppSection section);
  const std::optional<DatabaseStatus>& status() const { return status_.get(); }
  const std::optional<UsualBaseline>& baseline() const { return baseline_.get(); }
  bool isPopoverVisible() const { return isPopoverVisible_.get(); }
  const std::optional<PowerTelemetry>& menuBarTelemetry() const { return menuBarTelemetry_.get(); }
  bool isWindowVisible() const { return isWindowVisible_.get(); }

  // Whether the store refresh loop runs.
  bool isRefreshing() const { return refreshLoop_.has_value(); }

  // Visibility of the popover and of the main window. A change writes its
  // line ("popover visible", "window hidden", …) and updates the activity.
  void setPopoverVisible(bool visible);
  void setWindowVisible(bool visible);

  // The popover is visible, or the window shows the Findings section.
  bool isShowingFindings() const;

  // One pass of the store refresh loop: with a view visible, the status,
  // the forecast, and what the popover and the window show.
  void refresh(std::function<void()> done = nullptr);
  auto refreshing() {
    return awaitDone([this](std::function<void()> done) { refresh(std::move(done)); });
  }
  // Loads the shown section's data, each step with the status current at
  // its start.
  void loadSection(std::function<void()> done = nullptr);
  auto loadingSection() {
    return awaitDone([this](std::function<void()> done) { loadSection(std::move(done)); });
  }
  // Reads the database status and publishes it.
  void refreshStatus(std::function<void()> done = nullptr);
  auto refreshingStatus() {
    return awaitDone([this](std::function<void()> done) { refreshStatus(std::move(done)); });
  }
  // The same on a beat that follows the database: reads the status only when
  // the database's stamp (DatabaseStamp) moved since this call's last read,
  // or none is known; otherwise nothing is read and nothing signals.
  void refreshStatusIfChanged(std::function<void()> done = nullptr);
  // Loads the stored Now series on screen (reading the status first when
  // none is known).
  void loadNowHistory(std::function<void()> done = nullptr);
  auto loadingNowHistory() {
    return awaitDone([this](std::function<void()> done) { loadNowHistory(std::move(done)); });
  }
  // The menu-bar check, at once and then every five minutes, until `token`
  // is cancelled; `done` runs when it ended.
  void runMenuBarChecks(CancellationToken token, std::function<void()> done = nullptr);

  // Handles a "quillmere://" link text; true when it was one the app acts on.
  bool open(std::string_view url);
  // True once when the launch options asked for the main window, then false.
  bool takeLaunchWindowRequest();
  // Selects the Now chart's moment at `date`; none clears the selection.
  void selectNowMoment(std::optional<Date> date);
  // Selects a stretch of the Now chart; none clears the selection.
  void selectNowRange(std::optional<ClosedDateRange> stretch);

  // What the popover's Now tab shows, built afresh from the models: the
  // live readings, the popover's chart range and stored series, the
  // baseline, the recent findings, the forecast and the notice; the
  // system's current zone and locale. `popoverContentChanged` tells when
  // any of them changed.
  PopoverNowContent popoverNowContent() const;
  // The Battery and Today tabs until the database holds samples.
  std::set<PopoverTab> disabledPopoverTabs() const;
  // What the Now section shows: as the popover, with the window's range,
  // metric and selected moment, in the environment's zone. Signalled by
  // `nowWindowContentChanged`.
  NowWindowContent nowWindowContent() const;
  // The Battery or Today tab's content (the placeholder for Now), in the
  // environment's zone. Signalled by `popoverContentChanged`.
  PopoverHistoryContent popoverHistoryContent(PopoverTab tab) const;
  // Loads the popover's selected history tab with the current status.
  void refreshPopoverHistory(std::function<void()> done = nullptr);
  // What the Timeline section shows: the day timeline's loaded window with
  // the live reading and the forecast, the controls of the window chosen now
  // and the selected moment's card; while the data loaded is another
  // window's (a step, a span change), only those controls with the reading
  // line; none before the first load. Signalled by `timelineContentChanged`.
  std::optional<TimelineScreenContent> timelineContent() const;
  // Loads the day timeline's current window with the current status.
  void reloadTimeline(std::function<void()> done = nullptr);
  auto reloadingTimeline() {
    return awaitDone([this](std::function<void()> done) { reloadTimeline(std::move(done)); });
  }
  // What the Week section shows: the loaded weeks with the findings of the
  // last seven days that came back after a fix, and whether the newest live
  // reading leaves room for a battery; none before the first load.
  // Signalled by `weekContentChanged`.
  std::optional<WeekContent> weekContent() const;
  // What the status item shows.
  MenuBarState menuBarState() const;
  // Recomputes the usual baseline once per clock hour, for a status with samples.
  void refreshBaseline(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr);
  auto refreshingBaseline(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refreshBaseline(status, std::move(done)); });
  }
  // The Settings window's lists, for now in the environment's zone.
  SettingsContent settingsContent() const;
  // The prompt about the recent findings for a coding agent.
  std::string agentPrompt() const;
  // Where the prompts say the command-line tool is (for double quotes): the
  // link of Settings › Command line while it is installed, else the bundle's
  // own tool; none without a collector controller.
  std::optional<std::string> agentToolPath() const;

 signals:
  void windowRequestCountChanged();
  void settingsRequestCountChanged();
  void collectorChanged();
  // A new controller, or the held controller's state changed.
  void collectorStateChanged();
  void sectionChanged();
  void statusChanged();
  void baselineChanged();
  void isPopoverVisibleChanged();
  void menuBarTelemetryChanged();
  void isWindowVisibleChanged();
  // Something the popover's content or the Now section's content reads changed.
  void popoverContentChanged();
  void nowWindowContentChanged();
  void timelineContentChanged();
  void weekContentChanged();

 private:
  // Connects every change of what the content bridges read to their signals.
  void observeContentSources();
  // Gathers what is known of the machine's battery and power meter into the
  // live monitor: the last launch's conclusion from `defaults`, the machine
  // at start through `machinePower`, and the history once the first status
  // has samples; every conclusion is kept in `defaults` for the next launch.
  void knowPower(UserDefaults& defaults, const std::function<PowerSources()>& machinePower);
  // The notice of both contents: the database's, else "Not recording"
  // unless the collector's state says one records.
  std::optional<StateMessage> contentNotice(Date now) const;
  // What both contents read for a chart range at `now`: no moment, the power
  // metric and the system's time zone until the caller says otherwise.
  PopoverNowPresentation::Inputs contentInputs(NowRange range, Date now) const;
  // Recomputes live viewers, the Now selection and the refresh loop from
  // the two flags and the section.
  void updateActivity();
  // Runs `work` from the event loop, after the current call returned; never
  // once the model is gone.
  void later(std::function<void()> work);
  static void raise(ObservedValue<int64_t>& counter);

  static AsyncTask refreshLoop(QPointer<AppModel> model, std::shared_ptr<LiveClock> clock, CancellationToken token);
  AsyncTask refreshPass(std::function<void()> done);
  AsyncTask sectionLoad(std::function<void()> done);
  AsyncTask statusRead(std::function<void()> done);
  AsyncTask changedStatusRead(std::function<void()> done);
  // The token of a status read about to be asked.
  int64_t askStatus();
  // Publishes a status read at `stamp` (none: not known), unless a read
  // asked after the one holding `asked` was published already: reads run
  // side by side, and one that opened the file before another user put
  // theirs in its place may answer after one that was refused, which it
  // must not undo (the sections would wait on a load nobody asks for).
  void setStatus(int64_t asked, const DatabaseStatus& status, std::optional<DatabaseStamp> stamp = std::nullopt);
  AsyncTask nowHistoryLoad(std::function<void()> done);
  AsyncTask menuBarChecks(CancellationToken token, std::function<void()> done);
  AsyncTask baselineRead(std::vector<UsualWindow> windows, std::string label, std::function<void()> done);

  ObservedValue<int64_t> windowRequestCount_;
  ObservedValue<int64_t> settingsRequestCount_;
  std::shared_ptr<CollectorController> collector_;
  // The held controller's state change, which the notices read.
  QMetaObject::Connection collectorState_;
  ObservedValue<AppSection> section_;
  ObservedValue<std::optional<DatabaseStatus>> status_;
  // The stamp at which the status shown was read, when a beat read it; any
  // other status read clears it, so that the next beat reads again.
  std::optional<DatabaseStamp> statusStamp_;
  // The tokens of the newest status read asked and of the newest published.
  int64_t statusAsked_ = 0;
  int64_t statusShown_ = 0;
  ObservedValue<std::optional<UsualBaseline>> baseline_;
  ObservedValue<bool> isPopoverVisible_;
  ObservedValue<std::optional<PowerTelemetry>> menuBarTelemetry_;
  ObservedValue<bool> isWindowVisible_;

  std::string databasePath_;
  LaunchOptions options_;
  AppEnvironment environment_;
  std::string userStatePath_;
  AgentDatabases agentDatabases_;
  std::shared_ptr<LiveSampling> sampler_;
  std::shared_ptr<LiveClock> clock_;
  std::shared_ptr<BackgroundRunner> runner_;
  std::shared_ptr<StoreReads> store_;

  std::unique_ptr<LiveMonitor> live_;
  std::unique_ptr<ReportContract> report_;
  std::unique_ptr<PopoverHistoryContract> popoverHistory_;
  std::unique_ptr<DayTimelineContract> dayTimeline_;
  std::unique_ptr<WeekContract> week_;
  std::unique_ptr<NowHistoryContract> nowHistory_;
  std::unique_ptr<BatteryForecastModel> batteryForecast_;
  std::unique_ptr<FindingsContract> findings_;

  // The running refresh loop's token; absent while neither view is visible.
  std::optional<CancellationToken> refreshLoop_;
  // The wait before the store drops its kept data; absent while a view is
  // visible or once they are dropped.
  std::optional<CancellationToken> keptDataDrop_;
  // The start (unix seconds) of the clock hour of the last baseline read.
  std::optional<int64_t> baselineHour_;
  bool launchWindowRequested_ = false;
  // The history was asked what it recorded of the machine's power sources.
  bool recordedPowerAsked_ = false;
};
