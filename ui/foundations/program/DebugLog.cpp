/*
 * Formats and writes the debug trace. Event functions build their message only inside `log`'s
 * lambda when tracing is on. `write` stamps the message with the pinned output's clock or the
 * system clock, wraps it with `lineText`, and hands it to the pinned writer or to standard error.
 * The enabled flag and the pinned output are process-wide atomics, and `OutputPin` swaps its
 * output in for its lifetime. `systemctl` alone keeps state: the last run it wrote, guarded by a
 * mutex.
 */
#include "ui/foundations/program/DebugLog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <mutex>

#include "ui/foundations/program/ReportPeriod.h"
#include "base/Numeric.h"

namespace DebugLog {

namespace {

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> enabled{false};
// Points into a living OutputPin's member; null means the default output.
std::atomic<const Output*> pinnedOutput{nullptr};

// Plain ASCII digits: no locale, no grouping.
std::string digits(int64_t value) {
  // An int64 has at most 19 digits plus a sign, so to_chars cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void appendTwoDigits(std::string& text, int64_t value) {
  // Expects 0 to 99: 7 gives "07".
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

// {"a", "b"} with ", " gives "a, b"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (size_t index = 0; index < pieces.size(); ++index) {
    if (index > 0) {
      text += separator;
    }
    text += pieces[index];
  }
  return text;
}

void writeToStandardError(std::string_view line) {
  // One write per line; a full pipe or a closed descriptor loses the line.
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool isEnabled() { return enabled.load(std::memory_order_relaxed); }

void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

// Remembers whatever was pinned before, so pins must end in the reverse order of their creation.
OutputPin::OutputPin(Output output) : output_(std::move(output)), previous_(pinnedOutput.load()) {
  pinnedOutput.store(&output_);
}

OutputPin::~OutputPin() { pinnedOutput.store(previous_); }

std::string timeOfDayText(Date time) {
  constexpr int64_t millisecondsPerDay = 86'400'000;
  // Rounding down before floorMod keeps times before 1970 correct: -1 ms gives an ofDay of
  // 86,399,999, which is "23:59:59.999".
  const int64_t milliseconds = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const int64_t ofDay = Numeric::floorMod(milliseconds, millisecondsPerDay);
  std::string text;
  text.reserve(12);
  // 34,267,250 ms gives 9 hours, 571 % 60 = 31 minutes, 34,267 % 60 = 7 seconds and 250 ms, so
  // "09:31:07.250".
  appendTwoDigits(text, ofDay / 3'600'000);
  text += ':';
  appendTwoDigits(text, ofDay / 60'000 % 60);
  text += ':';
  appendTwoDigits(text, ofDay / 1000 % 60);
  text += '.';
  const int64_t fraction = ofDay % 1000;
  // Hundreds digit first, then two more: a fraction of 5 gives "005".
  text += static_cast<char>('0' + fraction / 100);
  appendTwoDigits(text, fraction % 100);
  return text;
}

std::string durationText(Duration duration) {
  // Seconds become rounded milliseconds: 0.1996 s gives 199.6, which rounds to 200, so "200ms".
  const double milliseconds = std::round(duration.count() * 1000);
  return digits(Numeric::clampToInt64(milliseconds)) + "ms";
}

std::string lineText(Date time, std::string_view message) {
  std::string line = "[quillmere-app ";
  line += timeOfDayText(time);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void write(std::string_view message) {
  if (!isEnabled()) {
    return;
  }
  const Output* output = pinnedOutput.load();
  // The clock and the writer fall back independently: an Output with only `write` set is still
  // stamped by the system clock.
  const Date now = output != nullptr && output->now ? output->now() : std::chrono::system_clock::now();
  const std::string line = lineText(now, message);
  if (output != nullptr && output->write) {
    output->write(line);
  } else {
    writeToStandardError(line);
  }
}

// On Linux the main thread's thread id equals the process id.
bool isMainThread() { return ::gettid() == ::getpid(); }

void bootingOutCollector(std::string_view label) {
  // Capturing by reference is fine because `log` runs the lambda before it returns.
  log([&] { return "collector: " + std::string(label) + " still loaded after unregistering; booting it out"; });
}

void systemctl(const std::vector<std::string>& arguments, int32_t exitStatus) {
  if (!isEnabled()) {
    return;
  }
  // The collector's state is read every few seconds while a window shows it:
  // a run that repeats the one before with the same status is not written again.
  static std::mutex mutex;
  static std::string last;
  // Only back-to-back repeats are dropped: runs A, B, A write all three lines.
  const std::string run = "systemctl " + joined(arguments, " ") + ": " + digits(exitStatus);
  {
    // The lock covers only the compare-and-store; the line is written after the lock is released.
    const std::lock_guard<std::mutex> lock(mutex);
    if (run == last) {
      return;
    }
    last = run;
  }
  log([&] { return run; });
}

void liveSamplingStarted(std::vector<std::string> viewers) {
  log([&] {
    // Sorts its own by-value copy, and only when the log is on, so the caller's order is
    // untouched.
    std::sort(viewers.begin(), viewers.end());
    return "live sampling started (viewers: " + joined(viewers, ", ") + ")";
  });
}

void liveSamplingStopped(int64_t readingsSinceLaunch) {
  log([&] { return "live sampling stopped after " + digits(readingsSinceLaunch) + " readings since launch"; });
}

// Fixed messages call `write` directly, since there is nothing to build and `write` checks the
// flag itself.
void storeRefreshStarted() { write("store refresh started"); }

void storeRefreshStopped() { write("store refresh stopped"); }

void storeKeptDataDropped() { write("store kept data dropped"); }

void section(AppSection appSection) {
  log([&] { return "section " + std::string(toString(appSection)); });
}

void baseline(std::optional<int64_t> usableWindows) {
  log([&] {
    // 42 gives "baseline: 42 usable hours".
    return usableWindows ? "baseline: " + digits(*usableWindows) + " usable hours"
                         : std::string("baseline: not enough history");
  });
}

void baselineFailed(std::string_view errorText) {
  log([&] { return "baseline failed: " + std::string(errorText); });
}

void visibility(bool visible, std::string_view subject) {
  log([&] { return std::string(subject) + " " + (visible ? "visible" : "hidden"); });
}

void popoverVisibility(bool visible) { visibility(visible, "popover"); }

void windowVisibility(bool visible) { visibility(visible, "window"); }

void menuBarCheck(MenuBarState state) {
  log([&] { return "menu bar check: " + std::string(toString(state)); });
}

void linkHandled(const AppLink& link) {
  log([&] { return "link handled: " + link.url(); });
}

void linkHandledSettings() { write("link handled: settings"); }

void batteryForecastFailed(std::string_view errorText) {
  log([&] { return "battery forecast: " + std::string(errorText); });
}

void storeRead(std::string_view what, Duration duration) {
  log([&] {
    return "store " + std::string(what) + " read in " + durationText(duration) +
           " (main thread: " + (isMainThread() ? "true" : "false") + ")";
  });
}

void nowHistoryLoaded(std::string_view range, int64_t bucketCount) {
  log([&] { return "now history: " + std::string(range) + ", " + digits(bucketCount) + " buckets"; });
}

void nowHistoryFailed(std::string_view range, std::string_view errorText) {
  log([&] { return "now history: " + std::string(range) + " failed: " + std::string(errorText); });
}

void linkSelectedFinding(std::string_view findingID) {
  log([&] { return "link: selected finding " + std::string(findingID); });
}

void linkFindingMissing(std::string_view findingID) {
  log([&] {
    return "link: finding " + std::string(findingID) + " is not among the findings " +
           std::string(ReportPeriods::phrase(ReportPeriod::last7Days));
  });
}

void findingStatus(std::string_view findingID, FindingStatus status) {
  log([&] { return "finding " + std::string(findingID) + " set to " + std::string(toString(status)); });
}

void timing(std::string_view label, Duration duration) {
  log([&] { return std::string(label) + " in " + durationText(duration); });
}

void timeline(std::string_view errorText) {
  log([&] { return "timeline: " + std::string(errorText); });
}

void timelineWaiting() { write("timeline: waiting for samples"); }

}  // namespace DebugLog
