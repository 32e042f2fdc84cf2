#pragma once

#include <asio.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/Collector.h"
#include "tests/support/TempDir.h"

namespace collector_tests {

constexpr uint64_t second = 1000000000;

// A reading at an awake time, on battery or not, with a display state and
// the reports a poll found.
Reading reading(uint64_t uptimeSeconds, bool onBattery = false, std::optional<DisplayState> display = std::nullopt,
                std::optional<std::vector<DiagnosticReport>> reports = std::nullopt);

// A collector in this process on a database in a temporary folder, fed
// scripted readings, with scripted awake and wall clocks and its log lines
// collected. Its queue runs only when a test runs it.
struct Harness {
  // `prepare` may write the database at the path before the collector opens
  // it; the pause marker of `settings` is set to the path + ".paused". With
  // `continueStored`, the timestamps continue after the newest stored one,
  // as the program's do.
  explicit Harness(int64_t flushEvery, const std::function<void(const std::string& path)>& prepare = nullptr,
                   Collector::Settings settings = {}, bool continueStored = false);

  // Stops the collector as on SIGTERM (without a last record: its awake
  // clock has not moved) and starts another on the same file, with the same
  // settings, its baseline at the awake clock reached and its timestamps
  // continuing after the newest stored one, as the program's do.
  void restart();

  // One tick on the next scripted reading, at a wall clock.
  void tick(Reading next, double wall);
  // A tick whose reading is `uptimeSeconds` of awake time.
  void tickAt(uint64_t uptimeSeconds, double wall) { tick(reading(uptimeSeconds), wall); }

  bool logged(const std::string& line) const;
  // The lines that start with `prefix`.
  std::vector<std::string> linesStartingWith(const std::string& prefix) const;

  testing_support::TempDir dir;
  std::string path;
  asio::io_context queue;
  std::deque<Reading> readings;
  uint64_t uptime = 0;
  double wallClock = 1000;
  std::vector<std::string> lines;
  // Stands in for the fit of the process energy when set.
  std::function<std::optional<std::string>(StoreWriter&)> refitEnergy;
  // What the next reading would run short of, when set.
  std::optional<std::string> shortage;
  std::unique_ptr<Collector> collector;

 private:
  // Opens the file and makes the collector, its baseline at the awake clock.
  void open(bool continueStored);

  int64_t flushEvery_ = 0;
  Collector::Settings settings_;
};

}  // namespace collector_tests
