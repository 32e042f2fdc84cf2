/*
 * Builds the content of the main window's Now section from the popover's inputs. content() takes
 * the popover hero and relabels it, then chooses between the live energy card and a picked
 * moment's card. It also fills the headline, subline, battery chip, awake notice, tiles and
 * happening list. The headline picks one of four sentences: a waiting line, a CPU line, an apps'
 * watts line or a measured-draw line. On battery, the measured-draw line compares the recent
 * average draw with a full charge spread over 24 hours. The tiles and the awake notice read only
 * the live frame, and without one they come out empty.
 */
#include "ui/features/now/NowWindowPresentation.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/CLocale.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/features/now/LiveText.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/foundations/live/PopoverNowHero.h"
#include "ui/foundations/text/TimeLeftText.h"
#include "base/SystemWords.h"

namespace NowWindowPresentation {

namespace {

// The length limit handed to DisplayText for finding titles, summaries and blocker names.
constexpr int64_t textLimit = 256;
// The draw in the headline averages the last few seconds.
constexpr double currentDrawSeconds = 6;
// On battery, a draw this many times what lasts a full day is called out.
constexpr double paceMultiple = 1.5;
// A blocker is named once it has held the Mac awake this long (s).
constexpr double awakeMinimumSeconds = 900;
// A draw at or below this counts as this much in the full-charge estimate (W).
constexpr double smallestDraw = 0.1;
// From this rate the disk tile is drawn as a warning (bytes per second).
constexpr double heavyDiskWrites = 50'000'000;
// A memory pressure level below 2 reads "Normal", exactly 2 reads "Warning" and anything above
// reads "Critical"; from 2 up the tile is flagged.
constexpr int64_t warningPressure = 2;
// A thermal state of 2 ("Serious") or higher flags the thermal tile.
constexpr int64_t seriousThermalState = 2;
// A GPU utilization at or above this percentage flags the GPU tile.
constexpr double busyGpuPercent = 80;

// Joins the battery text and detail with a middle dot and skips whichever is missing: both give
// "text · detail", one gives that part alone, and neither gives no chip.
std::optional<std::string> batteryChip(const PowerHeroContent& hero) {
  std::string chip;
  for (const std::optional<std::string>& part : {hero.batteryText, hero.batteryDetail}) {
    if (!part) {
      continue;
    }
    if (!chip.empty()) {
      chip += " \u00B7 ";
    }
    chip += *part;
  }
  if (chip.empty()) {
    return std::nullopt;
  }
  return chip;
}

// Keeps only ongoing findings, in their given order, and stops at maxHappening (3), so a fourth
// ongoing finding is dropped. Titles and summaries are flattened to one line.
std::vector<HappeningItem> happening(const std::vector<Finding>& findings) {
  std::vector<HappeningItem> items;
  for (const Finding& finding : findings) {
    if (items.size() >= maxHappening) {
      break;
    }
    if (finding.period.ongoing) {
      items.push_back(HappeningItem{finding.id, DisplayText::singleLine(finding.title, textLimit),
                                    DisplayText::singleLine(finding.summary, textLimit)});
    }
  }
  return items;
}

// The words of a text split at ASCII spaces, empty pieces dropped.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  size_t at = 0;
  while (at < text.size()) {
    // find returns npos when no space is left; clamping it to the size makes the last word end at
    // the text's end.
    const size_t end = std::min(text.find(' ', at), text.size());
    // Two spaces in a row give end == at, which yields an empty piece that is skipped; "12.3
    // MB/s" gives "12.3" and "MB/s".
    if (end > at) {
      result.emplace_back(text.substr(at, end - at));
    }
    // After the last word, at goes past the size, which ends the loop.
    at = end + 1;
  }
  return result;
}

// The memory tile's line on swap: none set up, none in use, or how much is.
std::string swapText(const MemoryState& memory) {
  // No swap set up is checked first, so it wins even if a used figure is non-zero.
  if (memory.swapTotalBytes == 0u) {
    return "no swap set up";
  }
  if (memory.swapUsedBytes == 0) {
    return "no swap used";
  }
  return "swap " + Format::memoryBytes(memory.swapUsedBytes);
}

MiniTileContent memoryTile(const MemoryState& memory) {
  const int64_t level = memory.pressureLevel;
  // Levels 0 and 1 read "Normal", 2 reads "Warning", and 3 or more reads "Critical".
  const char* value = level < warningPressure ? "Normal" : level == warningPressure ? "Warning" : "Critical";
  return MiniTileContent{"memory", "Memory", value, std::nullopt, swapText(memory), level >= warningPressure};
}

MiniTileContent diskTile(double bytesPerSecond) {
  // Splits LiveText's rate text at spaces into a number and a unit: the first word is the value
  // and the second the unit. No words gives "0" with no unit, and any words past the second are
  // dropped.
  const std::vector<std::string> parts = words(LiveText::bytesPerSecond(bytesPerSecond));
  return MiniTileContent{"disk",
                         "Disk writes",
                         parts.empty() ? std::string("0") : parts[0],
                         parts.size() >= 2 ? std::optional(parts[1]) : std::nullopt,
                         "your apps",
                         bytesPerSecond >= heavyDiskWrites};
}

MiniTileContent thermalTile(int64_t state) {
  // Negative states also read "Normal"; any state above 2 reads "Critical".
  const char* value = state < 1 ? "Normal" : state == 1 ? "Fair" : state == 2 ? "Serious" : "Critical";
  return MiniTileContent{"thermal", "Thermal", value, std::nullopt, std::nullopt, state >= seriousThermalState};
}

MiniTileContent processorTile(const LiveFrame& frame) {
  // The GPU tile replaces the CPU tile whenever the frame has a GPU figure, even when that figure
  // is 0.
  if (frame.gpuUtilizationPercent) {
    const double percent = *frame.gpuUtilizationPercent;
    return MiniTileContent{"gpu",        "GPU", CLocale::printed("%.0f", percent), "%", std::nullopt,
                           percent >= busyGpuPercent};
  }
  // Converts the CPU percentage to cores, so 250% prints "2.5 cores". Values from 0.95 up to but
  // not including 1.05 take the singular "core". The CPU tile is never flagged.
  const double cores = frame.systemCpuPercent / 100;
  const bool oneCore = cores >= 0.95 && cores < 1.05;
  return MiniTileContent{"cpu", "CPU", CLocale::printed("%.1f", cores), oneCore ? "core" : "cores", "all processes",
                         false};
}

// A picked moment on a chart of CPU, GPU or memory: the hero reads the
// chart's own point there (the nearest one), not the live figure.
void pickedHero(PowerHeroContent& hero, const NowMoment& moment, const PopoverNowPresentation::Inputs& inputs,
                Date now) {
  // Only charts other than power qualify, and only while the hero still carries that chart's own
  // unit and has samples.
  if (hero.metric == NowChartMetric::power || hero.unit != NowChartMetrics::unit(hero.metric) ||
      hero.series.empty()) {
    return;
  }
  const auto distance = [&moment](const PowerSample& sample) { return std::fabs(secondsBetween(sample.date, moment.date)); };
  // Picks the sample closest in absolute seconds to the moment; on a tie, min_element keeps the
  // earlier sample in the series.
  const auto nearest = std::min_element(hero.series.begin(), hero.series.end(),
                                        [&](const PowerSample& a, const PowerSample& b) { return distance(a) < distance(b); });
  hero.label = std::string(NowChartMetrics::title(hero.metric)) + " at " +
               momentTimeText(nearest->date, now, inputs.timeZone, inputs.locale);
  // The sample's watts field holds the chart metric's value here; negative values print as 0.0.
  hero.value = CLocale::printed("%.1f", std::max(nearest->watts, 0.0));
}

}  // namespace

