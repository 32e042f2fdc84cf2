#pragma once

#include <cstdint>
#include <optional>

// Gives each record a unix-second timestamp strictly greater than the one
// before, even when the wall clock goes back a little: the records then get
// timestamps one second apart until the wall clock passes them again. After
// the clock was set back far (followBack), the records follow the wall
// clock below the stamps given out ahead of it, never on one of them, and
// continue after those stamps once the clock reaches them.
struct TimestampSequence {
  // Candidate timestamps are limited to this (about the year 285 billion).
  inline static constexpr int64_t maximumSeconds = 9000000000000000000;

  // The last timestamp given out.
  std::optional<int64_t> last;
  // While following a clock set back: the oldest stamp given out ahead of it,
  // and the newest given out at all, after which the sequence continues once
  // it reaches them (the collector, which can ask its store where the stamps
  // ahead end, places it sooner with continueAfter or followBack).
  std::optional<int64_t> ceiling{};
  int64_t resumeAfter = 0;

  // The wall clock (seconds) rounded down, 0 for a negative value or NaN, at
  // most `maximumSeconds`.
  static int64_t wholeSeconds(double wallClock);

  // The wall clock in whole seconds (wholeSeconds); or `last` + 1 when that is not after `last`
  // (`last` itself at the largest 64-bit value). The result becomes `last`.
  // While following a clock set back, the same below `ceiling`; a wall
  // clock at or past it, or no room left below it, ends that and continues
  // after `resumeAfter`.
  int64_t next(double wallClock);

  // Follows a wall clock set back: `below` is the newest stamp taken at or
  // before it (or the newest second already rolled up), `ceiling` the oldest
  // stamp ahead of it. The stamps ahead stay taken until the clock passes them.
  void followBack(int64_t below, int64_t ceilingStamp);

  // Whether `next` at this wall clock would end following (the clock at or
  // past `ceiling`, or no room left below it).
  bool endsFollowing(double wallClock) const;

  // Ends following: the sequence goes on after `newest`, the newest stamp
  // taken, as when no clock was set back.
  void continueAfter(int64_t newest);

  friend bool operator==(const TimestampSequence&, const TimestampSequence&) = default;
};
