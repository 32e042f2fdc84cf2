#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Sleep: an app keeping the machine from sleeping, and a machine awake and
// unattended. Rules are pure functions of the context: they never throw and
// keep no state.
namespace SleepRules {

// One app's uninterrupted stretch of holding a system (idle-sleep) assertion.
struct Episode {
  // Index into the data's apps.
  size_t app = 0;
  // Sample indexes, both included.
  size_t first = 0;
  size_t last = 0;
  // The sum of the rows' held seconds.
  double heldSeconds = 0;
  // The most assertions in one sample.
  int64_t maxAssertions = 0;
  // The oldest assertion's age in the episode's last sample.
  double lastAgeSeconds = 0;

  friend bool operator==(const Episode&, const Episode&) = default;
};

// Whether a sample counts as awake and unattended: it carries power data and
// a display reading, and every display is off or the user was idle for at
// least `unattendedIdleSeconds`.
bool isUnattended(const FindingsData::Sample& sample, const FindingsConfiguration& configuration);

// The episodes of at least `sleepBlockerMinSeconds` held, by first sample
// and then app index. A sample in which the app holds no system assertion, a
// sample without power data and a recording gap each end an episode.
std::vector<Episode> sleepPreventedEpisodes(const RuleContext& context);

// One finding per episode, in episode order; no related findings yet.
std::vector<Finding> sleepPreventedFindings(const RuleContext& context);

// One finding per unattended stretch of at least `unattendedMinSeconds`
// unattended; no related findings yet.
std::vector<Finding> awakeUnattendedFindings(const RuleContext& context);

// The sleep-prevented findings and the awake-unattended findings. A stretch
// wholly inside a sleep-prevented finding's period is left out (that finding
// already tells its cost); findings whose periods overlap name each other.
std::pair<std::vector<Finding>, std::vector<Finding>> findings(const RuleContext& context);

}  // namespace SleepRules
