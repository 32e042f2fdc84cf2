/*
 * Drives a Collector in this process from scripted services. tick queues a reading and sets the
 * wall clock, then the collector's tick pulls that reading through takeReading, which moves the
 * harness's awake clock to it. open builds the store from a lock and a writer on the temporary
 * database. restart stops the collector, drains its queue and opens a new one on the same file.
 */
#include "tests/collector/CollectorHarness.h"

#include <algorithm>
#include <utility>

#include "core/collector-support/CollectorLock.h"

namespace collector_tests {

// Awake seconds become nanoseconds, so 60 gives 60000000000, and the power snapshot carries the
// same uptime.
Reading reading(uint64_t uptimeSeconds, bool onBattery, std::optional<DisplayState> display,
                std::optional<std::vector<DiagnosticReport>> reports) {
  Reading r;
  r.processes.uptimeNs = uptimeSeconds * second;
  if (onBattery) {
    r.system.battery = BatteryState{80, true, false, 5};
  }
  PowerSnapshot power;
  power.uptimeNs = r.processes.uptimeNs;
  power.display = display;
  r.power = power;
  r.diagnosticReports = std::move(reports);
  return r;
}

Harness::Harness(int64_t flushEvery, const std::function<void(const std::string& path)>& prepare,
                 Collector::Settings settings, bool continueStored)
    : flushEvery_(flushEvery), settings_(std::move(settings)) {
  path = (dir / "q.sqlite").string();
  if (prepare) {
    prepare(path);
  }
  settings_.pauseMarker = path + ".paused";
  open(continueStored);
}

void Harness::open(bool continueStored) {
  // The lock and the writer move into the store, which owns them from here on.
  auto lock = CollectorLock::tryAcquire(path);
  auto writer = std::make_unique<StoreWriter>(path);
  const TimestampSequence timestamps{.last = continueStored ? writer->lastTimestamp() : std::nullopt};
  auto store = std::make_unique<CollectorStore>(path, std::move(writer), std::move(lock));
  CollectorServices services;
  // Each collector tick needs a reading already queued here, since this takes the front of the
  // deque.
  services.takeReading = [this] {
    Reading next = std::move(readings.front());
    readings.pop_front();
    uptime = next.processes.uptimeNs;
    return next;
  };
  services.uptimeNs = [this] { return uptime; };
  services.wallClockSeconds = [this] { return wallClock; };
  services.log = [this](const std::string& line) { lines.push_back(line); };
  services.refitEnergy = [this](StoreWriter& writer) -> std::optional<std::string> {
    return refitEnergy ? refitEnergy(writer) : std::nullopt;
  };
  services.shortage = [this] { return shortage; };
  // The baseline is a reading at the current awake time, so after a tick at 3660 seconds a
  // reopened collector starts from 3660.
  collector = std::make_unique<Collector>(queue, std::move(store), settings_, services, reading(uptime / second),
                                          timestamps, RecordBuffer(flushEvery_));
}

void Harness::restart() {
  readings.push_back(reading(uptime / second));
  collector->stop("SIGTERM");
  // The blocks still queued for the old collector find it stopping.
  queue.restart();
  queue.poll();
  collector.reset();
  queue.restart();
  open(true);
}

void Harness::tick(Reading next, double wall) {
  readings.push_back(std::move(next));
  wallClock = wall;
  collector->tick();
}

bool Harness::logged(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Harness::linesStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

}  // namespace collector_tests
