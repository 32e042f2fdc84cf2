/*
 * Drives LiveMonitor with a counting sampler, a virtual clock and either an inline or a manual
 * background runner, so every reading happens at a known virtual time and the test decides when
 * background work runs. Viewers registered with setViewer start and stop one sampling run. Each
 * run takes a baseline reading that gives the glance, then a frame after the first interval and
 * one per interval after that, each applied to latest, history and the reading count. The fixture
 * counts every signal and captures DebugLog lines stamped with the virtual clock's date, so the
 * tests check both the monitor's state and what it announced and logged.
 */
#include "ui/foundations/live/LiveMonitor.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "ui/foundations/program/DebugLog.h"
#include "tests/core/recording/RecorderFixtures.h"
#include "ui/foundations/services/InlineRunner.h"
#include "ui/foundations/services/ManualRunner.h"
#include "ui/foundations/live/VirtualLiveClock.h"

using namespace std::chrono_literals;
using namespace RecorderFixtures;

namespace live_monitor_test {

// Unix seconds 1700000000 is 22:13:20 UTC.
const Date startDate = dateFromUnixSeconds(1'700'000'000.0);

// Serves readings in which one app burns 1 J and 0.5 s of CPU per second of
// awake time, and counts every call.
class CountingSampler final : public LiveSampling {
 public:
  int reads = 0;
  int telemetryCalls = 0;
  int gpuCalls = 0;
  // Awake time between two readings; 0 makes a pair without a frame.
  uint64_t stepNs = 2 * secondNs;

  // Uptime grows by stepNs on each call. Busy's CPU is half the uptime and its energy equals the
  // uptime in nanojoules, so over any step it uses 50% CPU and 1 W. The battery's watts are 4 plus
  // the call number, so the first read gives 5 and the fifth gives 9. Used memory is 1000 bytes
  // times the call number.
  Reading read() override {
    ++reads;
    uptimeNs_ += stepNs;
    const uint64_t busy = uptimeNs_ / 2;
    Reading result = reading(uptimeNs_, {process(1, 10, Usage{busy, uptimeNs_, 0, 0}, app("Busy")),
                                         process(2, 10, Usage{}, app("Idle"))});
    result.system.battery = BatteryState{50, true, false, 4.0 + reads};
    result.system.memory.usedBytes = 1000 * static_cast<uint64_t>(reads);
    return result;
  }
  std::optional<PowerTelemetry> telemetry() override {
    ++telemetryCalls;
    // No system figure, so system watts come from the battery.
    return PowerTelemetry{std::nullopt, std::nullopt, 60.0, 30.0, std::nullopt};
  }
  std::optional<double> gpuUtilization() override {
    ++gpuCalls;
    return 12.5;
  }

 private:
  // Starts at 100 s, so the first reading's uptime is 102 s.
  uint64_t uptimeNs_ = 100 * secondNs;
};

// How many times each monitor signal was emitted.
struct Counts {
  int latest = 0;
  int glance = 0;
  int history = 0;
  int running = 0;
  int readings = 0;
};

LiveFrame frameAt(double secondsAfterStart, std::vector<LiveApp> apps = {}) {
  LiveFrame frame;
  frame.date = startDate + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsAfterStart));
  frame.apps = std::move(apps);
  return frame;
}

std::vector<double> historyDates(const LiveMonitor& monitor) {
  std::vector<double> dates;
  for (const auto& point : monitor.history().elements()) {
    dates.push_back(std::chrono::duration<double>(point.date - startDate).count());
  }
  return dates;
}

// DebugLog is enabled only during each test.
class LiveMonitorTest : public testing::Test {
 protected:
  void SetUp() override { DebugLog::setEnabled(true); }
  void TearDown() override {
    // The monitor goes first and the event loop runs once, so queued callbacks are delivered
    // before logging is turned off and the other members are destroyed.
    monitor_.reset();
    QCoreApplication::processEvents();
    DebugLog::setEnabled(false);
  }

