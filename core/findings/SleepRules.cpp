/*
 * Builds the two sleep findings from the context's samples and their per-sample blocker rows.
 * `sleepPreventedEpisodes` follows each app's system assertions sample by sample into episodes,
 * and each episode becomes a finding whose severity, summary and cost come from a `Tally` of its
 * unattended, battery-powered time. `awakeUnattendedFindings` separately gathers runs of
 * unattended samples, tolerating short dips, into findings that name the apps holding assertions
 * in the run. Both walks read `data.blockerStart` (sample k's rows are `blockerStart[k]` up to
 * `blockerStart[k + 1]`) and end a run where `context.segment` changes. `findings` then drops
 * unattended stretches covered by a held one and links the overlapping pairs.
 */
#include "core/findings/SleepRules.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "base/Numeric.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace SleepRules {

namespace {

using Sample = FindingsData::Sample;

// A sample without the hold ends an episode at once.
constexpr double heldTolerance = -1;

// Samples that carry power data (the sleep, display and idle readings).
bool hasPowerData(const Sample& sample) { return sample.asleepSeconds.has_value(); }

// Without an idle reading the sample counts only when the threshold is zero or below; with one the
// threshold is inclusive, so with 1800 an idle time of 1800 counts and 1799 does not.
bool idleLongEnough(const Sample& sample, const FindingsConfiguration& configuration) {
  if (!sample.userIdleSeconds) {
    return configuration.unattendedIdleSeconds <= 0;
  }
  return *sample.userIdleSeconds >= configuration.unattendedIdleSeconds;
}

// The unattended time of a run of samples and what it cost.
struct Tally {
  double unattendedSeconds = 0;
  double displayOffSeconds = 0;
  double idleDisplayOnSeconds = 0;
  double onBatterySeconds = 0;
  double batteryJoules = 0;
  double percentDropped = 0;
  // Some sample of the run has a battery reading at all.
  bool batteryKnown = false;
};

// Covers samples `first` through `last`, both included. `batteryKnown` is set from every sample,
// even those later skipped. A sample with the display on and too little idle adds nothing at all,
// not even battery. Energy and charge are taken one sample at a time from the context, and a
// missing percent drop adds 0.
Tally tally(const RuleContext& context, size_t first, size_t last) {
  const FindingsConfiguration& configuration = context.configuration;
  Tally result;
  for (size_t k = first; k <= last; ++k) {
    const Sample& sample = context.data.samples[k];
    result.batteryKnown = result.batteryKnown || sample.onBattery.has_value();
    if (!hasPowerData(sample) || !sample.displayOn) {
      continue;
    }
    const double seconds = sample.intervalSeconds;
    if (!*sample.displayOn) {
      result.displayOffSeconds += seconds;
    } else if (idleLongEnough(sample, configuration)) {
      result.idleDisplayOnSeconds += seconds;
    } else {
      continue;
    }
    result.unattendedSeconds += seconds;
    if (sample.onBattery == true) {
      result.onBatterySeconds += seconds;
      result.batteryJoules += context.batteryEnergyJoules(k, k);
      result.percentDropped += context.batteryPercentDrop(k, k).value_or(0.0);
    }
  }
  return result;
}

bool spentBattery(const Tally& tally) { return tally.onBatterySeconds > 0; }

// `batteryKnown` tells external power apart from a machine without a battery. Energy is shown in
// Wh as joules / 3600, so 18000 J reads 5 Wh.
std::string costWording(const Tally& tally) {
  if (!spentBattery(tally)) {
    return tally.batteryKnown ? "all of it on external power, so the cost is time only"
                              : "on a " SYSTEM_WORD_COMPUTER " without a battery, so the cost is time only";
  }
  return Format::duration(tally.onBatterySeconds) + " of it on battery: " +
         Format::value(tally.batteryJoules / 3600, "Wh", "") + ", " +
         Format::value(tally.percentDropped, "percent", "") + " of charge";
}

// "30m+": the idle time from which a display that is on counts as unattended.
std::string idleThresholdText(const FindingsConfiguration& configuration) {
  return Format::roundedDuration(Numeric::roundToInt64(configuration.unattendedIdleSeconds)) + "+";
}

// The three unattended figures of the evidence after the first; `prefix` is
// "of which " for the sleep-prevented finding.
std::vector<FindingValue> unattendedParts(const Tally& tally, const FindingsConfiguration& configuration,
                                          const std::string& prefix) {
  return {
      FindingValue("displayOffSeconds", prefix + "every display off", tally.displayOffSeconds, "s"),
      FindingValue("idleDisplayOnSeconds", prefix + "display on, no input for " + idleThresholdText(configuration),
                   tally.idleDisplayOnSeconds, "s"),
      FindingValue("unattendedOnBatterySeconds", prefix + "on battery", tally.onBatterySeconds, "s"),
  };
}

// The three cost values are always listed; `costWattHours` is set only when some battery time was
// spent, so a finding on external power leaves it unset.
void setCost(Finding& finding, const Tally& tally) {
  finding.cost = {
      FindingValue("unattendedSeconds", "awake time nobody used", tally.unattendedSeconds, "s"),
      FindingValue("batteryWattHours", "battery energy in that time", tally.batteryJoules / 3600, "Wh"),
      FindingValue("batteryPercentDropped", "battery used in that time", tally.percentDropped, "percent"),
  };
  if (spentBattery(tally)) {
    finding.costWattHours = tally.batteryJoules / 3600;
  }
}

// The first matching case gives the advice: a simulator device with a udid (named by its name, or
// else by the udid's first 8 characters), then a system-owned group, then a recorded period
// shorter than `sleepBlockerContinuousSeconds`, and otherwise the wording for a continuous hold.
std::string sleepPreventedAdvice(const RuleContext& context, const ProcessGroup& group, double recordedSeconds) {
  if (group.device && !group.device->udid.empty()) {
    const SimulatorDevice& device = *group.device;
    const std::string deviceName =
        device.name && !device.name->empty() ? *device.name : device.udid.substr(0, 8);
    return "An app in the simulator " + deviceName +
           " holds the assertion (a simulated video, audio or navigation session). Stop it in the simulator, or "
           "shut the simulator down when you are not using it: `xcrun simctl shutdown " +
           device.udid + "`.";
  }
  if (group.owner == GroupOwner::system) {
    return group.name +
           " is a service of " SYSTEM_WORD_THE_SYSTEM
           "; it holds such an assertion on behalf of something the system or an app asked "
           "for: audio or video playing (PipeWire), a backup, a file copy to a network share, an "
           "update. `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND "` names the process and the reason; stop what it serves.";
  }
  if (recordedSeconds < context.configuration.sleepBlockerContinuousSeconds) {
    return group.name + " kept the " SYSTEM_WORD_COMPUTER
                        " awake for hours. If it was not finishing something you wanted (a download, an export, "
                        "a backup), check its settings and quit it when idle; `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND
                        "` shows what it holds right "
                        "now.";
  }
  return "Holding a sleep assertion without a break for " + Format::duration(recordedSeconds) +
         " is usually a setting or a bug in " + group.name +
         ", not real work: in an Electron app, a powerSaveBlocker that is never stopped; elsewhere an option such "
         "as \"prevent sleep while...\", a stuck download, sync or media session. Quit or update the app or turn "
         "the option off, then confirm with `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND "`.";
}

Finding sleepPreventedFinding(const RuleContext& context, const Episode& episode) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[episode.app];
  Finding f;
  f.rule = FindingRule::sleepPrevented;
  f.title = std::string(FindingRules::title(f.rule));
  f.subject = FindingSubject::forGroup(group);
  f.period = context.period(episode.first, episode.last);
  // A hold that goes on from before the data is anchored where it began.
  f.id = FindingID::derive(f.rule, f.subject,
                           context.runAnchor(context.origins.sleepHeldBy(episode.app), episode.first, heldTolerance));

  const Tally t = tally(context, episode.first, episode.last);
  // High at one hour on battery or 18000 J (5 Wh). Medium compares the unattended time, not the
  // held time, with `sleepBlockerMinSeconds`, so a long hold while the machine was in use stays
  // low.
  if (t.onBatterySeconds >= 3600 || t.batteryJoules >= 18000) {
    f.severity = FindingSeverity::high;
  } else if (t.unattendedSeconds >= configuration.sleepBlockerMinSeconds) {
    f.severity = FindingSeverity::medium;
  } else {
    f.severity = FindingSeverity::low;
  }

  f.summary = group.name + " kept the " SYSTEM_WORD_COMPUTER " from idle-sleeping for " +
              Format::duration(episode.heldSeconds) + " recorded";
  // The assertion's age is mentioned only when it exceeds the recorded hold by more than an hour:
  // held 2h with age 5h adds the note, held 2h with age 2h30m does not.
  if (episode.heldSeconds + 3600 < episode.lastAgeSeconds) {
    f.summary +=
        " (" SYSTEM_WORD_THE_SYSTEM " says the assertion is " + Format::duration(episode.lastAgeSeconds) + " old)";
  }
  f.summary += "; for " + Format::duration(t.unattendedSeconds) +
               " of that the " SYSTEM_WORD_COMPUTER " was awake with nobody using it, " + costWording(t) + ".";

  f.evidence = {
      FindingValue("heldSeconds", "held, as recorded", episode.heldSeconds, "s", configuration.sleepBlockerMinSeconds,
                   ">="),
      FindingValue("oldestAgeSeconds", "age of its oldest assertion (" SYSTEM_WORD_THE_SYSTEM ")",
                   episode.lastAgeSeconds, "s"),
      FindingValue("assertions", "most assertions held at once", static_cast<double>(episode.maxAssertions), "count"),
      FindingValue("unattendedSeconds", "awake and unattended", t.unattendedSeconds, "s"),
  };
  for (FindingValue& value : unattendedParts(t, configuration, "of which ")) {
    f.evidence.push_back(std::move(value));
  }
  setCost(f, t);
  f.relatedApps = context.relatedAppsByEnergy(context.appSums(episode.first, episode.last), 3, "cpu-energy", "J");
  f.confidence = {FindingConfidence::Level::measured,
                  "logind's sleep inhibitors every minute; display and input idle time from logind"};
  if (!spentBattery(t)) {
    f.confidence.reason += "; no battery time, so no energy is stated";
  }
  f.advice = sleepPreventedAdvice(context, group, f.period.recordedSeconds);
  if (t.unattendedSeconds == 0) {
    f.advice += " So far the " SYSTEM_WORD_COMPUTER " was in use the whole time, so this cost nothing yet.";
  }

  // The first query's CASE tests display off or idle at or above the threshold, the same split
  // `tally` makes, so its sums can be checked against the evidence values.
  const std::string subject = RuleFunctions::subjectCondition(f.subject);
  const std::string start = std::to_string(f.period.start);
  const std::string end = std::to_string(f.period.end);
  f.queries = {
      {"held and unattended time, as in the evidence",
       "SELECT sum(held_s) / 3600 AS held_h, sum(CASE WHEN display_on = 0 OR (display_on = 1 AND user_idle_s >= " +
           std::to_string(Numeric::clampToInt64(configuration.unattendedIdleSeconds)) +
           ") THEN interval_s ELSE 0 END) / 3600 AS unattended_h, max(oldest_age_s) / 3600 AS age_h FROM "
           "sleep_blocker_usage WHERE " +
           subject + " AND kind = 'system' AND " + RuleFunctions::timeCondition(f.period.start, f.period.end)},
      {"the blocker with display, input and battery, minute by minute",
       "SELECT datetime(b.ts, 'unixepoch', 'localtime') AS time, b.held_s, b.assertions, round(oldest_age_s / 3600, "
       "1) AS age_h, b.display_on, b.user_idle_s, b.on_battery, s.discharge_w FROM sleep_blocker_usage AS b JOIN "
       "sample AS s ON s.ts = b.ts WHERE " +
           subject + " AND b.kind = 'system' AND b.ts > " + start + " AND b.ts <= " + end + " ORDER BY b.ts"},
  };
  return f;
}

// The apps that held assertions of either kind in the run, by held seconds.
std::vector<FindingApp> sleepBlockers(const RuleContext& context, size_t first, size_t last, double recorded) {
  // Rows of every kind and every sample from `first` through `last` are summed per app. Ties in
  // held seconds are broken by app name, and only the top three are kept. The share is capped at 1
  // because held seconds can exceed the recorded time.
  const FindingsData& data = context.data;
  std::map<size_t, double> held;
  for (size_t b = data.blockerStart[first]; b < data.blockerStart[last + 1]; ++b) {
    held[data.blockers[b].app] += data.blockers[b].heldSeconds;
  }
  std::vector<std::pair<size_t, double>> ranked(held.begin(), held.end());
  std::stable_sort(ranked.begin(), ranked.end(), [&data](const auto& a, const auto& b) {
    if (a.second != b.second) {
      return a.second > b.second;
    }
    return data.apps[a.first].name < data.apps[b.first].name;
  });
  if (ranked.size() > 3) {
    ranked.resize(3);
  }
  std::vector<FindingApp> apps;
  for (const auto& [app, seconds] : ranked) {
    FindingApp blocker;
    blocker.role = "sleep-blocker";
    blocker.name = data.apps[app].name;
    blocker.bundleID = data.apps[app].bundleID;
    blocker.value = seconds;
    blocker.unit = "s";
    // A run without recorded time has no share to state.
    if (recorded > 0) {
      blocker.share = std::min(seconds / recorded, 1.0);
    }
    apps.push_back(std::move(blocker));
  }
  return apps;
}

// Returns nothing when the run's unattended time is under `unattendedMinSeconds`. The id's anchor
// uses `dipToleranceSeconds`, the same tolerance that joined the run.
std::optional<Finding> awakeUnattendedFinding(const RuleContext& context, size_t first, size_t last) {
  const FindingsConfiguration& configuration = context.configuration;
  const Tally t = tally(context, first, last);
  if (t.unattendedSeconds < configuration.unattendedMinSeconds) {
    return std::nullopt;
  }
  Finding f;
  f.rule = FindingRule::awakeUnattended;
  f.title = std::string(FindingRules::title(f.rule));
  f.subject = FindingSubject::system();
  f.period = context.period(first, last);
  f.id = FindingID::derive(f.rule, f.subject,
                           context.runAnchor(context.origins.unattended, first, configuration.dipToleranceSeconds));

  const std::vector<FindingApp> blockers = sleepBlockers(context, first, last, f.period.recordedSeconds);
  // High at 5 Wh (18000 J) or one hour on battery; medium at ten minutes on battery or four hours
  // (14400 s) unattended.
  if (t.batteryJoules >= 18000 || t.onBatterySeconds >= 3600) {
    f.severity = FindingSeverity::high;
  } else if (t.onBatterySeconds >= 600 || t.unattendedSeconds >= 14400) {
    f.severity = FindingSeverity::medium;
  } else {
    f.severity = FindingSeverity::low;
  }

  f.summary = "The " SYSTEM_WORD_COMPUTER " stayed awake with nobody using it for " +
              Format::duration(t.unattendedSeconds) + " (every display off " + Format::duration(t.displayOffSeconds) +
              ", display on and idle " + Format::duration(t.idleDisplayOnSeconds) + "), " + costWording(t) + ".";
  if (blockers.empty()) {
    f.summary += " No app Quillmere can see held a sleep assertion.";
    f.advice =
        "Nothing Quillmere can see kept the " SYSTEM_WORD_COMPUTER " awake: run `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND
        "` for system daemons and check the "
        "Energy settings (\"Prevent automatic sleeping when the display is off\", wake for network access). With a "
        "display on and no input, display sleep may be set to Never.";
  } else {
    // The blockers are named in rank order, and the held seconds of the first are given alongside.
    f.summary += " Sleep was blocked by ";
    for (size_t i = 0; i < blockers.size(); ++i) {
      f.summary += (i == 0 ? "" : ", ") + blockers[i].name;
    }
    f.summary += " (" + blockers.front().name + " for " + Format::duration(blockers.front().value) + ").";
    f.advice = blockers.front().name + " held an assertion that keeps the " SYSTEM_WORD_COMPUTER
                                       " awake during this stretch; quit it or turn off the option "
                                       "that holds it, then check `" SYSTEM_WORD_SLEEP_BLOCKERS_COMMAND
                                       "`. Without it the " SYSTEM_WORD_COMPUTER " would have slept here.";
  }

