/*
 * Derives the system wattage from the glance's telemetry and battery through LiveFrame.
 */
#include "ui/LiveGlance.h"

#include "ui/LiveFrame.h"

std::optional<double> LiveGlance::systemWatts() const { return LiveFrame::systemWattsOf(telemetry, battery); }
