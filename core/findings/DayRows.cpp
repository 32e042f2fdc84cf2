/*
 * Looks up one app's row in a sample, and finds the first and last samples of a range where that
 * row passes a test.
 */
#include "core/findings/DayRows.h"

#include <algorithm>

namespace DayRows {

const FindingsData::Row* rowOf(const FindingsData& data, size_t sample, size_t app) {
  const auto begin = data.rows.begin() + static_cast<std::ptrdiff_t>(data.rowStart[sample]);
  const auto end = data.rows.begin() + static_cast<std::ptrdiff_t>(data.rowStart[sample + 1]);
  // Binary search. It requires each sample's rows, from rowStart[sample] up to rowStart[sample +
  // 1], to be sorted by app index; the returned pointer points into data.rows.
  const auto found =
      std::lower_bound(begin, end, app, [](const FindingsData::Row& row, size_t index) { return row.app < index; });
  return found != end && found->app == app ? &*found : nullptr;
}

std::optional<std::pair<size_t, size_t>> firstAndLast(const FindingsData& data, size_t first, size_t last, size_t app,
                                                      const std::function<bool(const FindingsData::Row&)>& test) {
  std::optional<std::pair<size_t, size_t>> result;
  // The range is inclusive at both ends. Samples without a row for the app, or whose row fails the
  // test, are skipped, and none comes back when no sample passes.
  for (size_t k = first; k <= last; ++k) {
    const FindingsData::Row* row = rowOf(data, k, app);
    if (row != nullptr && test(*row)) {
      if (!result) {
        result = std::pair{k, k};
      } else {
        result->second = k;
      }
    }
  }
  return result;
}

}  // namespace DayRows