  f.evidence = {FindingValue("unattendedSeconds", "awake and unattended", t.unattendedSeconds, "s",
                             configuration.unattendedMinSeconds, ">=")};
  for (FindingValue& value : unattendedParts(t, configuration, "")) {
    f.evidence.push_back(std::move(value));
  }
  f.evidence.emplace_back("averageCpuPercent", "average CPU", context.averageCpuPercent(first, last).first,
                          "percent");

  // `appJoules` adds up every app's CPU energy in the run and is appended after the three values
  // that `setCost` writes.
  const AppSums sums = context.appSums(first, last);
  double appJoules = 0;
  for (const auto& entry : sums) {
    appJoules += entry.second.energyJoules;
  }
  setCost(f, t);
  f.cost.emplace_back("appCpuWattHours", "CPU energy of all apps", appJoules / 3600, "Wh");

  // The blockers come first, then the top three apps by CPU energy; the two lists are built
  // separately, so one app can appear under both roles.
  f.relatedApps = blockers;
  for (FindingApp& app : context.relatedAppsByEnergy(sums, 3, "cpu-energy", "J")) {
    f.relatedApps.push_back(std::move(app));
  }
  f.confidence = {FindingConfidence::Level::measured,
                  "display state and input idle time from logind each minute; blockers from logind"};
  const std::string period = RuleFunctions::timeCondition(f.period.start, f.period.end);
  f.queries = {
      {"display, input idle and battery minute by minute",
       "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, display_on, user_idle_s, on_battery, discharge_w, "
       "cpu_pct FROM sample WHERE " +
           period + " ORDER BY ts"},
      {"who held sleep assertions in the stretch",
       "SELECT group_name, kind, sum(held_s) / 3600 AS held_h, max(oldest_age_s) / 3600 AS age_h FROM "
       "sleep_blocker_usage WHERE " +
           period + " GROUP BY group_name, group_bundle_id, kind ORDER BY held_h DESC"},
  };
  return f;
}

}  // namespace

