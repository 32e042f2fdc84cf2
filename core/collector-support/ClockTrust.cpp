/*
 * Detects forward wall-clock jumps across successive looks and records the awake-clock time of the
 * latest one. trusted compares that stamp against holdNs.
 */
#include "core/collector-support/ClockTrust.h"

#include <cmath>

#include "base/Numeric.h"

namespace {

double seconds(uint64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e9; }

}  // namespace

std::optional<ClockTrust::Jump> ClockTrust::observe(double wallClock, uint64_t continuousNs, uint64_t uptimeNs) {
  if (!std::isfinite(wallClock)) {
    return std::nullopt;
  }
  // Wall time minus the continuous clock (which runs in sleep) stays constant unless the wall
  // clock is set. Its growth between two looks is therefore the jump.
  const double now = wallClock - seconds(continuousNs);
  const std::optional<double> before = offset;
  // Stored before the comparison, so the next look measures against this one even when this one
  // found a jump.
  offset = now;
  std::optional<Jump> jump;
  if (!before) {
    if (newestAtStart && wallClock - static_cast<double>(*newestAtStart) > static_cast<double>(startGapSeconds)) {
      jump = Jump{wallClock - static_cast<double>(*newestAtStart), true};
    } else if (storedJumpUnheld) {
      jumpedAtNs = uptimeNs;
    }
  } else if (now - *before > jumpToleranceSeconds) {
    jump = Jump{now - *before, false};
  }
  if (jump) {
    jumpedAtNs = uptimeNs;
  }
  return jump;
}

bool ClockTrust::trusted(uint64_t uptimeNs) const {
  return !jumpedAtNs || Numeric::counterDelta(*jumpedAtNs, uptimeNs) >= holdNs;
}
