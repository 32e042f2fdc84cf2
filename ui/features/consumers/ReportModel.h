#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

#include "ui/foundations/program/StateMessage.h"
#include "core/reader/BatteryStatus.h"
#include "core/reader/BatteryUsage.h"
#include "core/reader/UsageReport.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/features/consumers/ConsumerScope.h"
#include "ui/features/consumers/ConsumersContent.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/services/MainLoad.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/features/consumers/ReportContract.h"
#include "ui/foundations/services/StoreReads.h"

// The Consumers section's model: the chosen period and metric, the usage
// report of that period (and for the battery metric what drained the
// battery), the battery's state, and the section's notice. The first load
// picks the view from the battery: on battery with a known run, battery
// drain since unplugged. Main thread only; every property signals only when
// it really changes, and a failed load keeps the last good data.
class ReportModel final : public QObject, public ReportContract {
  Q_OBJECT

 public:
  // The list limit of the usage report.
  static constexpr int64_t reportLimit = 50;

  ReportModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent = nullptr);

  ConsumerPeriod period() const override { return period_.get(); }
  // A new period loads at once (the pickers' write).
  void setPeriod(ConsumerPeriod period) override;
  ConsumerMetric metric() const override { return metric_.get(); }
  // A new metric loads only for the battery: the report holds every other one.
  void setMetric(ConsumerMetric metric) override;

  const std::optional<UsageReport>& report() const { return report_.get(); }
  // Present only after a load for the battery metric on a machine with a battery.
  const std::optional<BatteryUsage>& battery() const { return battery_.get(); }
  const BatteryStatus& batteryStatus() const override { return batteryStatus_.get(); }
  // The user's sentence for the newest load's failure.
  const std::optional<std::string>& error() const { return load_.error(); }
  bool isLoading() const { return load_.isLoading(); }
  // The key of the data the last refresh loaded without an error.
  const std::optional<std::string>& loadedKey() const { return load_.loadedKey(); }

  // The metrics and periods offered for the battery status.
  std::vector<ConsumerMetric> metrics() const override;
  std::vector<ConsumerPeriod> periods() const override;

  // Loads unless the data for `status`'s newest sample, the choices and
  // (for today) the day is loaded already. `done` runs on the main thread
  // when the refresh is over, unless the model went away meanwhile.
  // (`refreshing(status)` is the same in a coroutine.)
  void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr) override;

  // The notice that replaces or tops the list: the database's, the failed
  // load's, or that the period holds no sample.
  std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override;
  // The list for a scope; none before a report was loaded.
  std::optional<ConsumersContent> consumersContent(ConsumerScope scope) const override;
  void observe(QObject* context, std::function<void()> changed) override;

  // The refresh key: period, newest sample and, for today, the day's start.
  static std::string loadKey(ConsumerPeriod period, int64_t lastSampleAt, int64_t dayStart);

 signals:
  void periodChanged();
  void metricChanged();
  void reportChanged();
  void batteryChanged();
  void batteryStatusChanged();
  void errorChanged();
  void isLoadingChanged();

 private:
  // Runs one load; `finished` gets whether this load's own result was
  // applied (it was current and every read succeeded).
  AsyncTask load(std::function<void(bool applied)> finished);
  void applyDefaults();
  void setPeriodDirectly(ConsumerPeriod period);

  ObservedValue<ConsumerPeriod> period_;
  ObservedValue<ConsumerMetric> metric_;
  ObservedValue<std::optional<UsageReport>> report_;
  ObservedValue<std::optional<BatteryUsage>> battery_;
  ObservedValue<BatteryStatus> batteryStatus_;
  MainLoad<std::string> load_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  bool hasChosenView_ = false;
  bool isApplyingDefaults_ = false;
  bool isSettingPeriodDirectly_ = false;
};
