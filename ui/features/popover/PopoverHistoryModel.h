#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/features/popover/PopoverHistoryContract.h"
#include "ui/features/popover/PopoverHistoryData.h"
#include "ui/features/popover/PopoverTab.h"
#include "ui/foundations/services/StoreReads.h"

// The model behind the popover's Battery and Today tabs: the selected tab
// and what each history tab last read (the latest stretch on battery, or
// today), read again only when a new sample was recorded or a new local day
// began. A failed read keeps both tabs' data and sets `error` until the next
// success. Main thread only; every property signals only when it changes.
class PopoverHistoryModel final : public QObject, public PopoverHistoryContract {
  Q_OBJECT

 public:
  // The Battery tab looks this far back for a stretch on battery.
  static constexpr std::chrono::seconds batteryLookBack{86400};
  static constexpr int64_t batteryBucketSeconds = 60;
  static constexpr int64_t todayBucketSeconds = 300;
  // The list limit of every usage report read.
  static constexpr int64_t reportLimit = 50;
  // The Battery tab's period when there was no stretch on battery.
  static constexpr std::chrono::seconds emptyWindow{3600};

  PopoverHistoryModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, QObject* parent = nullptr);

  PopoverTab tab() const override { return tab_.get(); }
  // The popover's tab control.
  void setTab(PopoverTab tab) override;
  const std::optional<PopoverHistoryData>& battery() const { return battery_.get(); }
  const std::optional<PopoverHistoryData>& today() const { return today_.get(); }
  // The user's sentence for the last failed load.
  const std::optional<std::string>& error() const { return error_.get(); }
  // Battery's or Today's data; none for the Now tab.
  const std::optional<PopoverHistoryData>& data(PopoverTab tab) const override;
  void observe(QObject* context, std::function<void()> changed) override;
  // The key of the tab's last successful load.
  std::optional<std::string> loadedKey(PopoverTab tab) const;

  // Reads the selected history tab unless it was read for `status`'s newest
  // sample on this local day. Nothing happens on the Now tab or without
  // samples. `done` runs on the main thread when the load is over, unless
  // the model went away meanwhile. (`loading(status)` is the same in a
  // coroutine.)
  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr) override;

  // Reads what a history tab shows at `now`, `dayStart` being the local
  // start of that day: its timeline and its usage report (Battery: over the
  // latest stretch on battery of the last day, if any). The first failed
  // read is the result; after a failed timeline no report is read.
  void fetch(PopoverTab tab, Date now, Date dayStart, ReadReply<PopoverHistoryData> reply);
  // `co_await model.fetching(tab, now, dayStart)`.
  auto fetching(PopoverTab tab, Date now, Date dayStart) {
    return awaitRead<PopoverHistoryData>(
        [this, tab, now, dayStart](ReadReply<PopoverHistoryData> done) { fetch(tab, now, dayStart, done); });
  }

  // The freshness key: the newest sample's unix second, "|", and the day's
  // start in shortest decimal form ("1794571200|1794528000.0").
  static std::string loadKey(int64_t lastSampleAt, Date dayStart);

 signals:
  void tabChanged();
  void batteryChanged();
  void todayChanged();
  void errorChanged();

 private:
  AsyncTask loadTab(PopoverTab tab, Date now, Date dayStart, std::string key, std::function<void()> done);

  ObservedValue<PopoverTab> tab_;
  ObservedValue<std::optional<PopoverHistoryData>> battery_;
  ObservedValue<std::optional<PopoverHistoryData>> today_;
  ObservedValue<std::optional<std::string>> error_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  std::map<PopoverTab, std::string> loadedKeys_;
};