  // Every signal is connected to a counter in counts_ before the test touches the monitor.
  LiveMonitor& make(std::shared_ptr<BackgroundRunner> runner, std::chrono::nanoseconds interval = 2s) {
    monitor_ = std::make_unique<LiveMonitor>(sampler_, clock_, interval, std::nullopt, std::move(runner));
    QObject::connect(monitor_.get(), &LiveMonitor::latestChanged, [this] { ++counts_.latest; });
    QObject::connect(monitor_.get(), &LiveMonitor::glanceChanged, [this] { ++counts_.glance; });
    QObject::connect(monitor_.get(), &LiveMonitor::historyChanged, [this] { ++counts_.history; });
    QObject::connect(monitor_.get(), &LiveMonitor::isRunningChanged, [this] { ++counts_.running; });
    QObject::connect(monitor_.get(), &LiveMonitor::readingCountChanged, [this] { ++counts_.readings; });
    return *monitor_;
  }

  // The log's lines without their line feeds.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    for (const auto& line : log_) {
      result.push_back(line.substr(0, line.size() - 1));
    }
    return result;
  }

  // Members are destroyed in reverse order, so monitor_ goes before clock_ and sampler_, which it
  // uses.
  std::shared_ptr<CountingSampler> sampler_ = std::make_shared<CountingSampler>();
  std::shared_ptr<VirtualLiveClock> clock_ = std::make_shared<VirtualLiveClock>(startDate);
  std::unique_ptr<LiveMonitor> monitor_;
  Counts counts_;
  std::vector<std::string> log_;
  // Log lines take their time from the virtual clock, so the first reads 22:13:20.000.
  DebugLog::OutputPin pin_{DebugLog::Output{[this] { return clock_->now(); },
                                            [this](std::string_view line) { log_.emplace_back(line); }}};
};


TEST(LiveMonitorSizesTest, FirstIntervalAndHistoryCapacityFollowTheInterval) {
  struct Case {
    std::chrono::nanoseconds interval;
    std::chrono::nanoseconds first;
    int64_t capacity;
  };
  // The first interval is the smaller of 500 ms and the interval. History capacity covers 300 s:
  // 300 s / 2 s = 150 and 300 s / 200 ms = 1500. A zero interval gives 300000, and one hour still
  // keeps one point.
  for (const Case& c : {Case{2s, 500ms, 150}, Case{200ms, 200ms, 1500}, Case{0s, 0s, 300000}, Case{1h, 500ms, 1}}) {
    const LiveMonitor monitor(std::make_shared<CountingSampler>(), std::make_shared<VirtualLiveClock>(), c.interval,
                              std::nullopt, std::make_shared<ManualRunner>());
    EXPECT_EQ(monitor.firstInterval(), c.first) << c.interval.count();
    EXPECT_EQ(monitor.history().capacity(), c.capacity) << c.interval.count();
    EXPECT_TRUE(monitor.history().isEmpty());
    EXPECT_FALSE(monitor.isRunning());
  }
  // In both cases shown, the result is the smaller of the two arguments.
  EXPECT_EQ(LiveMonitor::firstIntervalFor(2s, 3s), 2s);
  EXPECT_EQ(LiveMonitor::firstIntervalFor(2s, 1s), 1s);
}

