/*
 * Converts a watts reading into the rate that sections show, through the shared rate helper:
 * either watts alone, or watts divided by the full-charge watt-hours times 100 as percent per
 * hour. shownValue, valueText and spokenText all start from that one number.
 */
#include "ui/foundations/text/RateFormat.h"

#include <cmath>

#include "base/CLocale.h"
#include "core/reader/Format.h"

RateFormat::RateFormat(const std::optional<BatteryState>& battery, const std::optional<PowerTelemetry>& telemetry) {
  // Any missing piece, or a capacity of 0 or below, leaves the capacity empty, so rate never
  // divides by zero.
  if (battery && battery->onBattery && telemetry && telemetry->fullChargeWattHours &&
      *telemetry->fullChargeWattHours > 0) {
    fullChargeWattHours = telemetry->fullChargeWattHours;
  }
}

namespace {

// The shown rate of a watts value; a reading that is not a number counts as
// nothing used rather than printing "nan".
double rate(const RateFormat& format, double watts) {
  // 4 W on a 50 Wh battery gives 4 / 50 × 100 = 8, shown as "8.0%/h".
  const double shown = format.fullChargeWattHours ? watts / *format.fullChargeWattHours * 100 : watts;
  return std::isnan(shown) ? 0 : shown;
}

}  // namespace

double RateFormat::shownValue(double watts) const { return rate(*this, watts); }

std::string RateFormat::valueText(double watts) const {
  const double shown = rate(*this, watts);
  std::string text;
  if (shown <= 0) {
    text = "0";
  } else if (shown < 0.05) {
    text = "<0.1";
  } else {
    text = CLocale::printed("%.1f", shown);
  }
  return text + (usesPercent() ? "%/h" : " W");
}

std::string RateFormat::spokenText(double watts) const {
  if (!usesPercent()) {
    return Format::watts(watts);
  }
  const double shown = rate(*this, watts);
  // Negatives clamp to 0.0, and there is no "<0.1" case here, so 0.03 is spoken as "0.0 percent of
  // the battery per hour".
  return CLocale::printed("%.1f", shown < 0 ? 0.0 : shown) + " percent of the battery per hour";
}
