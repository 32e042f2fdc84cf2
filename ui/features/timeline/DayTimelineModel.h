#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "ui/foundations/program/StateMessage.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/CancellationToken.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/timeline/DayTimelineContract.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/foundations/environment/LoadGeneration.h"
#include "ui/foundations/services/MainLoad.h"
#include "ui/foundations/services/RunningLoad.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/StoreReads.h"
#include "ui/foundations/services/Task.h"
#include "ui/features/timeline/TimelineMomentData.h"
#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineSpan.h"
#include "ui/features/timeline/TimelineWindow.h"

class UserDefaults;

// The Timeline section's model: the window the user looks at (a span and an
// optional pinned end) with the scope they chose for day windows, the data
// loaded for it, and the moment picked on the chart with what was read for
// it. Hour spans are read as the stretch ending at the window's end; a day
// window as the whole local day or the time on battery since unplugging,
// which the load chooses itself while the user has not, keeping its choice
// for the rest of that day. A load reads again only when the window, the
// scope, the day or the newest sample changed; an overtaken load's result is
// dropped, and so are the reads of it that have not begun (the window was
// stepped past, or a newer load started), so that the window shown is read
// first; a failed one keeps the data shown. Main thread only; every
// property signals only when it really changes.
class DayTimelineModel final : public QObject, public DayTimelineContract {
  Q_OBJECT

 public:
  // Where the chosen span is remembered, as its raw value ("6h").
  static constexpr const char* spanKey = "timelineSpan";
  // The list limit of every usage report read.
  static constexpr int64_t reportLimit = 50;

  // The scope a day load chose while the user chose none, and for which day.
  struct AutomaticScope {
    Date day;
    TimelineScope scope = TimelineScope::wholeDay;

    friend bool operator==(const AutomaticScope&, const AutomaticScope&) = default;
  };

  // The window starts at the span stored in `defaults` (which outlive the
  // model), or a day without them.
  DayTimelineModel(std::shared_ptr<StoreReads> store, AppEnvironment environment, UserDefaults* defaults = nullptr,
                   QObject* parent = nullptr);

  void attachDefaults(UserDefaults& defaults) override;
  // Where the loaded data learns the machine's boot; the system's by default.
  void setBootTime(std::function<std::optional<Date>()> bootTime) { bootTime_ = std::move(bootTime); }

  const TimelineWindow& window() const override { return window_.get(); }
  // A new window forgets the load key and the selection, and remembers a new
  // span in the defaults.
  void setWindow(TimelineWindow window);
  const std::optional<TimelineScope>& chosenScope() const override { return chosenScope_.get(); }
  // A new choice forgets the load key.
  void setChosenScope(std::optional<TimelineScope> scope) override;
  const std::optional<DayTimelineData>& data() const override { return data_.get(); }
  const std::optional<std::string>& error() const override { return load_.error(); }
  bool isLoading() const override { return load_.isLoading(); }
  std::optional<Date> selection() const override { return selection_.get(); }
  // A new selection drops the moment read for the old one.
  void setSelection(std::optional<Date> selection) override;
  const std::optional<TimelineMomentData>& moment() const override { return moment_.get(); }
  // The key of the last load that ended without an error.
  const std::optional<std::string>& loadedKey() const { return load_.loadedKey(); }
  const std::optional<AutomaticScope>& automatic() const { return automatic_; }

  // Conveniences for the screen, from the window at the environment's now.
  TimelineSpan span() const { return window_.get().span; }
  bool isLatest() const { return window_.get().isLatest(); }
  bool canGoForward() const { return window_.get().canGoForward(); }
  bool canGoBack() const;
  // The start of the local day the window shows.
  Date day() const;
  bool isToday() const;
  // The scope of the loaded data; none before the first load.
  std::optional<TimelineScope> scope() const;

  void load(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr) override;
  using DayTimelineContract::loading;
  void loadMoment(std::function<void()> done = nullptr) override;
  using DayTimelineContract::loadingMoment;

  void step(int64_t steps) override;
  void showLatest() override;
  void changeSpan(TimelineSpan span) override;
  void forgetAutomaticScope() override;

  std::optional<StateMessage> notice(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override;
  void observe(QObject* context, std::function<void()> changed) override;

  // What a load is asked for when nothing changed: span, end ("latest <day
  // start> <newest sample>" or the pinned end) and scope, such as
  // "1d|latest 1794528000.0 1794567600|automatic" or "6h|1794567600.0|wholeDay".
  // The whole seconds of a read's period, never empty: until stays after
  // since, also at local midnight.
  struct ReadPeriod {
    int64_t since = 0;
    int64_t until = 0;

    friend bool operator==(const ReadPeriod&, const ReadPeriod&) = default;
  };
  static ReadPeriod readPeriod(Date since, Date until);
  // Seconds since 1970 in the shortest form that reads back, "1794567600.0".
  static std::string secondsText(Date date);

  static std::string loadKey(const TimelineWindow& window, std::optional<TimelineScope> chosenScope, Date dayStart,
                             int64_t lastSampleAt);

 signals:
  void windowChanged();
  void chosenScopeChanged();
  void dataChanged();
  void errorChanged();
  void isLoadingChanged();
  void selectionChanged();
  void momentChanged();

 private:
  // What one load reads: none when it was overtaken, or the failure of its
  // first failing read.
  struct Loaded {
    std::optional<DayTimelineData> data;
    std::exception_ptr failure;
  };

  // Loads the data of the current window and applies it; with no error
  // afterwards, `key` becomes the load key.
  Task loadData(std::string key);
  // The day window of `day` up to `until`: the whole day or the time since
  // unplugging. Only its first and last steps touch the model.
  Task loadDay(int64_t token, std::shared_ptr<StoreReads> store, Date day, Date until, bool endsNow,
              Loaded* loaded);
  Task readMoment(Date selection, TimelinePoint point, Date end);

  ObservedValue<TimelineWindow> window_;
  ObservedValue<std::optional<TimelineScope>> chosenScope_;
  ObservedValue<std::optional<DayTimelineData>> data_;
  MainLoad<std::string> load_;
  ObservedValue<std::optional<Date>> selection_;
  ObservedValue<std::optional<TimelineMomentData>> moment_;
  std::shared_ptr<StoreReads> store_;
  AppEnvironment environment_;
  std::function<std::optional<Date>()> bootTime_;
  UserDefaults* defaults_ = nullptr;
  LoadGeneration momentGeneration_;
  std::optional<AutomaticScope> automatic_;
  // The newest load while it runs, for callers asking the same key.
  RunningLoad<std::string> running_;
  // The reads of the newest load are wanted until this is cancelled.
  std::optional<CancellationToken> wanted_;
  // Forgets the load key, and the running load for joining.
  void forgetLoad();
  // The newest load's reads that have not begun read nothing.
  void dropUnbegunReads();
};