NowWindowContent content(const PopoverNowPresentation::Inputs& inputs, Date now) {
  PowerHeroContent hero = PopoverNowPresentation::hero(inputs);
  // The hero of a machine without power reads the CPU (PopoverNowPresentation::hero).
  const bool cpuHero = hero.metric == NowChartMetric::cpu && hero.unit == NowChartMetrics::unit(NowChartMetric::cpu);
  // The label is set before the headline is built; pickedHero may replace it again below.
  hero.label = cpuHero ? "CPU" : "Power";
  UsingEnergyContent live = energy(inputs);

  NowWindowContent content;
  content.headline = headline(inputs, hero);
  // The subline names the first row marked top; without such a row the subline stays unset.
  for (const GroupRowContent& row : live.rows) {
    if (row.emphasis == GroupRowContent::Emphasis::top) {
      content.subline = row.name + " uses the most";
      break;
    }
  }
  content.batteryChip = batteryChip(hero);
  // A moment the chart no longer shows falls back to the live card.
  const std::optional<NowMoment>& moment = inputs.moment;
  // Both ends of the chart's span are inclusive.
  if (moment && hero.seriesStart <= moment->date && moment->date <= hero.seriesEnd) {
    // In this branch the live card built above is discarded.
    content.energy = momentEnergy(*moment, inputs, now);
    pickedHero(hero, *moment, inputs, now);
  } else {
    content.energy = std::move(live);
  }
  // The hero is moved only after pickedHero, so it carries the picked label and value. The battery
  // chip was taken earlier and does not depend on that change.
  content.hero = std::move(hero);
  content.awake = awakeNotice(inputs);
  content.tiles = tiles(inputs);
  content.happening = happening(inputs.findings);
  content.notice = inputs.notice;
  return content;
}

