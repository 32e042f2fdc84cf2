#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/recording/Reading.h"
#include "core/recording/RecordingPolicy.h"
#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SleepBlocker.h"
#include "core/sampling/SystemSnapshot.h"
#include "ui/foundations/environment/AppEnvironment.h"

// What the live view shows of one interval between two readings. Units: CPU
// in percent (100 = one busy core), power in watts, memory in bytes, rates
// per second of awake time.

// One process in the interval.
struct LiveProcess {
  int32_t pid = 0;
  std::string name;
  double cpuPercent = 0;
  // CPU energy over the interval divided by its length.
  double watts = 0;
  // At the current reading.
  uint64_t footprintBytes = 0;
  double diskWrittenBytesPerSecond = 0;

  friend bool operator==(const LiveProcess&, const LiveProcess&) = default;
};

// One app in the interval; groups compare by their identity key.
struct LiveApp {
  ProcessGroup group;
  double cpuPercent = 0;
  double watts = 0;
  double diskWrittenBytesPerSecond = 0;
  // The sum of its listed processes' footprints.
  uint64_t footprintBytes = 0;
  // Highest watts first, then CPU, then lower pid; may be empty.
  std::vector<LiveProcess> processes;
  // Its processes seen in only one of the two readings (gone by the current
  // one, or new in it): their work is in the app's figures but in no listed
  // process. Processes that came and went between the readings are not seen.
  int64_t startedOrEndedCount = 0;

  friend bool operator==(const LiveApp&, const LiveApp&) = default;
};

// One app holding power assertions of one kind.
struct LiveBlocker {
  ProcessGroup group;
  SleepBlockerKind kind = SleepBlockerKind::system;
  // How long its oldest qualifying assertion has been held.
  double heldSeconds = 0;
  int64_t assertionCount = 0;

  friend bool operator==(const LiveBlocker&, const LiveBlocker&) = default;
};

struct LiveFrame {
  // When the current reading finished.
  Date date;
  // Awake seconds between the two readings.
  double intervalSeconds = 0;
  double systemCpuPercent = 0;
  // At the current reading.
  std::optional<BatteryState> battery;
  MemoryState memory;
  int64_t thermalState = 0;
  // Highest watts first, then CPU, then the group order.
  std::vector<LiveApp> apps;
  int64_t unreadableProcessCount = 0;
  // The sum of the apps' rates.
  double diskWrittenBytesPerSecond = 0;
  // Absent when the current reading has no assertion list; oldest first.
  std::optional<std::vector<LiveBlocker>> sleepBlockers;
  // Absent when no display state is known.
  std::optional<bool> displayOn;
  // The app figures come from per-app kernel counters.
  bool hasAppTotals = false;
  // Whether the processes' CPU energy is measured: where it is not, every
  // watts figure of the apps and processes is 0 and means nothing.
  bool energyMeasured = true;
  // Filled in by the live monitor; the builder leaves them absent.
  std::optional<PowerTelemetry> telemetry;
  std::optional<double> gpuUtilizationPercent;

  // Lists every process present in both readings; apps only from 256 MiB.
  static const RecordingPolicy livePolicy;

  // The frame of the interval from `previous` to `current`, whose reading
  // finished at `date`; none when no interval can be measured (the current
  // reading is not later on the awake clock). Pure; any thread.
  static std::optional<LiveFrame> make(const Reading& previous, const Reading& current, Date date);

  // What the machine draws: the gauge's system figure, else the battery's
  // discharge while on battery and above 0, else none.
  std::optional<double> systemWatts() const { return systemWattsOf(telemetry, battery); }
  double appsCpuPercent() const;
  // The system's CPU beyond the apps', never below 0.
  double otherCpuPercent() const;

  // The rule of `systemWatts`, shared with the live glance.
  static std::optional<double> systemWattsOf(const std::optional<PowerTelemetry>& telemetry,
                                             const std::optional<BatteryState>& battery);

  friend bool operator==(const LiveFrame&, const LiveFrame&) = default;
};

inline constexpr RecordingPolicy LiveFrame::livePolicy{0, 0, 0, 268435456};
