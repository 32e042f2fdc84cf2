#pragma once

#include "core/sampling/CoalitionCounters.h"

// The change of one coalition's counters between two readings: `current`
// minus `since`, counter by counter, 0 where a counter went backwards. The
// GPU figures are present only when both readings have them; the footprint
// is a level and stays the current value.
CoalitionCounters delta(const CoalitionCounters& current, const CoalitionCounters& since);
