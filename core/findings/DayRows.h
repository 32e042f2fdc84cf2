#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "core/findings/FindingsData.h"

// Looking up one app's rows among a run of samples, for the rules that judge
// an app day by day.
namespace DayRows {

// The app's row in the sample, or null when it has none (rows of a sample
// are in ascending app index).
const FindingsData::Row* rowOf(const FindingsData& data, size_t sample, size_t app);

// The first and the last sample of first…last in which the app's row meets
// the test, or none.
std::optional<std::pair<size_t, size_t>> firstAndLast(const FindingsData& data, size_t first, size_t last, size_t app,
                                                      const std::function<bool(const FindingsData::Row&)>& test);

}  // namespace DayRows