TEST_F(LiveMonitorTest, ViewersStartOneRunAndTheLastOneLeavingStopsIt) {
  auto runner = std::make_shared<ManualRunner>();
  LiveMonitor& monitor = make(runner);

  // Removing a viewer that was never added changes nothing and logs nothing.
  monitor.setViewer("popover", false);  // never added: nothing at all
  EXPECT_TRUE(log_.empty());

  // A repeated viewer and a second viewer both join the same run, and only the first is named in
  // the start log line.
  monitor.setViewer("popover", true);
  monitor.setViewer("popover", true);
  monitor.setViewer("window-now", true);
  EXPECT_TRUE(monitor.isRunning());
  EXPECT_TRUE(monitor.hasViewers());
  // The runner holds the single baseline reading, unrun.
  EXPECT_EQ(runner->pendingCount(), 1u);  // one baseline reading: one run
  monitor.setViewer("popover", false);
  EXPECT_TRUE(monitor.isRunning());
  monitor.setViewer("window-now", false);
  EXPECT_FALSE(monitor.isRunning());
  EXPECT_FALSE(monitor.hasViewers());
  monitor.setViewer("window-now", false);
  // One start and one stop. Removing an absent viewer again emits nothing.
  EXPECT_EQ(counts_.running, 2);

  monitor.setViewer("window-now", true);
  monitor.setViewer("popover", true);
  monitor.setViewer("window-now", false);
  monitor.setViewer("popover", false);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[quillmere-app 22:13:20.000] live sampling started (viewers: popover)",
                         "[quillmere-app 22:13:20.000] live sampling stopped after 0 readings since launch",
                         "[quillmere-app 22:13:20.000] live sampling started (viewers: window-now)",
                         "[quillmere-app 22:13:20.000] live sampling stopped after 0 readings since launch",
                     }));
  // Both queued baselines still read, but their runs have stopped, so no glance is applied.
  runner->runAll();
  EXPECT_EQ(sampler_->reads, 2);  // both baselines finished, no more
  EXPECT_FALSE(monitor.glance().has_value());
}

TEST_F(LiveMonitorTest, GlanceFirstThenTheFirstFrameAfterTheFirstIntervalThenOneEveryInterval) {
  LiveMonitor& monitor = make(std::make_shared<InlineRunner>());
  monitor.setViewer("popover", true);

  // The baseline and the gauge: the glance, and no frame yet.
  EXPECT_EQ(sampler_->reads, 1);
  ASSERT_TRUE(monitor.glance().has_value());
  EXPECT_EQ(monitor.glance()->date, startDate);
  // 5 W = 4 + 1 from the first read.
  EXPECT_EQ(monitor.glance()->battery, (BatteryState{50, true, false, 5.0}));
  EXPECT_EQ(monitor.glance()->telemetry, (PowerTelemetry{std::nullopt, std::nullopt, 60.0, 30.0, std::nullopt}));
  EXPECT_EQ(monitor.glance()->systemWatts(), 5.0);
  EXPECT_FALSE(monitor.latest().has_value());

  clock_->advance(499ms);
  EXPECT_EQ(sampler_->reads, 1);
  // The first frame is due 500 ms after the start.
  clock_->advance(1ms);
  EXPECT_EQ(sampler_->reads, 2);
  ASSERT_TRUE(monitor.latest().has_value());
  const LiveFrame& first = *monitor.latest();
  EXPECT_EQ(first.date, startDate + 500ms);
  // The interval comes from the readings' uptimes (stepNs = 2 s), not from the 500 ms of clock
  // time.
  EXPECT_DOUBLE_EQ(first.intervalSeconds, 2.0);
  ASSERT_EQ(first.apps.size(), 2u);
  EXPECT_EQ(first.apps[0].group.name, "Busy");
  EXPECT_DOUBLE_EQ(first.apps[0].watts, 1.0);
  EXPECT_DOUBLE_EQ(first.apps[0].cpuPercent, 50.0);
  EXPECT_EQ(first.telemetry, (PowerTelemetry{std::nullopt, std::nullopt, 60.0, 30.0, std::nullopt}));
  EXPECT_EQ(first.gpuUtilizationPercent, 12.5);
  // Counts applied frames, not reads. The baseline is not one.
  EXPECT_EQ(monitor.readingCount(), 1);

  clock_->advance(1999ms);
  EXPECT_EQ(monitor.readingCount(), 1);
  clock_->advance(1ms);
  EXPECT_EQ(monitor.readingCount(), 2);
  clock_->advance(4s);
  // Frames at 0.5, 2.5, 4.5 and 6.5 s make 4, and reads are the baseline plus 4.
  EXPECT_EQ(monitor.readingCount(), 4);
  EXPECT_EQ(sampler_->reads, 5);
  // GPU use is asked once per frame. Telemetry is asked for the glance and once per frame.
  EXPECT_EQ(sampler_->gpuCalls, 4);
  EXPECT_EQ(sampler_->telemetryCalls, 5);  // the gauge and one per frame

  // The history: one point per frame, only apps above 0.005 W, used memory.
  ASSERT_EQ(monitor.history().count(), 4);
  const LiveHistoryPoint last = *monitor.history().last();
  EXPECT_EQ(last.date, startDate + 6500ms);
  EXPECT_EQ(last.wattsByApp, (std::unordered_map<ProcessGroup, double>{{app("Busy"), 1.0}}));
  // The fifth read has 5 × 1000 bytes used, and 9 W = 4 + 5.
  EXPECT_EQ(last.memoryUsedBytes, 5000.0);
  EXPECT_EQ(last.gpuPercent, 12.5);
  EXPECT_EQ(last.systemWatts, 9.0);  // the gauge has no system figure: the battery's

  monitor.setViewer("popover", false);
  // The event loop delivers the run's cancelled wait, after which a minute of virtual time brings
  // no read.
  QCoreApplication::processEvents();
  clock_->advance(1min);
  EXPECT_EQ(sampler_->reads, 5);
  EXPECT_FALSE(monitor.isRunning());
  EXPECT_TRUE(monitor.latest().has_value());  // kept after the stop
  EXPECT_EQ(counts_.glance, 1);
  EXPECT_EQ(counts_.readings, 4);
  // The stop line is stamped at the last frame's time, 6.5 s after start.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[quillmere-app 22:13:20.000] live sampling started (viewers: popover)",
                         "[quillmere-app 22:13:20.000] live glance after 0 ms",
                         "[quillmere-app 22:13:20.500] live first frame after 500 ms",
                         "[quillmere-app 22:13:26.500] live sampling stopped after 4 readings since launch",
                     }));
}

