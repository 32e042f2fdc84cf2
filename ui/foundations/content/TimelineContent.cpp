/*
 * Turns a stored timeline into chart content. make converts each bucket into a display point,
 * derives the shaded stretches by walking the buckets in order with a cursor, and merges touching
 * stretches of one kind. It then adds the notes for missing sleep or battery data, and the CPU
 * note. One table of kind texts serves both printing and parsing.
 */
#include "ui/foundations/content/TimelineContent.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/EnumText.h"
#include "base/Numeric.h"
#include "core/reader/DisplayText.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace {

using Kind = TimelineStretch::Kind;

TimelinePoint point(const TimelineBucket& bucket, int64_t bucketSeconds) {
  TimelinePoint point;
  point.start = LocalCalendar::dateFromWholeSeconds(bucket.start);
  point.end = LocalCalendar::dateFromWholeSeconds(bucket.endTime(bucketSeconds));
  point.cpuPercent = bucket.averageCpuPercent;
  point.dischargeWatts = bucket.averageDischargeWattsOnBattery;
  point.batteryPercent = bucket.batteryPercentAtEnd;
  point.onBatteryFraction = bucket.onBatteryFraction;
  // A group name wins over a process name; with neither, topApp stays absent.
  const std::optional<std::string>& name = bucket.topGroupName ? bucket.topGroupName : bucket.topProcessName;
  if (name) {
    point.topApp = DisplayText::name(*name, TimelineContent::maximumNameCharacters);
  }
  point.asleepSeconds = bucket.asleepSeconds;
  point.systemWatts = bucket.averageSystemWatts;
  point.gpuPercent = bucket.averageGpuUtilizationPercent;
  // The byte count is converted only when present, so a missing reading stays absent instead of
  // becoming 0.
  if (bucket.averageMemoryUsedBytes) {
    point.memoryUsedBytes = static_cast<double>(*bucket.averageMemoryUsedBytes);
  }
  return point;
}

// The whole seconds the bucket slept, when it slept long enough to count. An
// asleep time that is not finite is not a sleep.
std::optional<int64_t> sleptSeconds(const TimelineBucket& bucket) {
  // Below the minimum, such as 59.9 seconds, the bucket counts as not asleep at all.
  if (!bucket.asleepSeconds || !std::isfinite(*bucket.asleepSeconds) ||
      !(*bucket.asleepSeconds >= TimelineContent::minimumAsleepSeconds)) {
    return std::nullopt;
  }
  return Numeric::clampToInt64(*bucket.asleepSeconds);
}

// Walks the buckets with a cursor at the end of the previous one (the
// timeline's since at first). A gap before a bucket is no data, except that
// the sleep a bucket recorded is placed right before it, never reaching back
// past the previous bucket's end.
std::vector<TimelineStretch> shadedStretches(const Timeline& timeline) {
  std::vector<TimelineStretch> result;
  auto add = [&](Kind kind, int64_t start, int64_t end) {
    result.push_back(
        TimelineStretch{kind, LocalCalendar::dateFromWholeSeconds(start), LocalCalendar::dateFromWholeSeconds(end)});
  };
  int64_t cursor = timeline.since;
  for (const TimelineBucket& bucket : timeline.buckets) {
    const int64_t start = bucket.start;
    const int64_t end = bucket.endTime(timeline.bucketSeconds);
    const std::optional<int64_t> slept = sleptSeconds(bucket);
    if (cursor < start) {
      if (!slept) {
        add(Kind::noData, cursor, start);
      } else {
        // The subtraction saturates, so a huge sleep value cannot overflow; start 1000 with 300
        // slept gives 700.
        const int64_t fellAsleep = Numeric::saturatingSubtract(start, *slept);
        if (fellAsleep > cursor) {
          add(Kind::noData, cursor, fellAsleep);
        }
        // Clamping to the cursor keeps the sleep out of the previous bucket: with the cursor at
        // 800, start 1000 and 300 slept, fellAsleep is 700, no no-data stretch is added, and
        // asleep runs 800–1000.
        add(Kind::asleep, std::max(fellAsleep, cursor), start);
      }
    } else if (slept) {
      // Sleep inside the bucket is shown from its start, at most one nominal
      // bucket long.
      add(Kind::asleep, start, Numeric::saturatingAdd(start, std::min(timeline.bucketSeconds, *slept)));
    }
    const double recorded = bucket.recordedSeconds;
    // The whole bucket is shaded when the display was off for at least half of the recorded time;
    // 60 recorded seconds need 30 off. A bucket with no recorded time is skipped.
    if (bucket.displayOffSeconds && recorded > 0 && recorded <= 2 * *bucket.displayOffSeconds) {
      // The max turns an end before the start into an empty stretch, which mergeStretches drops.
      add(Kind::displayOff, start, std::max(end, start));
    }
    cursor = end;
  }
  return result;
}

}  // namespace

