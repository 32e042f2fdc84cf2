#pragma once

#include <cstdint>
#include <variant>

// What one maintenance step did: rolled whole hours of minute rows into hourly
// rows, rolled one local day of hourly rows into a daily row, or found
// nothing due. Two steps are equal when they are the same case with equal
// payloads.
struct MaintenanceStep {
  struct RolledMinutes {
    // Hourly rows written, sample rows rolled, and the new `minutes_rolled_through`.
    int64_t hours = 0;
    int64_t samples = 0;
    int64_t through = 0;
    friend bool operator==(const RolledMinutes&, const RolledMinutes&) = default;
  };
  struct RolledDay {
    // The daily row's period and the hourly rows rolled into it.
    int64_t start = 0;
    int64_t end = 0;
    int64_t hours = 0;
    friend bool operator==(const RolledDay&, const RolledDay&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };

  std::variant<RolledMinutes, RolledDay, Idle> value;

  static MaintenanceStep rolledMinutes(int64_t hours, int64_t samples, int64_t through) {
    return MaintenanceStep{RolledMinutes{hours, samples, through}};
  }
  static MaintenanceStep rolledDay(int64_t start, int64_t end, int64_t hours) {
    return MaintenanceStep{RolledDay{start, end, hours}};
  }
  static MaintenanceStep idle() { return MaintenanceStep{Idle{}}; }

  bool isIdle() const { return std::holds_alternative<Idle>(value); }

  friend bool operator==(const MaintenanceStep&, const MaintenanceStep&) = default;
};

// The result of a run of maintenance steps.
struct MaintenanceSummary {
  // Steps that did work; idle steps are not counted.
  int64_t steps = 0;
  int64_t hourlyRowsWritten = 0;
  int64_t samplesRolledUp = 0;
  int64_t dailyRowsWritten = 0;
  int64_t hourlyRowsRolledUp = 0;
  // 100 ms waits for a checkpoint that readers blocked.
  int64_t pauses = 0;
  // The longest single step, in seconds of the uptime clock.
  double longestStepSeconds = 0;
  // True when the run ended at an idle step, false when at its deadline.
  bool finished = false;

  // Counts one step; an idle one marks the run finished. The timing and the
  // pauses are left to the caller that measures them.
  void add(const MaintenanceStep& step);

  bool didWork() const { return steps > 0; }

  friend bool operator==(const MaintenanceSummary&, const MaintenanceSummary&) = default;
};
