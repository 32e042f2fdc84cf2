// The app model's bridges from its models to the popover's and the Now
// section's content builders.
// The builders come before any Qt header: Qt defines the macro `slots`,
// a name they use.
#include "ui/features/now/NowWindowPresentation.h"
#include "ui/features/popover/PopoverHistoryPresentation.h"
#include "ui/features/popover/PopoverNowPresentation.h"

#include <QLocale>

#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/StateMessages.h"
#include "ui/model/AppModel.h"

void AppModel::observeContentSources() {
  const auto both = [this] {
    emit popoverContentChanged();
    emit nowWindowContentChanged();
  };
  const auto popover = [this] { emit popoverContentChanged(); };
  const auto window = [this] { emit nowWindowContentChanged(); };
  for (const auto signal : {&AppModel::statusChanged, &AppModel::baselineChanged}) {
    connect(this, signal, this, both);
  }
  // The notices read the collector's state: a new controller and each change of its state.
  connect(this, &AppModel::collectorChanged, this, [this] {
    disconnect(collectorState_);
    if (collector_) {
      collectorState_ =
          connect(collector_.get(), &CollectorController::stateChanged, this, &AppModel::collectorStateChanged);
    }
    emit collectorStateChanged();
  });
  connect(this, &AppModel::collectorStateChanged, this, both);
  for (const auto signal : {&LiveMonitor::latestChanged, &LiveMonitor::glanceChanged, &LiveMonitor::historyChanged,
                            &LiveMonitor::powerSourcesChanged}) {
    connect(live_.get(), signal, this, both);
  }
  connect(batteryForecast_.get(), &BatteryForecastModel::wattsChanged, this, both);
  nowHistory_->observe(this, popover, window);
  popoverHistory_->observe(this, popover);
  findings_->observe(this, both);

  const auto timeline = [this] { emit timelineContentChanged(); };
  const auto week = [this] { emit weekContentChanged(); };
  dayTimeline_->observe(this, timeline);
  connect(live_.get(), &LiveMonitor::latestChanged, this, timeline);
  connect(live_.get(), &LiveMonitor::powerSourcesChanged, this, timeline);
  connect(batteryForecast_.get(), &BatteryForecastModel::wattsChanged, this, timeline);
  week_->observe(this, week);
  findings_->observe(this, week);
  // The week reads of the machine only whether it may have a battery, so it
  // is drawn anew only when that changes.
  connect(live_.get(), &LiveMonitor::batteryPossibleChanged, this, week);
}

std::optional<StateMessage> AppModel::contentNotice(Date now) const {
  const std::optional<DatabaseStatus>& status = status_.get();
  if (!status) {
    return std::nullopt;
  }
  if (std::optional<StateMessage> database = StateMessages::database(status, settingsStartsCollector())) {
    return database;
  }
  // The lock may have been taken since the status was read: the collector's
  // state, followed while this notice rests on it, says so first.
  if (collector_ && collector_->state().isRecording()) {
    return std::nullopt;
  }
  return StateMessages::notRecording(status, now, settingsStartsCollector());
}

bool AppModel::settingsStartsCollector() const { return collector_ && collector_->state().canStart(); }

bool AppModel::noticeAwaitsCollector() const {
  const std::optional<DatabaseStatus>& status = status_.get();
  return status && (!status->collectorRunning || !DatabaseStatus::hasSamples(status));
}

PopoverNowPresentation::Inputs AppModel::contentInputs(NowRange range, Date now) const {
  PopoverNowPresentation::Inputs inputs{
      .frame = live_->latest(),
      .glance = live_->glance(),
      .history = live_->history().elements(),
      .baseline = baseline_.get(),
      .findings = findings_->recentRows(),
      .notice = contentNotice(now),
      .range = range,
      .stored = nowHistory_->storedPoints(range),
      .now = now,
      .moment = std::nullopt,
      .timeZone = TimeZone::current(),
      .locale = QLocale::system().name().toStdString(),
      .forecastWatts = batteryForecast_->watts(),
  };
  inputs.chartMetric = inputs.openingMetric();
  return inputs;
}

PopoverNowContent AppModel::popoverNowContent() const {
  const Date now = environment_.now();
  return PopoverNowPresentation::content(contentInputs(nowHistory_->popoverRange(), now));
}

std::set<PopoverTab> AppModel::disabledPopoverTabs() const {
  if (DatabaseStatus::hasSamples(status_.get())) {
    return {};
  }
  return {PopoverTab::battery, PopoverTab::today};
}

NowWindowContent AppModel::nowWindowContent() const {
  const Date now = environment_.now();
  PopoverNowPresentation::Inputs inputs = contentInputs(nowHistory_->windowRange(), now);
  // A moment left over from a cleared selection is not shown.
  const bool selected = nowHistory_->selection() || nowHistory_->hasRangeSelection();
  inputs.moment = selected ? nowHistory_->moment() : std::nullopt;
  inputs.timeZone = environment_.timeZone();
  // Until the person picks a metric, the chart opens on CPU where no power is measured.
  inputs.chartMetric = nowHistory_->windowMetricChosen() ? nowHistory_->windowMetric() : inputs.openingMetric();
  return NowWindowPresentation::content(inputs, now);
}

PopoverHistoryContent AppModel::popoverHistoryContent(PopoverTab tab) const {
  return PopoverHistoryPresentation::content(popoverHistory_->data(tab), tab, live_->latest(), live_->powerSources(),
                                             findings_->recentRows(), environment_.now(), environment_.timeZone(),
                                             batteryForecast_->watts());
}

void AppModel::refreshPopoverHistory(std::function<void()> done) { popoverHistory_->load(status_.get(), std::move(done)); }

void AppModel::selectNowRange(std::optional<ClosedDateRange> stretch) { nowHistory_->selectRange(stretch); }
