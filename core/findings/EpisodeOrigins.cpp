#include "core/findings/EpisodeOrigins.h"

#include <cmath>

#include "base/Numeric.h"

std::optional<RunBefore> EpisodeOrigins::sleepHeldBy(size_t app) const {
  const auto found = sleepHeld.find(app);
  return found == sleepHeld.end() ? std::nullopt : std::optional(found->second);
}

namespace RunWalk {

bool isGap(const Step& earlier, const Step& later, double maxGapSeconds) {
  const double gap =
      static_cast<double>(later.timestamp) - later.intervalSeconds - static_cast<double>(earlier.timestamp);
  return maxGapSeconds < gap;
}

int64_t intervalStart(const Step& step) {
  return Numeric::clampToInt64(std::floor(static_cast<double>(step.timestamp) - step.intervalSeconds));
}

Result walk(const Step& first, const Rows& rows, double tolerance, double maxGapSeconds) {
  // The run's oldest sample that met the condition so far, its newest one,
  // and the newest sample that did not meet it since the oldest met one:
  // between two met samples a run lasts only while every sample that did not
  // meet it came within `tolerance` of the earlier met one.
  std::optional<Step> oldestMet;
  int64_t lastMet = 0;
  std::optional<int64_t> newestUnmet;
  Step later = first;
  bool ranOut = false;
  while (true) {
    const std::optional<Step> row = rows();
    if (!row) {
      ranOut = true;
      break;
    }
    if (isGap(*row, later, maxGapSeconds)) {
      break;
    }
    if (row->met) {
      if (newestUnmet && static_cast<double>(*newestUnmet - row->timestamp) > tolerance) {
        break;
      }
      if (!oldestMet) {
        lastMet = row->timestamp;
      }
      oldestMet = row;
      newestUnmet.reset();
    } else {
      if (!newestUnmet) {
        newestUnmet = row->timestamp;
      }
      // Every older met sample lies further from it still.
      if (static_cast<double>(*newestUnmet - row->timestamp) > tolerance) {
        break;
      }
    }
    later = *row;
  }
  if (!oldestMet) {
    return {};
  }
  return {RunBefore{intervalStart(*oldestMet), lastMet}, ranOut && !newestUnmet};
}

}  // namespace RunWalk
