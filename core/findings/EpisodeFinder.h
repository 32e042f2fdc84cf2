#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "core/findings/RuleContext.h"

// Finds episodes: stretches of consecutive samples in which a condition held
// for at least a minimum of recorded time. Shared by the rules that judge
// time on battery (fast drain, high drain with no busy app, busy service).
namespace EpisodeFinder {

// Sample indexes first…last, both included.
struct Episode {
  size_t first = 0;
  size_t last = 0;

  friend bool operator==(const Episode&, const Episode&) = default;
};

struct Conditions {
  // Whether a sample may belong to a run. A run is a maximal stretch of such
  // samples within one recording segment; episodes never span two runs.
  std::function<bool(size_t sample)> inRun;
  // Whether the window first…last qualifies.
  std::function<bool(size_t first, size_t last)> window;
  // Whether one sample meets the condition; used to trim an episode's ends.
  std::function<bool(size_t sample)> sample;
  // Least recorded seconds of a window and of a trimmed episode.
  double minSeconds = 0;
};

// For each start within a run, the shortest window of at least `minSeconds`
// of recorded time is judged; qualifying windows merge into one episode when
// they touch or overlap, or when the pause between them is at most the
// configuration's `dipToleranceSeconds`. Each episode is then trimmed to
// its first and last samples that meet the sample condition, unless that
// leaves less than `minSeconds`. Episodes come in time order.
std::vector<Episode> find(const RuleContext& context, const Conditions& conditions);

}  // namespace EpisodeFinder
