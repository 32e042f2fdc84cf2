#include "ui/foundations/live/PopoverNowHero.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/CLocale.h"
#include "base/SystemWords.h"
#include "base/Numeric.h"
#include "core/reader/BatteryForecast.h"
#include "core/reader/Format.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/foundations/text/TimeLeftText.h"

namespace PopoverNowPresentation {

namespace {

constexpr std::string_view times = "\u00D7";
// The current draw averages the last few seconds; the time left a minute.
constexpr double currentDrawSeconds = 6;
constexpr double recentDrawSeconds = 60;
// A draw this many times what lasts a full day gets a chip.
constexpr double severeDayMultiple = 2;

// `seconds` earlier than `date`, saturating at the clock's range.
Date secondsBefore(Date date, double seconds) {
  const int64_t ticks = Numeric::clampToInt64(seconds * 1e9);
  return Date(Date::duration(Numeric::saturatingSubtract(date.time_since_epoch().count(), ticks)));
}

// `never`: the chart's figure cannot be measured on this machine, so it is
// not merely missing so far.
std::string chartSummary(const std::vector<PowerSample>& series, NowChartMetric metric, NowRange range, bool never) {
  std::string summary = std::string(NowChartMetrics::subject(metric)) + " over " + NowRanges::spanPhrase(range);
  if (series.empty()) {
    return summary + (never ? ": not measured on this " SYSTEM_WORD_COMPUTER : ": not measured yet");
  }
  const auto [lowest, highest] = std::minmax_element(
      series.begin(), series.end(), [](const PowerSample& a, const PowerSample& b) { return a.watts < b.watts; });
  return summary + ", between " + NowChartMetrics::format(metric, lowest->watts) + " and " +
         NowChartMetrics::format(metric, highest->watts);
}

std::string oneDecimal(double value) { return CLocale::printed("%.1f", value > 0 ? value : 0.0); }

}  // namespace

PowerHeroContent hero(const Inputs& inputs) {
  const NowChartMetric metric = inputs.chartMetric;
  const Date end = inputs.currentDate();
  const Date start = secondsBefore(end, NowRanges::duration(inputs.range));

  const LivePoints recent = NowSeries::recent(inputs.history, end);
  std::vector<PowerSample> liveSamples;
  for (const LiveHistoryPoint* point : recent) {
    if (point->systemWatts) {
      liveSamples.push_back(PowerSample{point->date, *point->systemWatts, std::nullopt});
    }
  }
  const std::optional<LiveGlance> glance = inputs.freshGlance();
  const std::optional<double> glanceWatts = glance ? glance->systemWatts() : std::nullopt;

  // Before the first full reading, a fresh glance stands in for the live part.
  LiveHistoryPoint glancePoint;
  LivePoints chartPoints = recent;
  if (recent.empty() && glanceWatts) {
    glancePoint.date = glance->date;
    glancePoint.systemWatts = glanceWatts;
    chartPoints = {&glancePoint};
  }
  NowSeries::Line line = NowSeries::series(inputs.stored, metric == NowChartMetric::power ? chartPoints : recent, start,
                                           end, metric, NowRanges::liveBucketSeconds(inputs.range));
  std::vector<PowerSample>& series = line.samples;

  std::optional<BatteryState> battery;
  std::optional<PowerTelemetry> telemetry;
  if (glance) {
    battery = glance->battery;
    telemetry = glance->telemetry;
  } else if (inputs.frame) {
    battery = inputs.frame->battery;
    telemetry = inputs.frame->telemetry;
  }
  std::optional<double> currentDraw = recentAverageWatts(liveSamples, end, currentDrawSeconds);
  if (!currentDraw) {
    currentDraw = glanceWatts;
  }

  PowerHeroContent hero;
  if (battery) {
    hero.batteryPercent = battery->percent;
    hero.batteryText = Format::percent(battery->percent);
  }
  bool showsTimeLeft = false;
  if (battery && !battery->onBattery) {
    hero.batteryDetail = battery->isCharging ? "Charging" : "On power";
  } else if (battery) {
    if (metric == NowChartMetric::power && telemetry && telemetry->fullChargeWattHours) {
      const double fullDay = *telemetry->fullChargeWattHours / 24;
      if (fullDay > 0) {
        hero.referenceWatts = fullDay;
        hero.referenceLabel = Format::watts(fullDay) + " lasts a full day";
      }
    }
    if (hero.referenceWatts && currentDraw && *currentDraw / *hero.referenceWatts >= severeDayMultiple) {
      hero.severityChip = multipleText(*currentDraw / *hero.referenceWatts) + " what lasts a day";
    }
    std::optional<double> recentDraw = recentAverageWatts(liveSamples, end, recentDrawSeconds);
    if (!recentDraw) {
      recentDraw = glanceWatts;
    }
    if (const auto hoursLeft = BatteryForecast::hoursLeft(telemetry, inputs.forecastWatts, recentDraw)) {
      showsTimeLeft = true;
      hero.label = "Battery lasts";
      hero.value = timeLeftText(*hoursLeft);
      hero.timeLeft = hero.value;
      if (currentDraw) {
        hero.batteryDetail = Format::watts(*currentDraw) + " now";
      }
    }
  }
  const bool cpuNow = !showsTimeLeft && !currentDraw && metric == NowChartMetric::cpu && inputs.frame;
  if (cpuNow) {
    // Power is not measured and the chart shows the CPU: the headline is the
    // whole machine's CPU now, the figure of the Now window's CPU tile.
    hero.label = "CPU now";
    hero.value = oneDecimal(inputs.frame->systemCpuPercent / 100);
  } else if (!showsTimeLeft) {
    if (currentDraw) {
      hero.label = "Power now";
      hero.value = oneDecimal(*currentDraw);
    } else if (inputs.frame && !telemetry && !battery) {
      // A desktop without a power gauge: what the apps' CPU draws is all
      // there is to show, where it is measured ("—" where it is not).
      hero.label = "Apps' CPU power now";
      if (inputs.frame->energyMeasured) {
        double appsWatts = 0;
        for (const LiveApp& app : inputs.frame->apps) {
          appsWatts += app.watts;
        }
        hero.value = oneDecimal(appsWatts);
      }
    } else {
      hero.label = "Power now";
    }
  }

  // A time left is a duration; the CPU is in cores; every other figure is in watts.
  hero.unit = showsTimeLeft ? std::string() : cpuNow ? std::string(NowChartMetrics::unit(metric)) : std::string("W");
  hero.chartSummary =
      chartSummary(series, metric, inputs.range, metric == NowChartMetric::power && !inputs.powerMeasured());
  hero.series = std::move(series);
  hero.gaps = std::move(line.gaps);
  hero.seriesStart = start;
  hero.seriesEnd = end;
  hero.startLabel = NowRanges::agoLabel(inputs.range);
  hero.endLabel = "Now";
  hero.metric = metric;
  return hero;
}

std::string heldText(double seconds) {
  if (seconds >= 3600) {
    return CLocale::decimal(Numeric::clampToInt64(seconds / 3600)) + " h";
  }
  return CLocale::decimal(std::max<int64_t>(Numeric::clampToInt64(seconds / 60), 1)) + " min";
}

std::string multipleText(double ratio) {
  if (ratio >= 3) {
    return CLocale::decimal(Numeric::roundToInt64(ratio)) + std::string(times);
  }
  std::string text = CLocale::printed("%.1f", ratio) + std::string(times);
  const std::string wholeMark = ".0" + std::string(times);
  for (size_t at = text.find(wholeMark); at != std::string::npos; at = text.find(wholeMark, at)) {
    text.replace(at, wholeMark.size(), times);
  }
  return text;
}

}  // namespace PopoverNowPresentation
