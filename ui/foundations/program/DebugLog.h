#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/foundations/program/AppSection.h"
#include "core/findings/AppLink.h"
#include "core/findings/FindingStatus.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/program/MenuBarState.h"

// The app's developer trace: with "--debug-log" every notable event writes one
// line to standard error, "[quillmere-app HH:MM:SS.mmm] message\n" with the
// time of day in UTC. Off, an event costs one test of the flag: no clock, no
// formatting, and no message is built.
//
// Every function may be called from any thread. Each line goes out in one
// write call on descriptor 2; nothing is buffered, locked or ordered here.
// Numbers are written in plain ASCII digits whatever the process's locale.
namespace DebugLog {

// Durations in lines; any chrono duration converts to it.
using Duration = std::chrono::duration<double>;

// Whether lines are written. Off at start; the start-up sets it once from
// the launch options, before any other thread runs.
bool isEnabled();
void setEnabled(bool enabled);

// Where lines go and which clock stamps them. The process default is the
// system clock and one write(2) on descriptor 2 per line.
struct Output {
  std::function<Date()> now;
  std::function<void(std::string_view line)> write;
};

// Replaces the output while it lives and restores the earlier one afterwards
// (for tests; set it before other threads log).
class OutputPin {
 public:
  explicit OutputPin(Output output);
  ~OutputPin();
  OutputPin(const OutputPin&) = delete;
  OutputPin& operator=(const OutputPin&) = delete;

 private:
  Output output_;
  const Output* previous_;
};

// "[quillmere-app " + the UTC time of day with milliseconds + "] " + message + "\n".
std::string lineText(Date time, std::string_view message);
// "09:41:07.250": the UTC time of day, milliseconds rounded down.
std::string timeOfDayText(Date time);
// "200ms": whole milliseconds rounded to nearest, plain digits.
std::string durationText(Duration duration);

// Writes one line with this message when the log is on.
void write(std::string_view message);

// A message built only when the log is on.
template <class MakeMessage>
void log(MakeMessage&& makeMessage) {
  if (isEnabled()) {
    write(std::forward<MakeMessage>(makeMessage)());
  }
}

// The collector's unit is still loaded after it was unregistered.
void bootingOutCollector(std::string_view label);
// One finished systemctl run: its arguments and exit status; not again when
// it repeats the run before with the same status.
void systemctl(const std::vector<std::string>& arguments, int32_t exitStatus);
// The live monitor's viewers (printed sorted) and its readings since launch.
void liveSamplingStarted(std::vector<std::string> viewers);
void liveSamplingStopped(int64_t readingsSinceLaunch);
void storeRefreshStarted();
void storeRefreshStopped();
void storeKeptDataDropped();
void section(AppSection section);
// The usual baseline's count of usable windows, none without a baseline.
void baseline(std::optional<int64_t> usableWindows);
void baselineFailed(std::string_view errorText);
// "<subject> visible" or "<subject> hidden"; the two below pass "popover" and "window".
void visibility(bool visible, std::string_view subject);
void popoverVisibility(bool visible);
void windowVisibility(bool visible);
void menuBarCheck(MenuBarState state);
void linkHandled(const AppLink& link);
void linkHandledSettings();
void batteryForecastFailed(std::string_view errorText);
// What was read and how long it took; says whether the writing thread is the main thread.
void storeRead(std::string_view what, Duration duration);
// A Now range by its raw value ("1h", "6h", "12h", "24h").
void nowHistoryLoaded(std::string_view range, int64_t bucketCount);
void nowHistoryFailed(std::string_view range, std::string_view errorText);
void linkSelectedFinding(std::string_view findingID);
void linkFindingMissing(std::string_view findingID);
void findingStatus(std::string_view findingID, FindingStatus status);
void timing(std::string_view label, Duration duration);
// The day timeline's error text, empty when there is none.
void timeline(std::string_view errorText);
void timelineWaiting();

// Whether the calling thread is the process's main thread.
bool isMainThread();

}  // namespace DebugLog
