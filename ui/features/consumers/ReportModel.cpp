/*
 * Keeps the Consumers section's choices and data and decides when to reload them. refresh compares
 * a load key of period, newest sample and day, then starts the load coroutine when the key
 * changed. The coroutine reads the battery status, applies the default view, and then reads the
 * report, plus the battery usage for the battery metric, side by side. Results are applied only
 * while its MainLoad token is still current. Three flags make the setters behave differently while
 * the defaults run inside a load.
 */
#include "ui/features/consumers/ReportModel.h"

#include <algorithm>

#include <QPointer>

#include "ui/foundations/services/StateMessages.h"
#include "base/CLocale.h"
#include "ui/features/consumers/ConsumersPresentation.h"
#include "ui/foundations/services/ReadAhead.h"

// Each ObservedValue emits its own signal when it changes. The view starts at today and CPU with
// no battery until the first load reads the status.
ReportModel::ReportModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent)
    : QObject(parent),
      period_([this] { emit periodChanged(); }, ConsumerPeriod::today),
      metric_([this] { emit metricChanged(); }, ConsumerMetric::cpu),
      report_([this] { emit reportChanged(); }),
      battery_([this] { emit batteryChanged(); }),
      batteryStatus_([this] { emit batteryStatusChanged(); }, BatteryStatus::noBattery),
      load_([this] { emit isLoadingChanged(); }, [this] { emit errorChanged(); }),
      store_(std::move(store)),
      environment_(std::move(environment)) {}

// Does nothing when the period is unchanged. A change outside applyDefaults counts as the user's
// choice. Unless the period is set directly, it forgets the loaded key so a later refresh cannot
// skip, then loads without a callback.
void ReportModel::setPeriod(ConsumerPeriod period) {
  if (!period_.set(period)) {
    return;
  }
  if (!isApplyingDefaults_) {
    hasChosenView_ = true;
  }
  if (!isSettingPeriodDirectly_) {
    load_.forgetLoadedKey();
    load(nullptr);
  }
}

void ReportModel::setMetric(ConsumerMetric metric) {
  // Changes made while the defaults run neither load nor mark a choice. Only the battery metric
  // needs a load. Switching away from it keeps the old battery usage, which is unused there.
  if (!metric_.set(metric) || isApplyingDefaults_) {
    return;
  }
  hasChosenView_ = true;
  if (metric == ConsumerMetric::battery) {
    load_.forgetLoadedKey();
    load(nullptr);
  }
}

std::vector<ConsumerMetric> ReportModel::metrics() const {
  return ConsumerMetrics::offered(batteryStatus_.get().hasBattery);
}

std::vector<ConsumerPeriod> ReportModel::periods() const {
  std::vector<ConsumerPeriod> result;
  for (ConsumerPeriod period : ConsumerPeriods::all) {
    // Since unplugged is offered only when the status knows when the latest run started.
    if (period != ConsumerPeriod::sinceUnplugged || batteryStatus_.get().latestRunStart) {
      result.push_back(period);
    }
  }
  return result;
}

// Only today appends the day's start, so its key changes at midnight. Keys for other periods end
// with the separator.
std::string ReportModel::loadKey(ConsumerPeriod period, int64_t lastSampleAt, int64_t dayStart) {
  std::string key(toString(period));
  key += '|';
  key += CLocale::decimal(lastSampleAt);
  key += '|';
  if (period == ConsumerPeriod::today) {
    key += shortestDecimal(static_cast<double>(dayStart));
  }
  return key;
}

void ReportModel::refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) {
  const std::optional<int64_t> newestSample = RefreshKey::newestSample(status);
  // Without a newest sample, `done` runs at once and nothing loads.
  if (!newestSample) {
    if (done) {
      done();
    }
    return;
  }
  const int64_t lastSampleAt = *newestSample;
  // The day as the load starts: a load that ends after midnight still holds
  // the day before.
  const int64_t dayStart = environment_.calendar.startOfLocalDay(wholeUnixSeconds(environment_.now()));
  if (load_.hasLoaded(loadKey(period_.get(), lastSampleAt, dayStart))) {
    if (done) {
      done();
    }
    return;
  }
  load([this, lastSampleAt, dayStart, done = std::move(done)](bool applied) {
    // Only this refresh's own load, applied, marks its data as loaded. An
    // applied load was not overtaken, so the period is the one it read (the
    // defaults may have changed it on the way).
    if (applied) {
      load_.markLoaded(loadKey(period_.get(), lastSampleAt, dayStart));
    }
    if (done) {
      done();
    }
  });
}

