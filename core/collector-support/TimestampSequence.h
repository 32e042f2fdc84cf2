#pragma once

#include <cstdint>
#include <optional>

// Gives each record a unix-second timestamp strictly greater than the one
// before, even when the wall clock goes back: the records then get timestamps
// one second apart until the wall clock passes them again.
struct TimestampSequence {
  // Candidate timestamps are limited to this (about the year 285 billion).
  inline static constexpr int64_t maximumSeconds = 9000000000000000000;

  // The last timestamp given out.
  std::optional<int64_t> last;

  // The wall clock (seconds) rounded down, 0 for a negative value or NaN, at
  // most `maximumSeconds`; or `last` + 1 when that is not after `last`
  // (`last` itself at the largest 64-bit value). The result becomes `last`.
  int64_t next(double wallClock);

  friend bool operator==(const TimestampSequence&, const TimestampSequence&) = default;
};
