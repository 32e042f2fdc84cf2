#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/reader/MinuteStretch.h"
#include "core/reader/UsageTotalsCache.h"
#include "core/storage/Connection.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/ReadOnlyOpen.h"

// The minute totals of a period for a usage report, read hour by hour: hours
// kept in a cache are taken from it, the others are read (split over a few
// connections when there are many) and the completed ones kept. Appending
// the hours gives what one pass over the period's rows gives, up to the
// rounding of sums; where the stretches end does not depend on the number
// of connections, so neither do the totals, to the last bit.
namespace MinutePeriod {

struct Setup {
  // Where extra connections open the database, and the identity of the file
  // the caller's connection reads.
  std::string path;
  ReadOnlyOpen::Mode mode = ReadOnlyOpen::Mode::shared;
  std::optional<FileIdentity> file;
  // None keeps nothing.
  UsageTotalsCache* cache = nullptr;
  // At most this many connections read at once, the caller's included.
  int connections = 1;
};

// Hours of rows below which one connection reads them all.
inline constexpr int64_t parallelFromHours = 6;

// Neighbouring hours read afresh (neither kept nor taken from the cache) are
// read as one stretch within each block of this many clock hours.
inline constexpr int64_t joinedHours = 4;

// One period of a read of several: (since, until], with the battery reading
// before it.
struct Period {
  int64_t since = 0;
  int64_t until = 0;
  std::optional<double> lastBatteryPercent;
};

// The stretches a read of several periods lacks, whose process rows a scan
// the caller makes anyway over the same snapshot can feed instead of a scan
// of their own (see readMany). Safe to ask for feeds from several threads.
class FedStretches {
 public:
  // Each layer's stretches, in order, their sample rows read.
  explicit FedStretches(std::vector<std::vector<MinuteStretch>>& layers);

  // The feed of the process rows of after < ts <= through, all of them in ts
  // order and on one connection: every stretch within that run gets its
  // process rows from it and from no other read. A run read again (on
  // another connection) takes a new feed, which starts its stretches afresh.
  MinuteStretchScan::ProcessFeed feed(int64_t after, int64_t through);

  // The latest time at or before `ts` (>= 0) at which a scan may be cut into
  // runs without cutting a stretch: a stretch never spans the start of a
  // block of `joinedHours` clock hours.
  static int64_t cutAtOrBefore(int64_t ts);

  // Per stretch of the layer, whether a feed took it.
  const std::vector<char>& fedOf(size_t layer) const { return fed_[layer]; }

 private:
  std::vector<std::vector<MinuteStretch>>& layers_;
  std::mutex mutex_;
  std::vector<std::vector<char>> fed_;
};

// A caller's scan run in readMany's read, once the stretches to read are
// known and before their process rows are read.
using Alongside = std::function<void(FedStretches&)>;

// The totals of each period's minute rows, as read() gives them one by one,
// read in one pass: the stretches the periods lack are read once for all of
// them (a whole hour that several hold once), side by side over the
// connections, and a whole day several hold is merged once. Periods may
// overlap and come in any order; an hour that an earlier period of the list
// reads counts as kept for the later ones, as it would be when read() asked
// for them in turn.
// With `alongside`, it is called once (also when no stretch is read) inside
// the read: the process rows it feeds are not read again, and the totals
// are the same to the bit as without it.
std::vector<MinuteTotals> readMany(Connection& connection, const Setup& setup, const std::vector<Period>& periods,
                                   const std::unordered_set<int64_t>& nonUserGroupIDs,
                                   const Alongside& alongside = nullptr);

// Reads into the setup's cache the hours of (since, until] that a usage
// report of the period would keep and the cache lacks, the oldest first and
// at most `mostHours` of them: whole clock hours from the first sample's on,
// each with a sample after its end, the newest that fit into the cache.
// Inside the caller's read transaction; no report is made. The number of
// hours read: 0 without a cache, and where the cache holds them all
// (nothing is read then).
size_t keepHours(Connection& connection, const Setup& setup, int64_t since, int64_t until, size_t mostHours);

// The totals of the minute rows of (since, until], run inside the caller's
// read transaction on `connection`: report detail on, `lastBatteryPercent`
// as the reading before the period and `nonUserGroupIDs` as the groups'
// owners.
MinuteTotals read(Connection& connection, const Setup& setup, int64_t since, int64_t until,
                  std::optional<double> lastBatteryPercent, const std::unordered_set<int64_t>& nonUserGroupIDs);

}  // namespace MinutePeriod