TEST_F(LiveMonitorTest, AReadingPairWithoutAFrameStillCountsAndTheNextUsesTheNewerReading) {
  LiveMonitor& monitor = make(std::make_shared<InlineRunner>());
  monitor.setViewer("popover", true);
  // A step of 0 makes the next pair's uptimes equal, so no frame.
  sampler_->stepNs = 0;
  clock_->advance(500ms);
  EXPECT_EQ(monitor.readingCount(), 1);
  EXPECT_FALSE(monitor.latest().has_value());
  EXPECT_TRUE(monitor.history().isEmpty());
  // No frame, so the GPU is not asked.
  EXPECT_EQ(sampler_->gpuCalls, 0);
  // The first-frame line goes with the first applied result.
  EXPECT_EQ(lines().back(), "[quillmere-app 22:13:20.500] live first frame after 500 ms");

  sampler_->stepNs = secondNs;
  clock_->advance(2s);
  EXPECT_EQ(monitor.readingCount(), 2);
  ASSERT_TRUE(monitor.latest().has_value());
  // The next frame spans 1 s from the frameless reading, not 3 s from the baseline.
  EXPECT_DOUBLE_EQ(monitor.latest()->intervalSeconds, 1.0);
  EXPECT_EQ(counts_.latest, 1);
}

