#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

// The counter with which a model tells its newest load of one kind from the
// loads it overtook: each load takes a token when it starts and applies its
// result only while that token is still current. Main thread only, like
// the models that keep it.
struct LoadGeneration {
  // The token of the newest load started; 0 before the first.
  int64_t current = 0;

  // Starts a load: its token.
  int64_t next() {
    if (current == std::numeric_limits<int64_t>::max()) {
      std::abort();
    }
    return ++current;
  }

  // No load was started after the one holding `token`.
  bool isCurrent(int64_t token) const { return token == current; }

  friend bool operator==(const LoadGeneration&, const LoadGeneration&) = default;
};
