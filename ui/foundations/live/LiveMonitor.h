#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>

#include "ui/foundations/program/RingBuffer.h"
#include "desktop/AsyncTask.h"
#include "desktop/BackgroundRunner.h"
#include "ui/foundations/services/CancellationToken.h"
#include "ui/foundations/services/LiveClock.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/live/LiveGlance.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/live/LiveSampling.h"
#include "ui/foundations/environment/ObservedValue.h"

// Samples the machine inside the app while something on screen shows live
// numbers. Screens register as viewers by name ("popover", "window-now");
// a run goes on while at least one is registered: a baseline reading and a
// glance first, then a frame every interval, each reading and frame made on
// the background runner and applied here. Between runs nothing is sampled.
//
// Lives on the main thread. Each observed field has its change signal,
// emitted only when the field really changes.
class LiveMonitor final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::nanoseconds defaultInterval = std::chrono::seconds(2);
  static constexpr std::chrono::nanoseconds defaultFirstInterval = std::chrono::milliseconds(500);
  static constexpr std::chrono::seconds historyWindow{300};
  // Apps at or below this draw are left out of history points.
  static constexpr double historyMinimumWatts = 0.005;

  // `firstInterval` (the wait before a run's first frame) defaults to
  // `defaultFirstInterval`, and is never longer than `interval`.
  LiveMonitor(std::shared_ptr<LiveSampling> sampler, std::shared_ptr<LiveClock> clock,
              std::chrono::nanoseconds interval, std::optional<std::chrono::nanoseconds> firstInterval = std::nullopt,
              std::shared_ptr<BackgroundRunner> runner = ThreadPoolRunner::shared(), QObject* parent = nullptr);
  // Ends a run at its next step; a background step in flight finishes and
  // its result is dropped.
  ~LiveMonitor() override;

  // The first interval for an interval and an optional asked-for one.
  static std::chrono::nanoseconds firstIntervalFor(std::chrono::nanoseconds interval,
                                                   std::optional<std::chrono::nanoseconds> firstInterval);
  // The history's capacity: the window divided by the interval (at least
  // 1 ms), rounded up, at least 1.
  static int64_t historyCapacity(std::chrono::nanoseconds interval);

  const std::optional<LiveFrame>& latest() const { return latest_.get(); }
  // Whether the machine may have a battery and a power meter, from what it,
  // its history and the last launch said (PowerPresence::decide); the
  // newest live reading speaks for the machine.
  const PowerSources& powerSources() const { return powerSources_.get(); }
  bool batteryPossible() const { return powerSources_.get().battery; }
  // The witnesses besides the live readings: the machine as it showed at
  // start (a live reading takes its place), the history, the last launch.
  void learnMachinePower(const PowerSources& machine);
  void learnRecordedPower(const std::optional<PowerSources>& recorded);
  void rememberPower(const std::optional<PowerSources>& remembered);
  const std::optional<LiveGlance>& glance() const { return glance_.get(); }
  const RingBuffer<LiveHistoryPoint>& history() const { return history_.get(); }
  bool isRunning() const { return isRunning_.get(); }
  // Full readings taken since launch, across runs.
  int64_t readingCount() const { return readingCount_.get(); }

  std::chrono::nanoseconds interval() const { return interval_; }
  std::chrono::nanoseconds firstInterval() const { return firstInterval_; }
  const std::set<std::string>& viewers() const { return viewers_; }
  bool hasViewers() const { return !viewers_.empty(); }

  // Adds (`visible`) or removes a viewer. The first viewer starts a run, the
  // last one's removal stops it; anything else changes only the set.
  void setViewer(const std::string& name, bool visible);

  // Starts a run (the viewers normally do).
  void start();
  // Stops the run; latest, glance, history and the reading count stay.
  void stop();

  // Applies one measured interval, with or without a frame: counts the
  // reading, and with a frame updates `latest` and the history.
  void apply(std::optional<LiveFrame> frame);

 signals:
  void latestChanged();
  void powerSourcesChanged();
  // The battery part of the power sources changed.
  void batteryPossibleChanged();
  void glanceChanged();
  void historyChanged();
  void isRunningChanged();
  void readingCountChanged();

 private:
  // What a run keeps of the monitor: it holds the monitor only weakly.
  struct RunContext {
    QPointer<LiveMonitor> monitor;
    std::shared_ptr<LiveSampling> sampler;
    std::shared_ptr<LiveClock> clock;
    std::shared_ptr<BackgroundRunner> runner;
    std::chrono::nanoseconds interval;
    std::chrono::nanoseconds firstInterval;
    std::chrono::nanoseconds startInstant;
    CancellationToken token;
  };
  static AsyncTask run(RunContext context);

  ObservedValue<std::optional<LiveFrame>> latest_;
  // Decides the power sources again from `powerEvidence_`.
  void decidePower();

  PowerEvidence powerEvidence_;
  ObservedValue<PowerSources> powerSources_;
  ObservedValue<std::optional<LiveGlance>> glance_;
  ObservedValue<RingBuffer<LiveHistoryPoint>> history_;
  ObservedValue<bool> isRunning_;
  ObservedValue<int64_t> readingCount_;
  std::shared_ptr<LiveSampling> sampler_;
  std::shared_ptr<LiveClock> clock_;
  std::shared_ptr<BackgroundRunner> runner_;
  std::chrono::nanoseconds interval_;
  std::chrono::nanoseconds firstInterval_;
  std::set<std::string> viewers_;
  // The running run's token; absent while idle.
  std::optional<CancellationToken> loop_;
};
