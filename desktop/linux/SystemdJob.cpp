/*
 * Asks "systemctl show" for a fixed set of unit properties and turns its Key=Value output into a
 * JobLookup. properties and propertyArgument build the request. fromShow indexes the lines in a
 * map of views into the output, then derives the state, PID, run count, last exit code and spawn
 * failure from that map.
 */
#include "desktop/linux/SystemdJob.h"

#include <charconv>
#include <map>
#include <optional>

#include "base/Numeric.h"

namespace SystemdJob {

namespace {

// systemd's code for a main process that exited by itself (CLD_EXITED).
constexpr std::string_view exitedCode = "1";

// Reads a field only if it is a whole integer. Missing, empty, partly numeric or out-of-range text
// gives none; "12x" fails because end stops before the "x".
template <typename Integer>
std::optional<Integer> number(const std::map<std::string_view, std::string_view>& fields, std::string_view key) {
  const auto found = fields.find(key);
  if (found == fields.end()) {
    return std::nullopt;
  }
  const std::string_view text = found->second;
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string_view text(const std::map<std::string_view, std::string_view>& fields, std::string_view key) {
  const auto found = fields.find(key);
  return found == fields.end() ? std::string_view{} : found->second;
}

}  // namespace

const std::vector<std::string>& properties() {
  static const std::vector<std::string> names{"LoadState",      "ActiveState",
                                              "SubState",       "MainPID",
                                              "NRestarts",      "ExecMainStartTimestampMonotonic",
                                              "ExecMainCode",   "ExecMainStatus",
                                              "Result",         "UnitFileState"};
  return names;
}

std::string propertyArgument() {
  std::string argument = "--property=";
  for (size_t i = 0; i < properties().size(); ++i) {
    // The first three properties alone would give "--property=LoadState,ActiveState,SubState".
    argument += (i > 0 ? "," : "") + properties()[i];
  }
  return argument;
}

JobLookup fromShow(std::string_view output) {
  std::map<std::string_view, std::string_view> fields;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last line may lack a newline; it then runs to the end of the output.
    if (end == std::string_view::npos) {
      end = output.size();
    }
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      // Splits at the first '=', so values may contain '='; emplace keeps the first of any
      // repeated key.
      fields.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  const std::string_view active = text(fields, "ActiveState");
  const std::string_view sub = text(fields, "SubState");
  const bool inMotion = active == "active" || active == "activating" || active == "deactivating" || active == "reloading";
  const bool loadedAndEnabled = text(fields, "LoadState") == "loaded" && text(fields, "UnitFileState") == "enabled";
  // A unit that is not in motion counts as not loaded unless it is both loaded and enabled, such
  // as a stopped unit that was disabled.
  if (!inMotion && !loadedAndEnabled) {
    return JobLookup::notLoaded();
  }
  LaunchJob job;
  // Only active and running is "running". Activating, or waiting for an automatic restart
  // (SubState auto-restart), is "spawn scheduled"; everything else is "not running".
  if (active == "active" && sub == "running") {
    job.state = "running";
  } else if (active == "activating" || sub == "auto-restart") {
    job.state = "spawn scheduled";
  } else {
    job.state = "not running";
  }
  // MainPID=0 means no main process, so the pid stays empty.
  if (const auto pid = number<int32_t>(fields, "MainPID"); pid && *pid > 0) {
    job.pid = pid;
  }
  const auto started = number<uint64_t>(fields, "ExecMainStartTimestampMonotonic");
  const auto restarts = number<int64_t>(fields, "NRestarts");
  // Runs count only once a main process has started. NRestarts=2 with a nonzero start timestamp
  // gives 3, and a timestamp of 0 gives 0 whatever the restarts. A missing NRestarts counts as 0,
  // and saturatingAdd stops a huge value from overflowing.
  job.runs = started && *started > 0 ? Numeric::saturatingAdd(restarts.value_or(0), int64_t{1}) : 0;
  // The exit status is kept only when the process exited by itself; a signal leaves lastExitCode
  // empty.
  if (text(fields, "ExecMainCode") == exitedCode) {
    job.lastExitCode = number<int32_t>(fields, "ExecMainStatus");
  }
  // Result=exec marks a start whose program could not be executed.
  if (text(fields, "Result") == "exec") {
    job.jobState = "spawn failed";
  }
  return JobLookup::found(std::move(job));
}

}  // namespace SystemdJob
