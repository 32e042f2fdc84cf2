#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// Where the episodes that run into the first sample of a period's data
// began. A rule anchors a finding's id on where its problem began; the data
// of a period start at some sample, and an episode cut there would otherwise
// be anchored on that sample, which moves with the period's start. These are
// read before the data's first sample (EpisodeLookBack), so an episode that
// began earlier keeps the anchor it had while its beginning was in the data.
//
// A run is a stretch of samples in which a condition held, as the rules
// build them: a sample that does not meet the condition ends the run when it
// comes more than `tolerance` seconds after the run's last sample that met it
// (a negative tolerance: at once), and a recording gap ends it always.

// A run that was still open when the data's first sample came.
struct RunBefore {
  // The anchor: the start of the interval of the run's first sample; where
  // the minute rows no longer reach that, the start of the run's first hour
  // in the hourly tier, or the oldest hour that tier keeps of it.
  int64_t origin = 0;
  // The timestamp of the run's last sample before the data that met the condition.
  int64_t lastMet = 0;

  friend bool operator==(const RunBefore&, const RunBefore&) = default;
};

struct EpisodeOrigins {
  // By app index (of the data's apps): the app's unbroken hold of a sleep
  // assertion of the system kind.
  std::map<size_t, RunBefore> sleepHeld;
  // Awake and unattended time (the awake-and-unattended stretches).
  std::optional<RunBefore> unattended;
  // Memory pressure at the warning level or above.
  std::optional<RunBefore> pressure;

  // The app's hold, when one goes on into the data.
  std::optional<RunBefore> sleepHeldBy(size_t app) const;

  friend bool operator==(const EpisodeOrigins&, const EpisodeOrigins&) = default;
};

// Finding a run's beginning by walking back from the data's first sample,
// newest row first.
namespace RunWalk {

// One recorded sample (or hour) as the walk reads it.
struct Step {
  // The end of its interval and the interval's length in seconds.
  int64_t timestamp = 0;
  double intervalSeconds = 0;
  bool met = false;
};

// The rows before the data's first sample, newest first: the next one on
// each call, none when there is no earlier row.
using Rows = std::function<std::optional<Step>()>;

// How a walk ended: the run open at the data's first sample, if any, and
// whether the rows ran out while it might still reach further back (its
// origin is then the oldest row's and the caller may look further).
struct Result {
  std::optional<RunBefore> run;
  bool reachedOldest = false;

  friend bool operator==(const Result&, const Result&) = default;
};

// The run still open at `first` (the data's first sample), found in the rows
// before it: a gap between two samples is longer than `maxGapSeconds`.
Result walk(const Step& first, const Rows& rows, double tolerance, double maxGapSeconds);

// Whether a gap of recording lies between `earlier` and `later`.
bool isGap(const Step& earlier, const Step& later, double maxGapSeconds);

// The start of a sample's interval, as a finding's period starts.
int64_t intervalStart(const Step& step);

}  // namespace RunWalk
