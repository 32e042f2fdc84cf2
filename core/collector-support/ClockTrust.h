#pragma once

#include <cstdint>
#include <optional>

// Whether the wall clock may be trusted to age readings for retention. A
// roll-up moves minute readings into hours for good, so it waits while the
// wall clock has moved ahead of what the machine's own clocks account for:
// - during a run, a forward move of the wall clock beyond what the
//   continuous clock (which runs in sleep) ran is a jump;
// - at start, the time since the newest stored reading cannot be checked
//   (the machine may have been off, or the clock set ahead): a gap longer
//   than an hour counts as a jump. So does such a gap between the stored
//   readings less than an hour before the newest: the run that recorded
//   them found the jump, and a restart does not end its hour.
// After a jump, roll-ups wait until the wall clock has held, without another
// jump, for an hour of awake time. A machine that was really off for weeks
// is then rolled up as before, an hour later; a clock set ahead for a while
// and set right again rolls nothing up. A clock set back is no risk here (it
// makes readings look younger) and is not a jump.
struct ClockTrust {
  // A gap at start longer than this counts as a jump.
  inline static constexpr int64_t startGapSeconds = 3600;
  // A forward move beyond the continuous clock by more than this is a jump;
  // smaller corrections (a time service's steps) are not.
  inline static constexpr double jumpToleranceSeconds = 120;
  // Awake time the wall clock must hold after a jump.
  inline static constexpr uint64_t holdNs = uint64_t{3600} * 1000000000;

  // What a look found.
  struct Jump {
    // How far ahead the wall clock went.
    double seconds = 0;
    // True for the gap after the newest stored reading at the first look.
    bool sinceNewestStored = false;
    friend bool operator==(const Jump&, const Jump&) = default;
  };

  // The newest stored timestamp at start, for the first look.
  std::optional<int64_t> newestAtStart;
  // The stored readings jump ahead by more than `startGapSeconds` within
  // `holdSeconds` before the newest: the first look holds roll-ups for an
  // hour again, without returning a jump, since the run that recorded them
  // reported it.
  bool storedJumpUnheld = false;
  // Wall clock minus the continuous clock, in seconds, at the last look.
  std::optional<double> offset{};
  // The awake clock (ns) at the last jump; none when none was seen.
  std::optional<uint64_t> jumpedAtNs{};

  // Seconds of wall time before the newest stored reading within which a
  // gap between stored readings sets `storedJumpUnheld`.
  inline static constexpr int64_t holdSeconds = static_cast<int64_t>(holdNs / 1000000000);

  // Looks at the clocks: the first look measures the gap after the newest
  // stored reading, later ones the wall clock against the continuous clock.
  // Returns the jump this look found, else none. A wall clock that is not
  // finite changes nothing.
  std::optional<Jump> observe(double wallClock, uint64_t continuousNs, uint64_t uptimeNs);

  // True without a jump, or once the clock has held for `holdNs` of awake time since the last.
  bool trusted(uint64_t uptimeNs) const;

  friend bool operator==(const ClockTrust&, const ClockTrust&) = default;
};
