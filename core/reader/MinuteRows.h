#pragma once

#include <cstdint>

#include "core/storage/Connection.h"
#include "core/storage/MinuteTotals.h"

// Feeds the minute tier of (since, until] into an accumulation: every sample
// row first, then the process, app and sleep-blocker rows, each kind in ts
// order, streamed without keeping a row.
namespace MinuteRows {

void add(MinuteTotals& totals, Connection& connection, int64_t since, int64_t until);

}  // namespace MinuteRows
