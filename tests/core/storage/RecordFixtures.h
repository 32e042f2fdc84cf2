#pragma once

#include <cstdint>

#include "core/recording/IntervalRecord.h"

namespace record_fixtures {

// A record with only the parts every record has: no battery, no app totals,
// no power, no report list, no system draw or GPU figure, no processes.
IntervalRecord bareRecord(int64_t timestamp);

// A record with every optional part filled in, its lists out of their stored
// order: a battery, memory counts above the signed 64-bit maximum, processes
// of a bundled app, a system group, a simulator device and one without a
// group; app totals with a quiet system part; power with displays and two
// blockers; three report counts; the system draw and GPU figure.
IntervalRecord fullRecord(int64_t timestamp);

ProcessGroup mailGroup();
ProcessGroup systemGroup();
ProcessGroup simulatorGroup();

}  // namespace record_fixtures
