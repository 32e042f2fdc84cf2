#pragma once

#include <cstdint>
#include <optional>

// The collector's timer arithmetic: how long to wait between readings, and
// when the next one is due on the awake (uptime) clock.
namespace Cadence {

// On battery with every display off the collector reads this many times less often.
inline constexpr int64_t batteryFactor = 5;

// The interval times `batteryFactor` when on battery and `anyDisplayOn` is
// known to be false; otherwise (an unknown display state included, and when
// the product would overflow) the interval itself.
int64_t delaySeconds(int64_t interval, bool onBattery, std::optional<bool> anyDisplayOn);

// The due time (uptime nanoseconds) after `previous`, or after `now` when
// there is none: previous + delay while that is after now, else now + delay,
// so a late reading does not bring a burst of catch-up readings. A negative
// delay counts as 0; every overflow saturates at the largest value.
uint64_t nextDue(std::optional<uint64_t> previous, uint64_t now, int64_t delaySeconds);

}  // namespace Cadence
