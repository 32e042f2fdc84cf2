/*
 * Runs live sampling and publishes its results as observed state on the main thread. setViewer
 * starts a run for the first viewer and stops it after the last; start passes the run coroutine a
 * weak monitor pointer and a cancellation token. The run reads on the background runner, sets the
 * glance, then builds one frame per interval and hands it to apply, which updates the power
 * sources, latest and the history ring.
 */
#include "ui/foundations/live/LiveMonitor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ui/foundations/program/DebugLog.h"

namespace {

// Whole milliseconds from `start` to now on the clock, truncated.
std::string millisecondsSince(const LiveClock& clock, std::chrono::nanoseconds start) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(clock.instant() - start).count());
}

}  // namespace

// The history ring is sized once from the interval, and the first interval is clamped to it.
LiveMonitor::LiveMonitor(std::shared_ptr<LiveSampling> sampler, std::shared_ptr<LiveClock> clock,
                         std::chrono::nanoseconds interval, std::optional<std::chrono::nanoseconds> firstInterval,
                         std::shared_ptr<BackgroundRunner> runner, QObject* parent)
    : QObject(parent),
      latest_([this] { emit latestChanged(); }),
      powerSources_([this] { emit powerSourcesChanged(); }, PowerSources{}),
      glance_([this] { emit glanceChanged(); }),
      history_([this] { emit historyChanged(); }, RingBuffer<LiveHistoryPoint>(historyCapacity(interval))),
      isRunning_([this] { emit isRunningChanged(); }, false),
      readingCount_([this] { emit readingCountChanged(); }, 0),
      sampler_(std::move(sampler)),
      clock_(std::move(clock)),
      runner_(std::move(runner)),
      interval_(interval),
      firstInterval_(firstIntervalFor(interval, firstInterval)) {}

// After a frame has been applied, that frame's evidence is already in place, so a start-time value
// is dropped.
void LiveMonitor::learnMachinePower(const PowerSources& machine) {
  // A live reading is the machine's newer word.
  if (!latest_.get()) {
    powerEvidence_.machine = machine;
    decidePower();
  }
}

void LiveMonitor::learnRecordedPower(const std::optional<PowerSources>& recorded) {
  powerEvidence_.recorded = recorded;
  decidePower();
}

void LiveMonitor::rememberPower(const std::optional<PowerSources>& remembered) {
  powerEvidence_.remembered = remembered;
  decidePower();
}

void LiveMonitor::decidePower() {
  const bool battery = powerSources_.get().battery;
  // The battery flag is read before the set, so batteryPossibleChanged fires only when the sources
  // were replaced and their battery part differs.
  if (powerSources_.set(PowerPresence::decide(powerEvidence_)) && powerSources_.get().battery != battery) {
    emit batteryPossibleChanged();
  }
}

LiveMonitor::~LiveMonitor() {
  if (loop_) {
    loop_->cancel();
  }
}

std::chrono::nanoseconds LiveMonitor::firstIntervalFor(std::chrono::nanoseconds interval,
                                                       std::optional<std::chrono::nanoseconds> firstInterval) {
  // Takes the shorter of the two: with the 500 ms default, a 2 s interval gives 500 ms and a 200
  // ms interval gives 200 ms.
  const auto first = firstInterval.value_or(defaultFirstInterval);
  return interval < first ? interval : first;
}

int64_t LiveMonitor::historyCapacity(std::chrono::nanoseconds interval) {
  const double seconds = std::chrono::duration<double>(interval).count();
  const double windowSeconds = std::chrono::duration<double>(historyWindow).count();
  // The 300 s window at 2 s gives 150 and at 7 s gives ceil(42.9) = 43; a zero interval counts as
  // 1 ms and gives 300000.
  const double capacity = std::ceil(windowSeconds / std::max(seconds, 0.001));
  return std::max<int64_t>(static_cast<int64_t>(capacity), 1);
}

void LiveMonitor::setViewer(const std::string& name, bool visible) {
  // insert().second and erase's count tell whether the set changed, so adding a present name or
  // removing an absent one does nothing.
  const bool changed = visible ? viewers_.insert(name).second : viewers_.erase(name) > 0;
  if (!changed) {
    return;
  }
  if (viewers_.empty()) {
    stop();
  } else if (!loop_) {
    start();
  }
}

void LiveMonitor::start() {
  // A run whose token were dropped could never be stopped again.
  if (loop_) {
    loop_->cancel();
  }
  isRunning_.set(true);
  DebugLog::liveSamplingStarted(std::vector<std::string>(viewers_.begin(), viewers_.end()));
  // The run checks this token, and loop_ keeps it so that stop and the destructor can cancel that
  // run.
  const CancellationToken token;
  loop_ = token;
  // startInstant is taken here, so the debug log times the glance and the first frame from this
  // call.
  run(RunContext{this, sampler_, clock_, runner_, interval_, firstInterval_, clock_->instant(), token});
}

