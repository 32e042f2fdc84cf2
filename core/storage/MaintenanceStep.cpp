/*
 * Folds one maintenance step into a running summary, using saturating sums so that long runs clamp
 * rather than overflow the counters.
 */
#include "core/storage/MaintenanceStep.h"

#include "base/Numeric.h"

void MaintenanceSummary::add(const MaintenanceStep& step) {
  if (const auto* minutes = std::get_if<MaintenanceStep::RolledMinutes>(&step.value)) {
    steps = Numeric::saturatingAdd(steps, int64_t{1});
    hourlyRowsWritten = Numeric::saturatingAdd(hourlyRowsWritten, minutes->hours);
    samplesRolledUp = Numeric::saturatingAdd(samplesRolledUp, minutes->samples);
  } else if (const auto* day = std::get_if<MaintenanceStep::RolledDay>(&step.value)) {
    steps = Numeric::saturatingAdd(steps, int64_t{1});
    dailyRowsWritten = Numeric::saturatingAdd(dailyRowsWritten, int64_t{1});
    hourlyRowsRolledUp = Numeric::saturatingAdd(hourlyRowsRolledUp, day->hours);
  } else {
    finished = true;
  }
}
