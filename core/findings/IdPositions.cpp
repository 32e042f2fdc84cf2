/*
 * Indexes each key's position, choosing a direct list when every key is non-negative and the
 * largest is at most four times the key count plus 1024, else a hash map.
 */
#include "core/findings/IdPositions.h"

#include <algorithm>

IdPositions::IdPositions(const std::vector<std::pair<int64_t, size_t>> &positions) {
  // Starting at -1 makes an empty input dense, with an empty list that finds nothing.
  int64_t largest = -1;
  bool negative = false;
  for (const auto &[id, position] : positions) {
    largest = std::max(largest, id);
    negative = negative || id < 0;
  }
  // A list of a few times the keys' number at most.
  dense_ = !negative && largest <= static_cast<int64_t>(4 * positions.size() + 1024);
  if (dense_) {
    byID_.assign(static_cast<size_t>(largest + 1), none);
    for (const auto &[id, position] : positions) {
      byID_[static_cast<size_t>(id)] = position;
    }
  } else {
    for (const auto &[id, position] : positions) {
      sparse_.insert_or_assign(id, position);
    }
  }
}