void LiveMonitor::stop() {
  if (loop_) {
    loop_->cancel();
  }
  loop_.reset();
  isRunning_.set(false);
  DebugLog::liveSamplingStopped(readingCount_.get());
}

void LiveMonitor::apply(std::optional<LiveFrame> frame) {
  // A reading that gave no frame still counts.
  readingCount_.edit([](int64_t& count) { ++count; });
  if (!frame) {
    return;
  }
  LiveHistoryPoint point;
  point.date = frame->date;
  for (const auto& app : frame->apps) {
    if (app.watts > historyMinimumWatts) {
      // emplace keeps the first entry for a key, and apps arrive highest watts first, so a
      // duplicate key keeps the larger draw.
      point.wattsByApp.emplace(app.group, app.watts);
    }
    if (!frame->energyMeasured && app.cpuPercent > 0) {
      // CPU per app is kept only when energy is unmeasured, and summed so that apps sharing a key
      // add up.
      point.cpuByApp[app.group] += app.cpuPercent;
    }
  }
  point.systemCpuPercent = frame->systemCpuPercent;
  point.systemWatts = frame->systemWatts();
  point.gpuPercent = frame->gpuUtilizationPercent;
  point.memoryUsedBytes = static_cast<double>(frame->memory.usedBytes);
  const Date date = frame->date;
  // Decided before the frame is shown, so that what shows it reads both anew.
  powerEvidence_.machine = PowerPresence::ofFrame(*frame);
  decidePower();
  latest_.set(std::move(frame));
  history_.edit([&](RingBuffer<LiveHistoryPoint>& history) {
    // Points exactly one window older than the frame go; later-dated ones stay.
    history.keep([date](const LiveHistoryPoint& kept) { return date - kept.date < historyWindow; });
    history.append(std::move(point));
  });
}

AsyncTask LiveMonitor::run(RunContext context) {
  // The context parameter lives in the coroutine frame, so these references stay valid across
  // suspensions; monitor turns null once the monitor is destroyed.
  const QPointer<LiveMonitor>& monitor = context.monitor;
  const std::shared_ptr<LiveSampling> sampler = context.sampler;
  LiveClock* const clock = context.clock.get();
  BackgroundRunner* const runner = context.runner.get();
  const auto startInstant = context.startInstant;
  const CancellationToken& token = context.token;

  // Work for the runner is named before each co_await (see AsyncTask.h).
  const auto read = [sampler] { return sampler->read(); };
  const auto gaugeRead = [sampler] { return sampler->telemetry(); };

  // Baseline and gauge: the glance shows battery and gauge values at once.
  Reading baseline = co_await runner->result(read);
  std::optional<PowerTelemetry> gauge = co_await runner->result(gaugeRead);
  if (token.isCancelled()) {
    co_return;
  }
  if (monitor) {
    monitor->glance_.set(LiveGlance{clock->now(), baseline.system.battery, std::move(gauge)});
  }
  DebugLog::log([&] { return "live glance after " + millisecondsSince(*clock, startInstant) + " ms"; });

  // Readings cross to the frame builder without copies.
  auto previous = std::make_shared<const Reading>(std::move(baseline));
  bool firstFrame = true;
  if (token.isCancelled()) {
    co_return;
  }
  if (co_await clock->sleepFor(context.firstInterval, token) != SleepResult::elapsed) {
    co_return;
  }
  while (true) {
    auto current = std::make_shared<const Reading>(co_await runner->result(read));
    if (token.isCancelled()) {
      co_return;
    }
    const Date date = clock->now();
    const auto makeFrame = [sampler, previous, current, date] {
      auto made = LiveFrame::make(*previous, *current, date);
      if (made) {
        // Telemetry and GPU use are sampled on the background thread only when make produced a
        // frame.
        made->telemetry = sampler->telemetry();
        made->gpuUtilizationPercent = sampler->gpuUtilization();
      }
      return made;
    };
    std::optional<LiveFrame> frame = co_await runner->result(makeFrame);
    // Checked after the build, so a stopped or destroyed monitor never receives a stale frame.
    if (!monitor || token.isCancelled()) {
      co_return;
    }
    monitor->apply(std::move(frame));
    if (firstFrame) {
      DebugLog::log([&] { return "live first frame after " + millisecondsSince(*clock, startInstant) + " ms"; });
    }
    firstFrame = false;
    // The current reading becomes the next baseline even without a frame, so each frame spans two
    // consecutive readings.
    previous = std::move(current);
    if (token.isCancelled()) {
      co_return;
    }
    // The wait starts after apply, so readings are spaced by the interval plus the read and build
    // time.
    if (co_await clock->sleepFor(context.interval, token) != SleepResult::elapsed) {
      co_return;
    }
  }
}