TEST_F(LiveMonitorTest, HistoryKeepsPointsLessThanTheWindowOlderThanTheFrame) {
  LiveMonitor& monitor = make(std::make_shared<ManualRunner>());
  // Only apps above 0.005 W go into a history point. Exactly 0.005 W and zero are left out.
  const std::vector<LiveApp> apps{
      LiveApp{app("at threshold"), 0, 0.005, 0, 0, {}},
      LiveApp{app("above"), 0, 0.0051, 0, 0, {}},
      LiveApp{app("none"), 0, 0, 0, 0, {}},
  };
  monitor.apply(frameAt(0, apps));
  EXPECT_EQ(monitor.history().last()->wattsByApp, (std::unordered_map<ProcessGroup, double>{{app("above"), 0.0051}}));
  monitor.apply(frameAt(0.1));
  monitor.apply(frameAt(300));
  // The window is 300 s: the point at 0 is 300 s older than the frame at 300 and is dropped, while
  // 0.1 (299.9 s older) is kept.
  EXPECT_EQ(historyDates(monitor), (std::vector<double>{0.1, 300}));
  monitor.apply(frameAt(1000));
  // Each frame drops older points by its own date, and none is older than 900.
  monitor.apply(frameAt(900));  // a frame dated before the newest point keeps it
  EXPECT_EQ(historyDates(monitor), (std::vector<double>{1000, 900}));
  EXPECT_EQ(monitor.readingCount(), 5);
  // A reading without a frame counts but adds no history point.
  monitor.apply(std::nullopt);
  EXPECT_EQ(monitor.readingCount(), 6);
  EXPECT_EQ(monitor.history().count(), 2);
  // Five frames, five history signals. The reading without a frame announces none.
  EXPECT_EQ(counts_.history, 5);
}

TEST_F(LiveMonitorTest, TheSameFrameAppliedTwiceAnnouncesLatestOnce) {
  LiveMonitor& monitor = make(std::make_shared<ManualRunner>());
  monitor.apply(frameAt(1));
  monitor.apply(frameAt(1));
  // latest is announced only when the frame differs, but readings and history change on each
  // apply.
  EXPECT_EQ(counts_.latest, 1);
  EXPECT_EQ(counts_.readings, 2);
  EXPECT_EQ(counts_.history, 2);
}

TEST_F(LiveMonitorTest, BatteryPossibleTurnsOnlyWithAReadingThatShowsOrLacksABattery) {
  LiveMonitor& monitor = make(std::make_shared<ManualRunner>());
  int changes = 0;
  QObject::connect(&monitor, &LiveMonitor::batteryPossibleChanged, [&changes] { ++changes; });
  // Before any reading the machine may have one.
  EXPECT_TRUE(monitor.batteryPossible());
  // A reading without a frame does not decide anything.
  monitor.apply(std::nullopt);
  EXPECT_TRUE(monitor.batteryPossible());
  monitor.apply(frameAt(1));
  EXPECT_FALSE(monitor.batteryPossible());
  EXPECT_EQ(changes, 1);
  // Further readings without one announce nothing; a battery turns it back.
  monitor.apply(frameAt(3));
  EXPECT_EQ(changes, 1);
  LiveFrame withBattery = frameAt(5);
  withBattery.battery = BatteryState{80, false, true, 0};
  monitor.apply(withBattery);
  EXPECT_TRUE(monitor.batteryPossible());
  EXPECT_EQ(changes, 2);
  // A stop keeps what the newest reading showed.
  monitor.stop();
  EXPECT_TRUE(monitor.batteryPossible());
  EXPECT_EQ(changes, 2);
}

// Frames at 0.5, 2.5 … 10.5 s make six points. After the restart the baseline is at 610.5 s and
// the first frame at 611 s. That frame is more than 300 s newer than every kept point, so only it
// remains.
TEST_F(LiveMonitorTest, AfterATenMinuteStopTheNextRunsFirstFrameDropsAllOlderPoints) {
  LiveMonitor& monitor = make(std::make_shared<InlineRunner>());
  monitor.setViewer("popover", true);
  clock_->advance(10500ms);
  EXPECT_EQ(monitor.history().count(), 6);
  monitor.setViewer("popover", false);
  QCoreApplication::processEvents();
  clock_->advance(10min);
  EXPECT_EQ(monitor.history().count(), 6);  // kept while stopped

  monitor.setViewer("window-now", true);
  EXPECT_EQ(monitor.glance()->date, startDate + 10500ms + 10min);
  clock_->advance(500ms);
  EXPECT_EQ(historyDates(monitor), (std::vector<double>{611}));
  // The reading count keeps growing across runs: 6 + 1.
  EXPECT_EQ(monitor.readingCount(), 7);
  // 22:13:20 + 611 s is 22:23:31.
  EXPECT_EQ(lines()[lines().size() - 1], "[quillmere-app 22:23:31.000] live first frame after 500 ms");
}

