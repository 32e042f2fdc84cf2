#pragma once

class StoreReader;

// What the whole history says of the machine's power sources, from every
// tier: whether any reading ever carried a battery charge, and whether any
// carried a power figure (the machine's draw, the battery's discharge or
// energy used by processes).
struct RecordedPower {
  // The history holds a reading; without one it says nothing of either.
  bool hasReadings = false;
  bool battery = false;
  bool power = false;

  friend bool operator==(const RecordedPower&, const RecordedPower&) = default;
};

// Asks `reader` in one read transaction whether any reading of any tier
// carried a battery charge or a power figure. Each look stops at its first
// row: a history with a battery answers at once, one without reads each
// table through once. A database from before the system's power was kept
// (version 8) answers from its minute rows alone.
RecordedPower recordedPower(StoreReader& reader);
