#pragma once

#include <cstdint>
#include <optional>
#include <variant>

// Notices the wall clock falling behind the record timestamps (it was set
// back) and catching up again, so that each event is logged once.
struct WallClockWatch {
  struct Event {
    // The timestamp is this many seconds ahead of the wall clock.
    struct WentBack {
      int64_t seconds = 0;
      friend bool operator==(const WentBack&, const WentBack&) = default;
    };
    struct CaughtUp {
      friend bool operator==(const CaughtUp&, const CaughtUp&) = default;
    };

    std::variant<WentBack, CaughtUp> value;

    static Event wentBack(int64_t seconds) { return Event{WentBack{seconds}}; }
    static Event caughtUp() { return Event{CaughtUp{}}; }

    friend bool operator==(const Event&, const Event&) = default;
  };

  bool isBehind = false;

  // With lag = timestamp − the wall clock rounded down: while behind, a lag
  // of 0 or less is `caughtUp`; otherwise a lag greater than `tolerance` is
  // `wentBack`. None for anything else, and for a wall clock that is
  // negative, not finite or not below 9e18 (which changes nothing).
  std::optional<Event> observe(int64_t timestamp, int64_t tolerance, double wallClock);

  friend bool operator==(const WallClockWatch&, const WallClockWatch&) = default;
};
