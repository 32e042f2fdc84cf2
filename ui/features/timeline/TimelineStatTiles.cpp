/*
 * Builds the Timeline's stat tiles from a window's report and, when the window ends now, from the
 * newest live frame. In power form the order is Power, Background, Sleep; in CPU form it is CPU,
 * Power, Sleep. A Battery tile goes second when the machine has a battery. Each tile starts as a
 * dash and fills in only what is known. Chips flag fast drain, high background, on-power state,
 * battery time left and the longest system sleep blocker, with thresholds taken from the findings
 * rules' standard configuration.
 */
#include "ui/features/timeline/TimelineStatTiles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/CLocale.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/reader/BatteryForecast.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/live/RecordedForms.h"
#include "ui/foundations/text/TimeLeftText.h"

namespace TimelinePresentation {
namespace {

constexpr std::string_view missing = "\u2014";
constexpr int64_t nameLimit = 256;
// Below this much time on battery a period counts as on power.
constexpr double leastBatterySeconds = 60;
// A system blocker names the Sleep tile's chip from this long on.
constexpr double leastBlockerSeconds = 3600;

// The thresholds the tiles compare with: the rules' defaults, copied once.
const FindingsConfiguration& thresholds() {
  // The copy is made on the first call and reused afterwards.
  static const FindingsConfiguration configuration = FindingsConfiguration::standard;
  return configuration;
}

std::optional<double> averageWatts(const UsageReport& report) {
  // Prefers the whole-period system average, then the on-battery system average, then the
  // battery's discharge average; if none is known the result is none.
  if (report.averageSystemWatts) {
    return report.averageSystemWatts;
  }
  return report.averageSystemWattsOnBattery ? report.averageSystemWattsOnBattery
                                            : report.averageDischargeWattsOnBattery;
}

double onBatteryAverage(const UsageReport& report) {
  // When neither on-battery average is known, an unknown drain compares as 0 W.
  return report.averageSystemWattsOnBattery.value_or(report.averageDischargeWattsOnBattery.value_or(0));
}

// Negative values print as "0.0"; `whole` rounds without clamping.
std::string oneDecimal(double value) { return CLocale::printed("%.1f", std::max(value, 0.0)); }
std::string whole(double value) { return CLocale::printed("%.0f", value); }

StatTileContent tile(std::string id, std::string symbol, std::string label) {
  StatTileContent result;
  result.id = std::move(id);
  result.symbol = std::move(symbol);
  result.label = std::move(label);
  // Every tile starts at the em dash, so a figure the report lacks shows a dash rather than 0.
  result.value = std::string(missing);
  return result;
}

StatTileContent powerTile(const UsageReport& report, double maximum) {
  StatTileContent result = tile("power", "bolt", "Power");
  // Fast drain is judged on the on-battery average alone, even when the value shown is the
  // whole-period average.
  const bool drainsFast = onBatteryAverage(report) > thresholds().fastDrainWatts;
  const ChipContent fast{"Draining fast", ChipTone::severity};
  if (const std::optional<double> average = averageWatts(report)) {
    result.value = oneDecimal(*average);
    result.unit = "W avg";
    // The gauge is the value's share of the chart's axis top, capped at 1: 4.2 W on a 10 W axis
    // fills 0.42.
    result.gauge = std::min(*average / maximum, 1.0);
    // The fast-drain chip wins over "On power"; the on-power chip needs under 60 s on battery.
    if (drainsFast) {
      result.chip = fast;
    } else if (report.onBatterySeconds < leastBatterySeconds) {
      result.chip = ChipContent{"On power", ChipTone::neutral};
    }
  } else {
    // With no average the value stays a dash, but the tile still warns on a fast on-battery
    // discharge.
    result.chip = drainsFast ? fast : ChipContent{"Not measured", ChipTone::neutral};
  }
  result.gaugeWarns = drainsFast;
  return result;
}

std::optional<std::string> liveBatteryChip(const LiveFrame& frame, const BatteryState& battery,
                                           const UsageReport& report, std::optional<double> forecastWatts) {
  // Off battery the chip tells charging from plain on power, and no forecast is made.
  if (!battery.onBattery) {
    return battery.isCharging ? "Charging" : "On power";
  }
  // The forecast's fallback draw is, in order: the report's average, the live system watts, then
  // the battery's discharge when it is positive.
  std::optional<double> fallback = averageWatts(report);
  if (!fallback && frame.telemetry) {
    fallback = frame.telemetry->systemWatts;
  }
  if (!fallback && battery.dischargeWatts > 0) {
    fallback = battery.dischargeWatts;
  }
  const std::optional<double> hours = BatteryForecast::hoursLeft(frame.telemetry, forecastWatts, fallback);
  // When no hours can be forecast, there is no chip.
  if (!hours) {
    return std::nullopt;
  }
  return "\u2248" + timeLeftText(*hours) + " left";
}

// The average CPU over the window in cores, its gauge against the chart's top.
StatTileContent cpuTile(const UsageReport& report, double maximum) {
  StatTileContent result = tile("cpu", "cpu", "CPU");
  if (report.averageCpuPercent) {
    // CPU percent counts 100 per core, so 250% reads "2.5" cores avg.
    const double cores = *report.averageCpuPercent / 100;
    result.value = oneDecimal(cores);
    result.unit = "cores avg";
    // The gauge is 0 when the axis top is not positive, which avoids a division by zero. Negative
    // cores clamp to 0, and the share is capped at 1.
    result.gauge = maximum > 0 ? std::min(std::max(cores, 0.0) / maximum, 1.0) : 0;
  }
  return result;
}

StatTileContent batteryTile(const DayTimelineData& data, bool endsNow, const std::optional<LiveFrame>& latest,
                            std::optional<double> forecastWatts) {
  const UsageReport& report = data.report;
  StatTileContent result = tile("battery", "battery.75percent", "Battery");
  std::optional<std::string> chip;
  std::optional<double> percent;
  // Live figures are used only when the window ends now and the latest frame carries a battery.
  // Otherwise the tile shows the report's end percent, and a start-to-end chip that needs both
  // percents.
  if (endsNow && latest && latest->battery) {
    percent = latest->battery->percent;
    chip = liveBatteryChip(*latest, *latest->battery, report, forecastWatts);
  } else {
    percent = report.batteryPercentAtEnd;
    if (report.batteryPercentAtStart && report.batteryPercentAtEnd) {
      chip = Format::percent(*report.batteryPercentAtStart) + " \u2192 " + Format::percent(*report.batteryPercentAtEnd);
    }
  }
  if (percent) {
    // `whole` rounds, so 79.6 reads "80", while the gauge keeps 0.796.
    result.value = whole(*percent);
    // Moved in as a string: GCC 12 warns of an overlapping copy (-Wrestrict)
    // where a literal is copied into the string.
    result.unit = std::string("%");
    result.gauge = *percent / 100;
  }
  if (chip) {
    result.chip = ChipContent{std::move(*chip), ChipTone::neutral};
  }
  return result;
}

StatTileContent backgroundTile(const UsageReport& report, std::optional<double> background, double maximum) {
  StatTileContent result = tile("background", "waveform.path.ecg", "Background");
  const double limit = thresholds().backgroundWatts;
  // Warns only when the background exceeds the rule's limit and at least 60 s were on battery; a
  // missing background compares as 0.
  result.gaugeWarns = background.value_or(0) > limit && report.onBatterySeconds >= leastBatterySeconds;
  if (background) {
    result.value = oneDecimal(*background);
    result.unit = "W";
    result.gauge = std::min(*background / maximum, 1.0);
    if (result.gaugeWarns) {
      // The chip appears only beside a shown value.
      result.chip = ChipContent{"Above " + Format::watts(limit), ChipTone::severity};
    }
  }
  return result;
}

StatTileContent sleepTile(const DayTimelineData& data, bool endsNow, Date now) {
  StatTileContent result = tile("sleep", "moon", "Sleep");
  // Day spans show hours awake while ending now, else hours asleep; hour spans show asleep time in
  // minutes or hours.
  StatTileValue shown = TimelineSpans::isDay(data.span) ? daySleepValue(data, endsNow, now) : asleepValue(data.report);
  result.value = std::move(shown.value);
  result.unit = std::move(shown.unit);
  // Without sleep data there are no blockers to name.
  if (!data.report.sleep) {
    return result;
  }
  const SleepBlockerTotal* longest = nullptr;
  for (const SleepBlockerTotal& blocker : data.report.sleep->sleepBlockers) {
    // Only "system" blockers held an hour or more count, and the strict `>` keeps the first of
    // equal length.
    if (blocker.kind == "system" && blocker.heldSeconds >= leastBlockerSeconds &&
        (!longest || blocker.heldSeconds > longest->heldSeconds)) {
      longest = &blocker;
    }
  }
  if (longest) {
    // The blocker's name goes through `DisplayText::name` with a limit of 256.
    result.chip = ChipContent{"Blocked by " + DisplayText::name(longest->name, nameLimit), ChipTone::severity};
  }
  return result;
}

}  // namespace

std::vector<StatTileContent> statTiles(const DayTimelineData& data, bool endsNow,
                                       const std::optional<LiveFrame>& latest, const PowerSources& sources, Date now,
                                       std::optional<double> forecastWatts, std::optional<double> background,
                                       double maximum) {
  std::vector<StatTileContent> tiles;
  if (chartsCpu(data, sources)) {
    tiles = {cpuTile(data.report, maximum), powerTile(data.report, maximum)};
  } else {
    tiles = {powerTile(data.report, maximum), backgroundTile(data.report, background, maximum)};
  }
  // A machine without a battery has no Battery tile.
  if (hasBattery(data, sources)) {
    // Battery goes at index 1: after Power or CPU, before Background or Power.
    tiles.insert(tiles.begin() + 1, batteryTile(data, endsNow, latest, forecastWatts));
  }
  // Sleep is always last, and `content` relies on this when it hands the last tile's value to the
  // events.
  tiles.push_back(sleepTile(data, endsNow, now));
  return tiles;
}

bool hasBattery(const DayTimelineData& data, const PowerSources& sources) {
  // `content` uses the same check for the subtitle, so the Battery tile and the battery lines
  // appear together.
  return RecordedForms::hasBattery(data.points, data.report.batteryPercentAtEnd, sources);
}

bool chartsCpu(const DayTimelineData& data, const PowerSources& sources) {
  return RecordedForms::chartsCpu(data.points, sources);
}

StatTileValue daySleepValue(const DayTimelineData& data, bool endsNow, Date now) {
  // A day that does not end now shows the report's total sleep in whole hours: 20000 s is 5.56 h
  // and prints "6".
  if (!endsNow) {
    if (!data.report.sleep) {
      return {std::string(missing), ""};
    }
    return {whole(data.report.sleep->asleepSeconds / 3600), "h asleep"};
  }
  // Scans from the newest point for one that slept at least the minimum.
  const auto slept = std::find_if(data.points.rbegin(), data.points.rend(), [](const TimelinePoint& point) {
    return point.asleepSeconds && *point.asleepSeconds >= TimelineContent::minimumAsleepSeconds;
  });
  // Awake since the later of the last sleep recorded and the boot; before
  // the day's start only "since its start, and longer" is known.
  std::optional<Date> awakeSince;
  if (slept != data.points.rend()) {
    // Awake time counts from the start of that sleeping bucket.
    awakeSince = slept->start;
  }
  // A boot later than that sleep moves the start to the boot.
  if (data.bootTime && (!awakeSince || *data.bootTime > *awakeSince)) {
    awakeSince = data.bootTime;
  }
  // Example: the day starts 00:00, now is 10:40, and the last sleeping bucket starts 07:15 with no
  // later boot, giving 3.42 h, shown as "3 h awake". With no sleep or boot known, or with one
  // before the day's start, it counts from 00:00 and reads "10+ h awake". The `max` turns a start
  // after now into 0.
  const bool beforeStart = !awakeSince || *awakeSince < data.day;
  const double awakeSeconds = std::max(secondsBetween(now, beforeStart ? data.day : *awakeSince), 0.0);
  std::string value = CLocale::decimal(static_cast<int64_t>(std::trunc(awakeSeconds / 3600)));
  if (beforeStart) {
    value += "+";
  }
  return {std::move(value), "h awake"};
}

StatTileValue asleepValue(const UsageReport& report) {
  if (!report.sleep) {
    return {std::string(missing), ""};
  }
  const double asleep = report.sleep->asleepSeconds;
  // Under two hours it counts minutes, so 5400 s reads "90 min asleep"; from 7200 s on it counts
  // hours.
  if (asleep < 7200) {
    return {whole(asleep / 60), "min asleep"};
  }
  return {whole(asleep / 3600), "h asleep"};
}

}  // namespace TimelinePresentation