// The same test `tally` applies when it counts a sample as unattended.
bool isUnattended(const Sample& sample, const FindingsConfiguration& configuration) {
  if (!hasPowerData(sample) || !sample.displayOn) {
    return false;
  }
  return !*sample.displayOn || idleLongEnough(sample, configuration);
}

// Episodes being extended are kept per app in `open`. A sample without power data leaves `held`
// empty, which closes every open episode. When one sample has two system rows for an app, the
// later row wins.
std::vector<Episode> sleepPreventedEpisodes(const RuleContext& context) {
  const FindingsData& data = context.data;
  std::map<size_t, Episode> open;
  std::vector<Episode> closed;
  for (size_t k = 0; k < data.samples.size(); ++k) {
    std::map<size_t, const FindingsData::Blocker*> held;
    if (hasPowerData(data.samples[k])) {
      for (size_t b = data.blockerStart[k]; b < data.blockerStart[k + 1]; ++b) {
        const FindingsData::Blocker& blocker = data.blockers[b];
        if (blocker.kind == SleepBlockerKind::system && blocker.heldSeconds > 0) {
          held[blocker.app] = &blocker;
        }
      }
    }
    // Closing comes before extending, so an app still holding across a segment change ends its old
    // episode at the previous sample and starts a new one at k. For example, an app held in
    // samples 3 to 5 and absent in 6 gives an episode with first 3 and last 5, closed at k = 6.
    for (auto it = open.begin(); it != open.end();) {
      if (!held.contains(it->first) || context.segment[it->second.last] != context.segment[k]) {
        closed.push_back(it->second);
        it = open.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [app, blocker] : held) {
      const auto found = open.find(app);
      if (found == open.end()) {
        open.emplace(app, Episode{app, k, k, blocker->heldSeconds, blocker->assertions, blocker->oldestAgeSeconds});
      } else {
        Episode& episode = found->second;
        episode.last = k;
        episode.heldSeconds += blocker->heldSeconds;
        episode.maxAssertions = std::max(episode.maxAssertions, blocker->assertions);
        episode.lastAgeSeconds = blocker->oldestAgeSeconds;
      }
    }
  }
  // Episodes still open after the last sample are kept as well.
  for (const auto& entry : open) {
    closed.push_back(entry.second);
  }
  // Written as a negated `>=` so that a held time which compares false with the threshold, such as
  // NaN, is dropped.
  std::erase_if(closed, [&context](const Episode& episode) {
    return !(episode.heldSeconds >= context.configuration.sleepBlockerMinSeconds);
  });
  std::sort(closed.begin(), closed.end(), [](const Episode& a, const Episode& b) {
    return a.first != b.first ? a.first < b.first : a.app < b.app;
  });
  return closed;
}

std::vector<Finding> sleepPreventedFindings(const RuleContext& context) {
  std::vector<Finding> result;
  for (const Episode& episode : sleepPreventedEpisodes(context)) {
    result.push_back(sleepPreventedFinding(context, episode));
  }
  return result;
}

// `run` holds the first and last unattended sample indexes. A sample that is not unattended moves
// neither index.
std::vector<Finding> awakeUnattendedFindings(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> result;
  std::optional<std::pair<size_t, size_t>> run;
  const auto close = [&]() {
    if (std::optional<Finding> finding = awakeUnattendedFinding(context, run->first, run->second)) {
      result.push_back(std::move(*finding));
    }
    run.reset();
  };
  const size_t count = data.samples.size();
  for (size_t k = 0; k < count; ++k) {
    if (isUnattended(data.samples[k], configuration)) {
      if (run) {
        run->second = k;
      } else {
        run = std::pair{k, k};
      }
    } else if (run) {
      // A dip closes the run only when its timestamp is more than `dipToleranceSeconds` after the
      // run's last unattended sample. With a tolerance of 300 and the last unattended sample at
      // t=1000, an awake sample at 1240 keeps the run open and one at 1360 closes it.
      const int64_t sinceEnd = Numeric::saturatingSubtract(data.samples[k].timestamp, data.samples[run->second].timestamp);
      if (!(static_cast<double>(sinceEnd) <= configuration.dipToleranceSeconds)) {
        close();
      }
    }
    // A run is closed before the next sample when that sample lies in another segment, so no run
    // spans a recording gap.
    if (run && k + 1 < count && context.segment[k + 1] != context.segment[run->second]) {
      close();
    }
  }
  if (run) {
    close();
  }
  return result;
}

// Removal uses inclusive containment of one period in the other, while linking uses strict
// overlap, so periods that only touch at an endpoint are not linked. Each linked pair records the
// other's id in both directions.
std::pair<std::vector<Finding>, std::vector<Finding>> findings(const RuleContext& context) {
  std::vector<Finding> prevented = sleepPreventedFindings(context);
  std::vector<Finding> unattended = awakeUnattendedFindings(context);
  std::erase_if(unattended, [&prevented](const Finding& awake) {
    return std::any_of(prevented.begin(), prevented.end(), [&awake](const Finding& held) {
      return held.period.start <= awake.period.start && awake.period.end <= held.period.end;
    });
  });
  for (Finding& awake : unattended) {
    for (Finding& held : prevented) {
      if (held.period.start < awake.period.end && awake.period.start < held.period.end) {
        awake.relatedFindings.push_back(held.id);
        held.relatedFindings.push_back(awake.id);
      }
    }
  }
  return {std::move(prevented), std::move(unattended)};
}

}  // namespace SleepRules