TEST_F(LiveMonitorTest, AStopDuringTheBaselineReadingLeavesGlanceAndFramesAlone) {
  auto runner = std::make_shared<ManualRunner>();
  LiveMonitor& monitor = make(runner);
  monitor.setViewer("popover", true);
  EXPECT_EQ(runner->pendingCount(), 1u);
  monitor.setViewer("popover", false);

  // The stopped run's baseline still reads once, but nothing is applied and no interval wait
  // follows.
  runner->runAll();
  EXPECT_EQ(sampler_->reads, 1);  // the baseline read completed
  clock_->advance(10s);
  runner->runAll();
  EXPECT_EQ(sampler_->reads, 1);
  EXPECT_FALSE(monitor.glance().has_value());
  EXPECT_FALSE(monitor.latest().has_value());
  EXPECT_EQ(monitor.readingCount(), 0);

  // A quick stop and start: the old run winds down on its own, the new one
  // takes a fresh baseline.
  monitor.setViewer("popover", true);
  runner->runNext();
  monitor.setViewer("popover", false);
  monitor.setViewer("popover", true);
  runner->runAll();
  EXPECT_EQ(counts_.glance, 1);
  clock_->advance(500ms);
  runner->runAll();
  EXPECT_EQ(monitor.readingCount(), 1);
}

TEST_F(LiveMonitorTest, StartingAgainReplacesTheRunningRun) {
  auto runner = std::make_shared<ManualRunner>();
  LiveMonitor& monitor = make(runner);
  monitor.start();
  monitor.start();
  runner->runAll();
  // The first run was replaced before its baseline was applied. Both baselines read, hence 2
  // reads.
  EXPECT_EQ(counts_.glance, 1);  // only the second run's glance
  monitor.stop();
  QCoreApplication::processEvents();
  clock_->advance(10s);
  // After the stop nothing is left to run.
  EXPECT_EQ(runner->runAll(), 0u);
  EXPECT_EQ(sampler_->reads, 2);
  EXPECT_FALSE(monitor.latest().has_value());
}

TEST_F(LiveMonitorTest, DestroyingTheMonitorMidRunEndsTheRun) {
  {
    auto runner = std::make_shared<ManualRunner>();
    make(runner).setViewer("popover", true);
    runner->runAll();
    clock_->advance(500ms);
    // The baseline ran, and after 500 ms the frame's read is queued.
    EXPECT_EQ(runner->pendingCount(), 1u);  // the frame's reading is in flight
    monitor_.reset();
    // The queued read still runs, but the destroyed monitor schedules nothing more.
    runner->runAll();
    clock_->advance(10s);
    EXPECT_EQ(runner->runAll(), 0u);
    EXPECT_EQ(sampler_->reads, 2);
  }
  {
    sampler_->reads = 0;
    make(std::make_shared<InlineRunner>()).setViewer("popover", true);
    clock_->advance(2500ms);
    // Baseline plus frames at 0.5 and 2.5 s.
    EXPECT_EQ(sampler_->reads, 3);
    monitor_.reset();  // while the run waits for its next interval
    QCoreApplication::processEvents();
    clock_->advance(10s);
    EXPECT_EQ(sampler_->reads, 3);
    // Destroying the monitor also ended its pending clock wait.
    EXPECT_EQ(clock_->pendingWaits(), 0u);
  }
}

}  // namespace live_monitor_test
