#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The collector's job as the service manager describes it.
struct LaunchJob {
  // An exit code with which the service manager refused to start the job.
  static constexpr int32_t spawnFailureExitCode = 78;

  // The states the app acts on are "running" and "spawn scheduled".
  std::string state;
  std::optional<int32_t> pid;
  std::optional<int64_t> runs;
  std::optional<int32_t> lastExitCode;
  std::optional<std::string> lastExitReason;
  std::optional<std::string> jobState;

  // The job description printed by the service tool: one-tab lines
  // "<key> = <value>", the first line of a key counting. None without a
  // "state" line.
  static std::optional<LaunchJob> parse(std::string_view text);

  // A process id and the state exactly "running".
  bool isRunning() const;
  // Not running, and the last exit was refused for its code signature.
  bool refusedByCodeSigning() const;
  // Not running, and refused for its code signature, or its start failed, or
  // its last exit code is the refusal code.
  bool failed() const;
  bool isSpawnScheduled() const;

  friend bool operator==(const LaunchJob&, const LaunchJob&) = default;
};
