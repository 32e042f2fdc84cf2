#pragma once

#include <cstdint>
#include <vector>

#include "core/storage/Connection.h"
#include "core/storage/MinuteTotals.h"

// The minute totals of one stretch of a period, after < ts <= through,
// accumulated on their own: without the battery reading from before the
// stretch, with report detail, without the owners of groups (those only
// matter once the whole period is summed). Such stretches can be computed
// apart (on several connections, or once and kept) and appended in order.
struct MinuteStretch {
  int64_t after = 0;
  int64_t through = 0;
  MinuteTotals totals{true, std::nullopt, {}};
  // Whether the stretch's first battery reading was taken on battery: the
  // drop from the reading before the stretch counts only then.
  bool firstReadingOnBattery = false;

  MinuteStretch() = default;
  MinuteStretch(int64_t after, int64_t through) : after(after), through(through) {}

  void add(const SampleRow& sample);

  // Appends the stretch to the accumulation of everything before it: the
  // same totals as feeding its rows into `running`, up to the rounding of
  // sums added in another order.
  void appendTo(MinuteTotals& running) const;

  // Drops what only the reading of rows needs (which samples had app totals
  // or the display off) and compacts the process sets, for a stretch that
  // is kept.
  void finish();
};

namespace MinuteStretchScan {

// Reads the minute rows of consecutive stretches (each one's `after` is the
// previous one's `through`) in one pass per table, reading the columns
// directly, and starts every stretch afresh first.
void fill(Connection& connection, std::vector<MinuteStretch>& stretches);

}  // namespace MinuteStretchScan
