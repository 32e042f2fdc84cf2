/*
 * Computes system watts from the glance's telemetry and battery, using LiveFrame's rule.
 */
#include "ui/now/LiveGlance.h"

#include "ui/now/LiveFrame.h"

std::optional<double> LiveGlance::systemWatts() const { return LiveFrame::systemWattsOf(telemetry, battery); }
