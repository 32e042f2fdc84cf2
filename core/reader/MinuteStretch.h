#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/storage/Connection.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRows.h"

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
// directly, and starts every stretch afresh first: the three steps below.
void fill(Connection& connection, std::span<MinuteStretch> stretches);

// The steps of fill, for a caller that gets the process rows from a scan of
// its own (ProcessFeed): the sample rows, which every other kind of row
// looks up, go first.
void startWithSamples(Connection& connection, std::span<MinuteStretch> stretches);
void addProcessRows(Connection& connection, std::span<MinuteStretch> stretches);
void addAppAndBlockerRows(Connection& connection, std::span<MinuteStretch> stretches);

// Process rows handed over one by one in ts order, as a scan made for
// something else reads them, folded into the stretches that hold them
// exactly as addProcessRows folds them: each stretch that gets all its rows
// from one feed ends with the same totals to the bit. Each layer is a list
// of consecutive or apart stretches in order (stretches of different
// layers may overlap: a row goes to each layer's stretch that holds it).
// A feed starts the process figures of its stretches afresh, so that the
// rows of a scan read again are not counted twice.
class ProcessFeed {
 public:
  // Where a row's figures are in a statement.
  struct Columns {
    int name = 0;
    int cpu = 0;
    int energy = 0;
    int footprint = 0;
    int disk = 0;
    int pid = 0;
    int group = 0;
  };

  explicit ProcessFeed(const std::vector<std::span<MinuteStretch>>& layers);
  ~ProcessFeed();
  ProcessFeed(ProcessFeed&&) noexcept;
  ProcessFeed(const ProcessFeed&) = delete;
  ProcessFeed& operator=(const ProcessFeed&) = delete;

  // Rows in ts order.
  void add(const ProcessUsageRow& row);
  // Hands the rows of the last stretch met to it; after the last row.
  void finish();

  // A `process_usage` row as the stretches read it: footprint and bytes
  // written as integers made doubles, the pid's low 32 bits.
  static ProcessUsageRow rowOf(const Statement& row, int64_t timestamp, const Columns& columns);

 private:
  struct Layer;
  static void clearProcesses(MinuteTotals& totals);

  std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace MinuteStretchScan
