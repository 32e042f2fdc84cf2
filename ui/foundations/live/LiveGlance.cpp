/*
 * Computes the glance's machine draw by LiveFrame's shared rule.
 */
#include "ui/foundations/live/LiveGlance.h"

#include "ui/foundations/live/LiveFrame.h"

std::optional<double> LiveGlance::systemWatts() const { return LiveFrame::systemWattsOf(telemetry, battery); }
