/*
 * Splits the samples into runs of consecutive inRun samples within one recording segment, then
 * scans each run for qualifying windows. findInRun moves a start j and an end l, judges the
 * shortest window from j with enough recorded time, merges qualifying windows into an open
 * episode, and trims each episode as it closes.
 */
#include "core/findings/EpisodeFinder.h"

#include <algorithm>
#include <optional>

namespace EpisodeFinder {

namespace {

// The episode narrowed to its first and last samples that meet the sample
// condition, or as it was when that leaves too little recorded time.
Episode trimmed(const RuleContext& context, const Conditions& conditions, Episode episode) {
  // Starts at last, so with no meeting sample first and last collapse onto episode.last, and the
  // episode is kept as found unless that one sample alone has minSeconds.
  size_t first = episode.last;
  for (size_t k = episode.first; k < episode.last; ++k) {
    if (conditions.sample(k)) {
      first = k;
      break;
    }
  }
  size_t last = first;
  for (size_t k = episode.last; k > first; --k) {
    if (conditions.sample(k)) {
      last = k;
      break;
    }
  }
  if (context.recordedPrefix.sum(first, last) >= conditions.minSeconds) {
    return {first, last};
  }
  return episode;
}

// The episodes of one run r0…r1.
void findInRun(const RuleContext& context, const Conditions& conditions, size_t r0, size_t r1,
               std::vector<Episode>& episodes) {
  const auto& samples = context.data.samples;
  const double tolerance = context.configuration.dipToleranceSeconds;
  std::optional<Episode> open;
  // l never moves back, since a window from a later start that reaches minSeconds cannot end
  // earlier.
  size_t l = r0;
  for (size_t j = r0; j <= r1; ++j) {
    l = std::max(l, j);
    while (l < r1 && !(context.recordedPrefix.sum(j, l) >= conditions.minSeconds)) {
      ++l;
    }
    if (!(context.recordedPrefix.sum(j, l) >= conditions.minSeconds)) {
      break;  // even j…r1 is too short, and so is every later start
    }
    if (!conditions.window(j, l)) {
      continue;
    }
    if (open) {
      const double end = static_cast<double>(samples[open->last].timestamp);
      const double start = static_cast<double>(samples[j].timestamp) - samples[j].intervalSeconds;
      // Merges when j lies within or right after the open episode, or when the gap from its last
      // sample's timestamp to sample j's start is within tolerance: ending at 1000, a 60 s sample
      // at 1180 starts at 1120, a 120 s gap that merges under a 180 s tolerance.
      if (j <= open->last + 1 || start - end <= tolerance) {
        open->last = std::max(open->last, l);
        continue;
      }
      episodes.push_back(trimmed(context, conditions, *open));
    }
    open = Episode{j, l};
  }
  if (open) {
    episodes.push_back(trimmed(context, conditions, *open));
  }
}

}  // namespace

std::vector<Episode> find(const RuleContext& context, const Conditions& conditions) {
  std::vector<Episode> episodes;
  const size_t count = context.data.samples.size();
  size_t k = 0;
  while (k < count) {
    if (!conditions.inRun(k)) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end + 1 < count && context.segment[end + 1] == context.segment[k] && conditions.inRun(end + 1)) {
      ++end;
    }
    findInRun(context, conditions, k, end, episodes);
    k = end + 1;
  }
  return episodes;
}

}  // namespace EpisodeFinder