std::string headline(const PopoverNowPresentation::Inputs& inputs, const PowerHeroContent& hero) {
  if (!inputs.frame) {
    return "Measuring what your " SYSTEM_WORD_COMPUTER " is doing\u2026";
  }
  const LiveFrame& frame = *inputs.frame;
  std::vector<PowerSample> samples;
  // Keeps only recent history points that carry a system wattage.
  for (const LiveHistoryPoint* point : NowSeries::recent(inputs.history, inputs.currentDate())) {
    if (point->systemWatts) {
      samples.push_back(PowerSample{point->date, *point->systemWatts, std::nullopt});
    }
  }
  // Averages the last 6 s ending at the newest sample, not at the current date.
  const std::optional<double> current =
      samples.empty() ? std::nullopt
                      : PopoverNowPresentation::recentAverageWatts(samples, samples.back().date, currentDrawSeconds);
  // With no wattage history and no energy measurement, the headline falls back to the CPU figure;
  // negative core counts print as 0.0.
  if (!current && !frame.energyMeasured) {
    // The figure of the CPU tile and of the hero: all processes.
    const double cores = frame.systemCpuPercent / 100;
    return "Your " SYSTEM_WORD_COMPUTER " uses " + CLocale::printed("%.1f", cores > 0 ? cores : 0.0) +
           (cores >= 0.95 && cores < 1.05 ? " core" : " cores") + " of CPU; its power is not measured here";
  }
  // Energy is measured but no system draw is known, so the headline sums the apps' watts instead.
  if (!current) {
    double appsWatts = 0;
    for (const LiveApp& app : frame.apps) {
      appsWatts += app.watts;
    }
    return "Your apps draw about " + Format::watts(appsWatts) + " of CPU power";
  }

  const std::string base = "Drawing " + Format::watts(*current);
  // Without battery information, or on external power, the headline stops at the draw.
  if (!frame.battery || !frame.battery->onBattery) {
    return base + " on power";
  }
  if (!frame.telemetry || !frame.telemetry->fullChargeWattHours) {
    return base;
  }
  const double fullCharge = *frame.telemetry->fullChargeWattHours;
  // The draw that would empty a full charge in 24 hours: 72 Wh / 24 gives 3 W.
  const double fullDay = fullCharge / 24;
  // Written as a negation so that zero, negative and NaN capacities all fall back to the plain
  // draw.
  if (!(fullDay > 0)) {
    return base;
  }
  // A 6 W draw against that 3 W pace gives a ratio of 2, at least 1.5, so the line calls it fast.
  const double ratio = *current / fullDay;
  const bool fast = ratio >= paceMultiple;
  // The hero's own time-left text takes precedence over the estimate computed below.
  if (hero.timeLeft) {
    return fast ? "About " + *hero.timeLeft + " left \u2014 " + PopoverNowPresentation::multipleText(ratio) +
                      " the full-day pace"
                : "About " + *hero.timeLeft + " left at this pace";
  }
  if (fast) {
    return base + " \u2014 " + PopoverNowPresentation::multipleText(ratio) + " what lasts a full day";
  }
  // The draw is floored at 0.1 W, so 72 Wh gives at most 720 hours rather than a division by near
  // zero.
  const double draw = *current > smallestDraw ? *current : smallestDraw;
  return base + " \u2014 a full charge lasts about " + timeLeftText(fullCharge / draw) + " at this rate";
}

std::optional<AwakeNotice> awakeNotice(const PopoverNowPresentation::Inputs& inputs) {
  if (!inputs.frame || !inputs.frame->sleepBlockers) {
    return std::nullopt;
  }
  const LiveBlocker* chosen = nullptr;
  for (const LiveBlocker& blocker : *inputs.frame->sleepBlockers) {
    // Only system-kind blockers held at least 900 s count; the negated comparison also rejects a
    // NaN held time.
    if (blocker.kind != SleepBlockerKind::system || !(blocker.heldSeconds >= awakeMinimumSeconds)) {
      continue;
    }
    // The strictly longer hold wins, so among equal holds the first one listed is kept.
    if (!chosen || blocker.heldSeconds > chosen->heldSeconds) {
      chosen = &blocker;
    }
  }
  if (!chosen) {
    return std::nullopt;
  }
  return AwakeNotice{
      DisplayText::name(chosen->group.name, textLimit) + " is keeping your " SYSTEM_WORD_COMPUTER " awake",
      PopoverNowPresentation::heldText(chosen->heldSeconds) + " without sleep"};
}

std::vector<MiniTileContent> tiles(const PopoverNowPresentation::Inputs& inputs) {
  if (!inputs.frame) {
    return {};
  }
  const LiveFrame& frame = *inputs.frame;
  // The tiles always come in this order: memory, disk, thermal, then GPU or CPU.
  return {memoryTile(frame.memory), diskTile(frame.diskWrittenBytesPerSecond), thermalTile(frame.thermalState),
          processorTile(frame)};
}

}  // namespace NowWindowPresentation
