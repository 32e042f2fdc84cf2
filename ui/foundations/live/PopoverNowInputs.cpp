/*
 * Derives the facts that the Now builders share from one Inputs value: a single current date, the
 * glance worth using, the rate format and whether power is measured. currentDate anchors the rest:
 * freshGlance judges a glance's age against it, and rateFormat and powerMeasured both read the
 * glance only through freshGlance, so a stale glance or one older than the frame never reaches
 * them.
 */
#include "ui/foundations/live/PopoverNowInputs.h"

namespace PopoverNowPresentation {

Date Inputs::currentDate() const {
  std::optional<Date> liveDate;
  if (frame) {
    liveDate = frame->date;
  } else if (!history.empty()) {
    liveDate = history.back().date;
  }
  if (!now) {
    return liveDate.value_or(Date{});
  }
  // With now at 12:00:00, a live date of 11:59:45 (15 s before) is returned, while one of 11:59:20
  // (40 s before) gives way to now.
  if (!liveDate) {
    return *now;
  }
  // A live date later than now counts as recent.
  return secondsBetween(*now, *liveDate) < freshSeconds ? *liveDate : *now;
}

std::optional<LiveGlance> Inputs::freshGlance() const {
  // Age is measured against currentDate, not the wall clock, so a glance more than 30 s older than
  // the live date is dropped even when it is the only reading.
  if (!glance || !(secondsBetween(currentDate(), glance->date) < freshSeconds)) {
    return std::nullopt;
  }
  // Without a frame any glance is newer than the frame.
  if (frame && !(glance->date > frame->date)) {
    return std::nullopt;
  }
  return glance;
}

RateFormat Inputs::rateFormat() const {
  const std::optional<LiveGlance> fresh = freshGlance();
  std::optional<BatteryState> battery = fresh ? fresh->battery : std::nullopt;
  std::optional<PowerTelemetry> telemetry = fresh ? fresh->telemetry : std::nullopt;
  // Battery and telemetry fall back to the frame separately, so a glance carrying only a battery
  // still pairs with the frame's telemetry.
  if (!battery && frame) {
    battery = frame->battery;
  }
  if (!telemetry && frame) {
    telemetry = frame->telemetry;
  }
  return RateFormat(battery, telemetry);
}

bool Inputs::powerMeasured() const {
  if (frame) {
    return frame->energyMeasured || frame->systemWatts().has_value();
  }
  if (const std::optional<LiveGlance> fresh = freshGlance()) {
    return fresh->systemWatts().has_value();
  }
  // With neither a frame nor a fresh glance, nothing says otherwise, so power counts as measured
  // and openingMetric starts on power.
  return true;
}

std::optional<double> recentAverageWatts(std::span<const PowerSample> samples, Date before, double within) {
  double sum = 0;
  int64_t count = 0;
  for (const PowerSample& sample : samples) {
    // Samples dated after `before` give negative seconds and so are averaged in as well.
    if (secondsBetween(before, sample.date) < within) {
      sum += sample.watts;
      ++count;
    }
  }
  if (count == 0) {
    return std::nullopt;
  }
  return sum / static_cast<double>(count);
}

}  // namespace PopoverNowPresentation