std::string TimelineStretch::id() const {
  // The kind's text is part of the id, so stretches of different kinds that start at the same
  // second still get different ids.
  return std::string(toString(kind)) + "-" + shortestDecimal(unixSeconds(start));
}

namespace {

constexpr EnumText::Table<TimelineStretch::Kind, 3> stretchKindTexts{{
    {TimelineStretch::Kind::asleep, "Asleep"},
    {TimelineStretch::Kind::displayOff, "Display off"},
    {TimelineStretch::Kind::noData, "No data"},
}};

}  // namespace

std::string_view toString(TimelineStretch::Kind kind) {
  // A kind missing from the table prints as the no-data text.
  return EnumText::text(stretchKindTexts, kind, TimelineStretch::Kind::noData);
}

std::optional<TimelineStretch::Kind> parseTimelineStretchKind(std::string_view text) {
  return EnumText::value(stretchKindTexts, text);
}

TimelineContent TimelineContent::make(const Timeline& timeline) {
  TimelineContent content;
  content.since = LocalCalendar::dateFromWholeSeconds(timeline.since);
  content.until = LocalCalendar::dateFromWholeSeconds(timeline.until);
  content.bucketSeconds = timeline.bucketSeconds;
  content.points.reserve(timeline.buckets.size());
  for (const TimelineBucket& bucket : timeline.buckets) {
    content.points.push_back(point(bucket, timeline.bucketSeconds));
  }
  content.hasBattery = std::any_of(timeline.buckets.begin(), timeline.buckets.end(),
                                   [](const TimelineBucket& bucket) { return bucket.batteryPercentAtEnd.has_value(); });
  content.hasSleepData = std::any_of(timeline.buckets.begin(), timeline.buckets.end(),
                                     [](const TimelineBucket& bucket) { return bucket.asleepSeconds.has_value(); });
  // Merging joins, for example, the display-off stretches of consecutive buckets into one band, as
  // long as no asleep stretch falls between them.
  content.stretches = mergeStretches(shadedStretches(timeline));
  // The missing-data notes need at least one bucket; an empty timeline gets only the CPU note.
  if (!content.points.empty() && !content.hasSleepData) {
    content.notes.emplace_back(noSleepDataNote);
  }
  if (!content.points.empty() && !content.hasBattery) {
    content.notes.emplace_back(noBatteryNote);
  }
  content.notes.emplace_back(cpuNote);
  return content;
}

std::vector<TimelineStretch> TimelineContent::mergeStretches(const std::vector<TimelineStretch>& stretches) {
  std::vector<TimelineStretch> merged;
  merged.reserve(stretches.size());
  for (const TimelineStretch& stretch : stretches) {
    // Written negated, so a stretch whose end equals or precedes its start is dropped.
    if (!(stretch.end > stretch.start)) {
      continue;
    }
    // Touching counts as overlapping: a stretch that starts exactly at the last one's end joins
    // it.
    if (!merged.empty() && merged.back().kind == stretch.kind && stretch.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, stretch.end);
    } else {
      merged.push_back(stretch);
    }
  }
  return merged;
}
