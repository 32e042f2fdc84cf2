#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/StoreWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/ui/BatteryMinutes.h"

// The built `quillmere` tool and a small recorded database for it: 45 minutes
// on battery at 22 W ending a few minutes ago, losing half a percent a
// minute, which the rules find a fast drain in.
namespace tool_testing {

inline const std::string toolPath = QUILLMERE_TOOL_PATH;

inline constexpr int kMinutes = 45;

inline int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Writes the recording to `path` and returns the time of its last reading.
inline int64_t recordFastDrain(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  const int64_t start = unixNow() / 60 * 60 - 60 * (kMinutes + 5);
  StoreWriter(path.string()).append(batteryMinutes(start, kMinutes, 22.0, 0.5));
  return start + 60 * kMinutes;
}

// The environment of a run: UTC, no database chosen by the variables unless
// `changes` chooses one.
inline std::vector<std::string> toolEnvironment(std::vector<std::string> changes = {}) {
  std::vector<std::string> all{"TZ=UTC", "QUILLMERE_DB", "QUILLMERE_USER_DB"};
  all.insert(all.end(), changes.begin(), changes.end());
  return testing_support::environmentWith(all);
}

// Runs the tool with these arguments to its end.
inline testing_support::ChildProcess::Result runTool(const std::vector<std::string>& arguments,
                                                     const std::vector<std::string>& environment = toolEnvironment()) {
  std::vector<std::string> command{toolPath};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing_support::ChildProcess::run({command, environment, {}}, std::chrono::seconds(120));
}

}  // namespace tool_testing
