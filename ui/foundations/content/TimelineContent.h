#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/Timeline.h"
#include "ui/foundations/environment/AppEnvironment.h"

// The app's form of a stored timeline: one point per bucket in display units,
// the stretches to shade, and the notes printed under a chart.

// One bucket, ready to draw; identified by its start.
struct TimelinePoint {
  Date start;
  // The bucket's own end, or start plus the timeline's bucket length.
  Date end;
  // Percent, 100 is one core.
  double cpuPercent = 0;
  std::optional<double> dischargeWatts;
  // Charge at the bucket's end.
  std::optional<double> batteryPercent;
  // Share of the recorded time on battery, 0 to 1.
  double onBatteryFraction = 0;
  // Display name of the top app group, else of the top process.
  std::optional<std::string> topApp;
  std::optional<double> asleepSeconds;
  // Power of the whole machine.
  std::optional<double> systemWatts;
  std::optional<double> gpuPercent;
  std::optional<double> memoryUsedBytes;

  Date id() const { return start; }
  // The whole machine's power when known, else the battery discharge.
  std::optional<double> watts() const { return systemWatts ? systemWatts : dischargeWatts; }

  friend bool operator==(const TimelinePoint&, const TimelinePoint&) = default;
};

// A shaded stretch of a chart.
struct TimelineStretch {
  enum class Kind { asleep, displayOff, noData };

  Kind kind = Kind::noData;
  Date start;
  Date end;

  // The kind's raw text, "-", and the start in unix seconds in shortest
  // decimal form, such as "Asleep-1794571200.0".
  std::string id() const;

  friend bool operator==(const TimelineStretch&, const TimelineStretch&) = default;
};

// "Asleep", "Display off", "No data".
std::string_view toString(TimelineStretch::Kind kind);
// Exactly one of the three raw texts; anything else gives none.
std::optional<TimelineStretch::Kind> parseTimelineStretchKind(std::string_view text);

struct TimelineContent {
  Date since;
  Date until;
  int64_t bucketSeconds = 0;
  // One per bucket, in the buckets' order.
  std::vector<TimelinePoint> points;
  // No data before a bucket, then asleep, then display off, merged.
  std::vector<TimelineStretch> stretches;
  // Some bucket carries a battery charge.
  bool hasBattery = false;
  // Some bucket carries an asleep time.
  bool hasSleepData = false;
  std::vector<std::string> notes;

  // A bucket counts as asleep from this many seconds of sleep on.
  static constexpr double minimumAsleepSeconds = 60;
  // Names are cut to this many characters.
  static constexpr int64_t maximumNameCharacters = 256;

  static constexpr std::string_view noSleepDataNote =
      "Sleep and display state are not recorded in this period: its samples are from before Quillmere kept power "
      "data.";
  static constexpr std::string_view noBatteryNote = "No battery was recorded, so only CPU is shown.";
  static constexpr std::string_view cpuNote =
      "CPU: average of each bar, 100% is one core. Shaded: asleep, display off, or no data.";

  // The content of a timeline read from the store; never fails.
  static TimelineContent make(const Timeline& timeline);

  // Drops empty stretches and joins each one into the last kept stretch when
  // both are of the same kind and it starts at or before that one's end. Only
  // the last kept stretch is looked at, so two display-off stretches with an
  // asleep one between them stay apart.
  static std::vector<TimelineStretch> mergeStretches(const std::vector<TimelineStretch>& stretches);

  friend bool operator==(const TimelineContent&, const TimelineContent&) = default;
};