// The token identifies this load within MainLoad. After each await, a destroyed model ends the
// coroutine without calling `finished`. The store pointer is held locally so the reads keep it
// alive.
AsyncTask ReportModel::load(std::function<void(bool applied)> finished) {
  const QPointer<ReportModel> self(this);
  const std::shared_ptr<StoreReads> store = store_;
  const auto finish = [&finished](bool applied) {
    if (finished) {
      finished(applied);
    }
  };
  const int64_t token = load_.start();
  const Date now = environment_.now();
  const int64_t at = wholeUnixSeconds(now);

  ReadResult<BatteryStatus> status = co_await store->batteryStatus(at);
  if (!self) {
    co_return;
  }
  // When MainLoad does not admit this token's status, nothing is applied.
  if (!load_.admits(token, status)) {
    finish(false);
    co_return;
  }
  // The status and defaults come before the range, so the first load reads the view they pick.
  // Inside, setPeriodDirectly avoids starting a nested load.
  batteryStatus_.set(status.value());
  applyDefaults();

  const PeriodRange range = ConsumerPeriods::range(period_.get(), now, environment_.calendar, status.value());
  // The battery usage does not depend on the report: both are read at once,
  // and the report's failure, should both fail, is the one shown.
  ReadAhead<UsageReport> reportRead([&](ReadReply<UsageReport> reply) {
    store->readReport(range.start, range.end, reportLimit, std::move(reply));
  });
  std::optional<ReadAhead<BatteryUsage>> usageRead;
  // Usage is read only on a machine with a battery under the battery metric. Otherwise battery_ is
  // set to nothing below.
  if (status.value().hasBattery && metric_.get() == ConsumerMetric::battery) {
    usageRead.emplace([&](ReadReply<BatteryUsage> reply) {
      store->readBatteryUsage(range.start, range.end, std::move(reply));
    });
  }
  ReadResult<UsageReport> report = co_await reportRead.result();
  if (!self) {
    co_return;
  }
  // The report is awaited first, so its failure wins. failIfCurrent records the error only for the
  // current token, and the last good data stays.
  if (!report.hasValue()) {
    load_.failIfCurrent(token, report.error());
    finish(false);
    co_return;
  }

  std::optional<BatteryUsage> battery;
  if (usageRead) {
    ReadResult<BatteryUsage> usage = co_await usageRead->result();
    if (!self) {
      co_return;
    }
    if (!usage.hasValue()) {
      load_.failIfCurrent(token, usage.error());
      finish(false);
      co_return;
    }
    battery = std::move(usage).value();
  }

  // A newer load started during the reads makes this one drop its results.
  if (!load_.isCurrent(token)) {
    finish(false);
    co_return;
  }
  // The report and battery usage change together before the load is marked succeeded.
  report_.set(std::move(report).value());
  battery_.set(std::move(battery));
  load_.succeed();
  finish(true);
}

// The flag stops setPeriod from forgetting the key and reloading, since applyDefaults already runs
// inside a load.
void ReportModel::setPeriodDirectly(ConsumerPeriod period) {
  isSettingPeriodDirectly_ = true;
  setPeriod(period);
  isSettingPeriodDirectly_ = false;
}

// Picks battery since unplugged only on the first status, and only when on battery with a known
// run. After that, choices the status no longer offers fall back to CPU and today.
void ReportModel::applyDefaults() {
  isApplyingDefaults_ = true;
  const BatteryStatus& status = batteryStatus_.get();
  if (!hasChosenView_) {
    hasChosenView_ = true;
    if (status.isOnBattery && status.latestRunStart) {
      setMetric(ConsumerMetric::battery);
      setPeriodDirectly(ConsumerPeriod::sinceUnplugged);
    }
  }
  const std::vector<ConsumerMetric> offered = metrics();
  if (std::find(offered.begin(), offered.end(), metric_.get()) == offered.end()) {
    setMetric(ConsumerMetric::cpu);
  }
  const std::vector<ConsumerPeriod> offeredPeriods = periods();
  if (std::find(offeredPeriods.begin(), offeredPeriods.end(), period_.get()) == offeredPeriods.end()) {
    setPeriodDirectly(ConsumerPeriod::today);
  }
  isApplyingDefaults_ = false;
}

std::optional<StateMessage> ReportModel::message(const std::optional<DatabaseStatus>& status,
                                                 bool settingsStarts) const {
  // Order of the notice: the database's first, then the load error, and an empty period only for a
  // loaded report with zero samples.
  if (std::optional<StateMessage> notice = StateMessages::database(status, settingsStarts)) {
    return notice;
  }
  if (load_.error()) {
    return StateMessage{"Cannot read the report", *load_.error(), "exclamationmark.triangle", std::nullopt};
  }
  if (!report_.get() || report_.get()->sampleCount != 0) {
    return std::nullopt;
  }
  return StateMessages::emptyPeriod(ConsumerPeriods::phrase(period_.get(), batteryStatus_.get().isOnBattery), status,
                                    environment_.now(), period_.get() != ConsumerPeriod::last14Days);
}

void ReportModel::observe(QObject* context, std::function<void()> changed) {
  // Connects six signals, leaving out isLoadingChanged. The connections end with `context`.
  for (auto signal : {&ReportModel::periodChanged, &ReportModel::metricChanged, &ReportModel::reportChanged,
                      &ReportModel::batteryChanged, &ReportModel::batteryStatusChanged, &ReportModel::errorChanged}) {
    connect(this, signal, context, changed);
  }
}

// Nothing before the first report. The battery usage is passed along, and only the battery metric
// reads it.
std::optional<ConsumersContent> ReportModel::consumersContent(ConsumerScope scope) const {
  if (!report_.get()) {
    return std::nullopt;
  }
  return ConsumersPresentation::content(*report_.get(), scope, metric_.get(), period_.get(), battery_.get(),
                                        batteryStatus_.get().isOnBattery);
}
