/*
 * Finds two kinds of memory findings in the sampled data: runs of clock hours in which one app's
 * hourly peak footprint keeps rising, and system episodes of memory pressure or swap growth.
 * hourPeaks reduces each app's rows to one peak per hour, and growthFindings walks linked
 * neighbouring hours for growing runs that growthFinding describes. pressureEpisodes and
 * swapEpisodes scan the samples within segments, joinedEpisodes merges touching episodes, and
 * pressureFinding describes each one with the apps growingApps finds. All of them index the shared
 * RuleContext's samples, with rowStart delimiting each sample's rows.
 */
#include "core/findings/MemoryRules.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace MemoryRules {

namespace {

constexpr double secondsPerHour = 3600;
// Swap steps and app growth below this are noise.
constexpr double swapStepBytes = 67108864;
constexpr double appGrowthBytes = 67108864;
// How far before an episode the apps' baseline footprints are taken.
constexpr double baselineSeconds = 1800;
// Swap growth of 4 GiB or half an hour at warning raises a pressure finding to medium severity.
constexpr double mediumSwapGrowthBytes = 4294967296.0;
constexpr double mediumPressureSeconds = 1800;
// Pressure levels as stored per sample: 1 normal, 2 warning, 4 critical, as the evidence label
// below spells out.
constexpr int64_t warningLevel = 2;
constexpr int64_t criticalLevel = 4;
// At most three apps are named in a pressure finding.
constexpr size_t growingAppLimit = 3;

const std::string title = "Memory growth";

// The hour holding the interval that ends at the timestamp: a sample at 7200 closes 3600..7200 and
// falls in hour 1, not 2, matching the (ts - 1) / 3600 grouping of the queries below.
int64_t hourOf(int64_t timestamp) { return Numeric::saturatingSubtract(timestamp, int64_t{1}) / 3600; }

// Seconds from time a to time b, without overflow.
double secondsBetween(int64_t a, int64_t b) { return static_cast<double>(b) - static_cast<double>(a); }

// Share of process ids the two peaks have in common out of all their ids: {1,2,3} and {2,3,4}
// share 2 of 4, giving 0.5. Kernel-measured peaks and peaks without a process list count as full
// overlap. set_intersection needs both lists sorted, which distinctSorted provides.
double overlap(const HourPeak& a, const HourPeak& b) {
  if (a.fromKernel || b.fromKernel || a.processes.empty() || b.processes.empty()) {
    return 1;
  }
  std::vector<int32_t> common;
  std::set_intersection(a.processes.begin(), a.processes.end(), b.processes.begin(), b.processes.end(),
                        std::back_inserter(common));
  const size_t all = a.processes.size() + b.processes.size() - common.size();
  return static_cast<double>(common.size()) / static_cast<double>(all);
}

// b must be the very next clock hour, from the same source, with enough process overlap. The
// a.hour != b.hour test stops an hour saturated at the int64 maximum from linking to itself.
bool linked(const HourPeak& a, const HourPeak& b, const FindingsConfiguration& configuration) {
  return b.hour == Numeric::saturatingAdd(a.hour, int64_t{1}) && a.hour != b.hour && a.fromKernel == b.fromKernel &&
         overlap(a, b) >= configuration.memoryGrowthMinProcessOverlap;
}

// A rise counts only above 1%: 100 MB to 101 MB is not growth, 102 MB is.
bool grew(double later, double earlier) { return later > 1.01 * earlier; }

std::vector<int32_t> distinctSorted(std::span<const int32_t> processIDs) {
  std::vector<int32_t> pids(processIDs.begin(), processIDs.end());
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return pids;
}

// Printed in the C locale and rounded to a whole percent.
std::string percentText(double percent) { return CLocale::printed("%.0f%%", percent); }

// Both candidates of one app's clock hour.
struct HourSlot {
  std::optional<HourPeak> kernel;
  std::optional<HourPeak> processes;

  // At least one candidate is always set, since a slot is created only just before a row fills one
  // of them.
  int64_t hour() const { return kernel ? kernel->hour : processes->hour; }
};

}  // namespace

// Per app, the highest footprint in each clock hour, in sample order. Each row offers the kernel's
// app footprint when present, else its process sum. The two sources are kept as separate
// candidates of the hour, and the one with more recorded seconds wins, the kernel on a tie. Hours
// under memoryGrowthMinHourSeconds are dropped, and apps left with no hours are absent.
std::map<size_t, std::vector<HourPeak>> hourPeaks(const RuleContext& context) {
  const FindingsData& data = context.data;
  std::map<size_t, std::vector<HourSlot>> slots;
  for (size_t i = 0; i < data.samples.size(); ++i) {
    const FindingsData::Sample& sample = data.samples[i];
    const int64_t hour = hourOf(sample.timestamp);
    // rowStart has one entry more than samples; rowStart[i] to rowStart[i + 1] are the rows of
    // sample i.
    for (size_t r = data.rowStart[i]; r < data.rowStart[i + 1]; ++r) {
      const FindingsData::Row& row = data.rows[r];
      double value = 0;
      bool fromKernel = false;
      if (row.usage.appFootprintBytes) {
        value = *row.usage.appFootprintBytes;
        fromKernel = true;
      } else if (row.usage.footprintBytes) {
        value = *row.usage.footprintBytes;
      }
      // Zero, negative and NaN footprints are skipped; the negated comparison is what rejects NaN.
      if (!(value > 0)) {
        continue;
      }
      std::vector<HourSlot>& appSlots = slots[row.app];
      // A new slot opens whenever the hour differs from the app's last slot, so one slot per hour
      // needs the samples of an hour to be consecutive.
      if (appSlots.empty() || appSlots.back().hour() != hour) {
        appSlots.emplace_back();
      }
      std::optional<HourPeak>& candidate = fromKernel ? appSlots.back().kernel : appSlots.back().processes;
      if (!candidate) {
        // first and last both start at this sample. The process list is kept only for
        // process-summed peaks, and it is replaced with each higher peak, so it describes the
        // moment of the peak.
        candidate = HourPeak{hour, value, i, i, 0, fromKernel,
                             fromKernel ? std::vector<int32_t>{} : distinctSorted(data.processIDsOf(r))};
      } else if (value > candidate->peak) {
        candidate->peak = value;
        if (!fromKernel) {
          candidate->processes = distinctSorted(data.processIDsOf(r));
        }
      }
      // Coverage adds each contributing interval, capped at an hour: 61 one-minute samples give
      // 3600, not 3660.
      candidate->coveredSeconds = std::min(candidate->coveredSeconds + sample.intervalSeconds, secondsPerHour);
      candidate->last = i;
    }
  }

  std::map<size_t, std::vector<HourPeak>> peaks;
  for (auto& [app, appSlots] : slots) {
    std::vector<HourPeak> kept;
    for (HourSlot& slot : appSlots) {
      // The winner has the larger coverage, so when it falls short of the minimum, neither source
      // covered the hour enough.
      const bool kernelWins =
          slot.kernel && (!slot.processes || slot.kernel->coveredSeconds >= slot.processes->coveredSeconds);
      HourPeak& chosen = kernelWins ? *slot.kernel : *slot.processes;
      if (chosen.coveredSeconds >= context.configuration.memoryGrowthMinHourSeconds) {
        kept.push_back(std::move(chosen));
      }
    }
    if (!kept.empty()) {
      peaks.emplace(app, std::move(kept));
    }
  }
  return peaks;
}

// One overlap per neighbouring pair: a run of n hours gives n - 1 values, and none for a single
// hour.
std::vector<double> processOverlaps(const std::vector<HourPeak>& run) {
  std::vector<double> overlaps;
  for (size_t k = 1; k < run.size(); ++k) {
    overlaps.push_back(overlap(run[k - 1], run[k]));
  }
  return overlaps;
}

// A run starts at j when the next hour is linked and grew. It extends while later hours keep
// growing and tolerates one non-growing hour at a time if it drops by no more than 3%. The run
// ends at its last growing hour, so a trailing flat hour is not part of it.
std::vector<Finding> growthFindings(const RuleContext& context) {
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> findings;
  for (const auto& [app, peaks] : hourPeaks(context)) {
    size_t j = 0;
    while (j + 1 < peaks.size()) {
      const size_t d = j + 1;
      if (!linked(peaks[j], peaks[d], configuration) || !grew(peaks[d].peak, peaks[j].peak)) {
        ++j;
        continue;
      }
      size_t end = d;
      // Set after a non-growing hour; a second non-growing hour in a row ends the run.
      bool flat = false;
      // Example with linked hours at 1.00, 1.10, 1.09, 1.20, 1.19, 1.10 GB: 1.09 is flat (at least
      // 0.97 × 1.10 = 1.067), 1.20 grows and sets end to 3, 1.19 is flat, and 1.10 is below 0.97 ×
      // 1.19 = 1.154, so the scan stops.
      for (size_t k = j + 2; k < peaks.size(); ++k) {
        if (!linked(peaks[k - 1], peaks[k], configuration)) {
          break;
        }
        if (grew(peaks[k].peak, peaks[k - 1].peak)) {
          end = k;
          flat = false;
        } else if (!flat && peaks[k].peak >= 0.97 * peaks[k - 1].peak) {
          flat = true;
        } else {
          break;
        }
      }
      // Counts steps between the first and last hour: the four peaks of the example above span 3
      // hours.
      const int64_t hours = Numeric::saturatingSubtract(peaks[end].hour, peaks[j].hour);
      const double startPeak = peaks[j].peak;
      const double endPeak = peaks[end].peak;
      // All three must hold: enough hours, enough absolute growth, and enough relative growth.
      if (hours >= configuration.memoryGrowthHours && endPeak - startPeak >= configuration.memoryGrowthMinBytes &&
          endPeak >= (1 + configuration.memoryGrowthMinFraction) * startPeak) {
        const std::vector<HourPeak> run(peaks.begin() + static_cast<std::ptrdiff_t>(j),
                                        peaks.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        findings.push_back(growthFinding(context, app, run, hours));
      }
      // The last growing hour may start the next run.
      j = end;
    }
  }
  return findings;
}

// Describes one run from growthFindings: peaks holds at least two hours, and hours is their span.
Finding growthFinding(const RuleContext& context, size_t app, const std::vector<HourPeak>& peaks, int64_t hours) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[app];
  const double startPeak = peaks.front().peak;
  const double endPeak = peaks.back().peak;
  const double growth = endPeak - startPeak;
  // Linked hours share one source, so a run is all kernel-measured or all process-summed, and this
  // test tells which.
  const bool kernel = std::all_of(peaks.begin(), peaks.end(), [](const HourPeak& peak) { return peak.fromKernel; });
  const std::string& name = group.name;

  Finding finding;
  finding.subject = FindingSubject::forGroup(group);
  // Anchored at the start of the run's first hour, hour × 3600, so a run that grows longer keeps
  // its id while its first hour stays the same.
  finding.id = FindingID::derive(FindingRule::memoryGrowth, finding.subject,
                                 Numeric::saturatingMultiply(peaks.front().hour, int64_t{3600}));
  finding.rule = FindingRule::memoryGrowth;
  finding.title = title;
  finding.severity = growth >= configuration.memoryGrowthHighBytes ? FindingSeverity::high : FindingSeverity::medium;
  // startPeak is positive, because only footprints above zero ever become peaks, so the percentage
  // is defined; 2 GB to 3 GB prints +50%.
  finding.summary = name + "'s memory grew for " + Format::counted(hours, "hour", "hours") + " in a row, from " +
                    RuleFunctions::memoryBytes(startPeak) + " to " + RuleFunctions::memoryBytes(endPeak) + " (+" +
                    percentText(growth / startPeak * 100) + ")" +
                    (kernel ? ", as the kernel reports the app's memory (all its processes)."
                            : ", an estimate from the sum of its processes recorded one by one.");
  // From the first sample of the first hour to the last sample of the last hour.
  finding.period = context.period(peaks.front().first, peaks.back().last);

  // The weakest hour's coverage is shown against the minimum that each kept hour had to meet.
  double leastCovered = peaks.front().coveredSeconds;
  for (const HourPeak& peak : peaks) {
    leastCovered = std::min(leastCovered, peak.coveredSeconds);
  }
  finding.evidence = {
      FindingValue("hoursGrowing", "hours growing in a row", static_cast<double>(hours), "count",
                   static_cast<double>(configuration.memoryGrowthHours), ">="),
      FindingValue("growthBytes", "growth of the hourly peak", growth, "bytes", configuration.memoryGrowthMinBytes,
                   ">="),
      FindingValue("growthFraction", "relative growth", growth / startPeak, "ratio",
                   configuration.memoryGrowthMinFraction, ">="),
      FindingValue("startPeakBytes", "peak footprint in the first hour", startPeak, "bytes"),
      FindingValue("endPeakBytes", "peak footprint in the last hour", endPeak, "bytes"),
      FindingValue("leastCoveredHourSeconds", "least recorded time of an hour counted", leastCovered, "s",
                   configuration.memoryGrowthMinHourSeconds, ">="),
  };
  // Overlap is reported only for process-summed runs, the only runs whose linking depended on it.
  if (!kernel) {
    const std::vector<double> overlaps = processOverlaps(peaks);
    const double least = overlaps.empty() ? 1 : *std::min_element(overlaps.begin(), overlaps.end());
    finding.evidence.emplace_back("leastProcessOverlap", "least share of processes in common between neighbouring hours",
                                  least, "ratio", configuration.memoryGrowthMinProcessOverlap, ">=");
  }
  finding.cost = {FindingValue("growthBytes", "memory grown", growth, "bytes")};
  finding.advice = "A footprint that only grows usually means a leak or an unbounded cache in " + name +
                   ": a long-lived tab, document, session or language server that is never released. Restarting it "
                   "frees the memory now; the processes listed below show which part grew.";
  finding.confidence =
      kernel ? FindingConfidence{FindingConfidence::Level::measured,
                                 "the kernel's footprint of the app's " SYSTEM_WORD_APP_GROUPS ", covering all its processes"}
             : FindingConfidence{FindingConfidence::Level::estimated,
                                 "the footprint is the sum of the app's processes recorded one by one (samples "
                                 "without the kernel's figure); idle ones are missing"};

  const std::string time = RuleFunctions::timeCondition(finding.period.start, finding.period.end);
  // The `usage` view has no owner column; its condition reaches the owner
  // through the process groups.
  const std::string usageSubject = RuleFunctions::usageSubjectCondition(finding.subject);
  // Mirrors hourPeaks: footprints are summed per timestamp, grouped by hour as hourOf does, and
  // the maximum of each hour is shown in GiB; each branch closes both groupings.
  const std::string hourly =
      "SELECT datetime(h * 3600, 'unixepoch', 'localtime') AS hour, max(fp) / 1073741824.0 AS peak_gib FROM (SELECT "
      "(ts - 1) / 3600 AS h, sum(footprint_bytes) AS fp FROM ";
  if (kernel) {
    finding.queries.push_back(FindingQuery{
        "hourly peak of the app's memory, as the kernel reports it",
        hourly + "app_usage WHERE " + RuleFunctions::subjectCondition(finding.subject) + " AND " + time +
            " AND footprint_bytes IS NOT NULL GROUP BY ts) GROUP BY h ORDER BY h"});
  } else {
    finding.queries.push_back(FindingQuery{"hourly peak footprint of the app's recorded processes",
                                           hourly + "usage WHERE " + usageSubject + " AND " + time +
                                               " GROUP BY ts) GROUP BY h ORDER BY h"});
  }
  finding.queries.push_back(FindingQuery{
      "its processes by peak footprint",
      "SELECT name, count(DISTINCT pid) AS pids, max(footprint_bytes) / 1073741824.0 AS peak_gib FROM usage WHERE " +
          usageSubject + " AND " + time + " GROUP BY name ORDER BY peak_gib DESC LIMIT 10"});
  return finding;
}

bool isUnderPressure(const FindingsData::Sample& sample) { return sample.memoryPressureLevel >= warningLevel; }

// Groups samples at warning or above into episodes. An episode stays open through non-pressured
// samples while the gap from its last pressured sample is at most dipToleranceSeconds. It closes
// at that gap, at a segment change, or at the last sample. Closing adds up the intervals of
// pressured samples from start to lastHigh and keeps the episode only if that reaches
// pressureMinSeconds; the episode ends at lastHigh, so trailing calm samples are left out.
std::vector<SystemEpisode> pressureEpisodes(const RuleContext& context) {
  const std::vector<FindingsData::Sample>& samples = context.data.samples;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<SystemEpisode> episodes;
  bool open = false;
  size_t start = 0;
  size_t lastHigh = 0;
  const auto close = [&]() {
    double seconds = 0;
    for (size_t k = start; k <= lastHigh; ++k) {
      if (samples[k].memoryPressureLevel >= warningLevel) {
        seconds += samples[k].intervalSeconds;
      }
    }
    if (seconds >= configuration.pressureMinSeconds) {
      episodes.push_back(SystemEpisode{start, lastHigh, true, false});
    }
    open = false;
  };
  // With a tolerance of 300 s and pressured samples at 60 and 420, calm samples at 120 through 360
  // keep the episode open (gap at most 300), so 420 extends it.
  for (size_t i = 0; i < samples.size(); ++i) {
    if (isUnderPressure(samples[i])) {
      if (!open) {
        open = true;
        start = i;
      }
      lastHigh = i;
    } else if (open &&
               secondsBetween(samples[lastHigh].timestamp, samples[i].timestamp) > configuration.dipToleranceSeconds) {
      close();
    }
    // Closes before the next sample if that one starts a new segment, so an episode never spans
    // two segments.
    if (open && i + 1 < samples.size() && context.segment[i + 1] != context.segment[lastHigh]) {
      close();
    }
    if (open && i + 1 == samples.size()) {
      close();
    }
  }
  return episodes;
}

// Follows one rising stretch of swap per segment. start is its low point, and end is the last
// sample that rose more than 64 MiB above the previous end. A lower sample before any rise moves
// the low point. A segment change, or a quiet spell longer than swapQuietSeconds after the last
// rise, closes the stretch.
std::vector<SystemEpisode> swapEpisodes(const RuleContext& context) {
  const std::vector<FindingsData::Sample>& samples = context.data.samples;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<SystemEpisode> episodes;
  if (samples.empty()) {
    return episodes;
  }
  size_t start = 0;
  size_t end = 0;
  const auto close = [&]() {
    // An episode needs swapGrowthBytes from the low point to the last rise. It begins just after
    // the low point, and the min keeps lower no greater than upper.
    if (samples[end].swapUsedBytes - samples[start].swapUsedBytes >= configuration.swapGrowthBytes) {
      // The sample at start is the low point before the growth.
      episodes.push_back(SystemEpisode{std::min(end, start + 1), end, false, true});
    }
  };
  for (size_t i = 1; i < samples.size(); ++i) {
    if (context.segment[i] != context.segment[i - 1]) {
      close();
      start = end = i;
    } else if (samples[i].swapUsedBytes > samples[end].swapUsedBytes + swapStepBytes) {
      end = i;
    } else if (end == start && samples[i].swapUsedBytes < samples[start].swapUsedBytes) {
      start = end = i;
    } else if (secondsBetween(samples[end].timestamp, samples[i].timestamp) > configuration.swapQuietSeconds) {
      close();
      start = end = i;
    }
  }
  // The stretch still open after the last sample is closed too.
  close();
  return episodes;
}

// Episodes are sorted by first sample; the stable sort puts pressure episodes first on equal
// starts. An episode merges into the previous one when it starts at most one sample after that one
// ends, in the same segment: pressure 10..20 and swap 21..30 become 10..30, marked with both
// triggers.
std::vector<SystemEpisode> joinedEpisodes(const RuleContext& context) {
  std::vector<SystemEpisode> all = pressureEpisodes(context);
  const std::vector<SystemEpisode> swap = swapEpisodes(context);
  all.insert(all.end(), swap.begin(), swap.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const SystemEpisode& a, const SystemEpisode& b) { return a.lower < b.lower; });
  std::vector<SystemEpisode> merged;
  for (const SystemEpisode& episode : all) {
    if (!merged.empty()) {
      SystemEpisode& last = merged.back();
      if (episode.lower <= last.upper + 1 && context.segment[episode.lower] == context.segment[last.upper]) {
        last.upper = std::max(last.upper, episode.upper);
        last.byPressure = last.byPressure || episode.byPressure;
        last.bySwap = last.bySwap || episode.bySwap;
        continue;
      }
    }
    merged.push_back(episode);
  }
  return merged;
}

std::vector<Finding> pressureFindings(const RuleContext& context) {
  std::vector<Finding> findings;
  // One finding per merged episode, in sample order.
  for (const SystemEpisode& episode : joinedEpisodes(context)) {
    findings.push_back(pressureFinding(context, episode.lower, episode.upper, episode.byPressure, episode.bySwap));
  }
  return findings;
}

// Apps whose measured footprint rose most from a baseline to their peak within samples lo..hi, at
// most three, largest growth first and by name on ties. An app with any kernel footprint in the
// episode is measured only by that figure; otherwise only rows without it count, so the two
// sources are never mixed within one app.
std::vector<FindingApp> growingApps(const RuleContext& context, size_t lo, size_t hi) {
  const FindingsData& data = context.data;
  std::vector<bool> kernelMeasured(data.apps.size(), false);
  for (size_t r = data.rowStart[lo]; r < data.rowStart[hi + 1]; ++r) {
    if (data.rows[r].usage.appFootprintBytes) {
      kernelMeasured[data.rows[r].app] = true;
    }
  }
  // The figure an app is measured by, when the row has it.
  const auto measured = [&](const FindingsData::Row& row) -> std::optional<double> {
    if (kernelMeasured[row.app]) {
      return row.usage.appFootprintBytes;
    }
    return row.usage.appFootprintBytes ? std::nullopt : row.usage.footprintBytes;
  };

  std::vector<std::optional<double>> baseline(data.apps.size());
  // The baseline window is the 30 minutes before the first sample's interval began: with lo at
  // timestamp 10000 and a 60 s interval, earlier samples after 8140 count.
  const double baselineAfter = static_cast<double>(data.samples[lo].timestamp) - data.samples[lo].intervalSeconds -
                               baselineSeconds;
  for (size_t s = lo; s > 0 && static_cast<double>(data.samples[s - 1].timestamp) > baselineAfter; --s) {
    for (size_t r = data.rowStart[s - 1]; r < data.rowStart[s]; ++r) {
      if (const auto value = measured(data.rows[r])) {
        std::optional<double>& base = baseline[data.rows[r].app];
        // The largest figure in the window, floored at zero.
        base = std::max({base.value_or(0.0), *value, 0.0});
      }
    }
  }
  std::vector<std::optional<double>> peak(data.apps.size());
  for (size_t s = lo; s <= hi; ++s) {
    for (size_t r = data.rowStart[s]; r < data.rowStart[s + 1]; ++r) {
      const FindingsData::Row& row = data.rows[r];
      if (const auto value = measured(row)) {
        // An app with no figure before the episode takes its first figure inside it as its
        // baseline, so its growth counts from its own start.
        if (!baseline[row.app]) {
          baseline[row.app] = *value;
        }
        peak[row.app] = std::max(peak[row.app].value_or(*value), *value);
      }
    }
  }

  std::vector<std::pair<size_t, double>> grown;
  for (size_t app = 0; app < data.apps.size(); ++app) {
    // Growth under 64 MiB is not counted.
    if (peak[app] && baseline[app] && *peak[app] - *baseline[app] >= appGrowthBytes) {
      grown.emplace_back(app, *peak[app] - *baseline[app]);
    }
  }
  std::stable_sort(grown.begin(), grown.end(), [&](const auto& a, const auto& b) {
    if (a.second != b.second) {
      return a.second > b.second;
    }
    return UnicodeText::isOrderedBefore(data.apps[a.first].name, data.apps[b.first].name);
  });
  std::vector<FindingApp> apps;
  for (size_t k = 0; k < grown.size() && k < growingAppLimit; ++k) {
    const ProcessGroup& group = data.apps[grown[k].first];
    apps.push_back(FindingApp{"memory-growth", group.name, group.bundleID, grown[k].second, "bytes", std::nullopt});
  }
  return apps;
}

// Describes samples lo..hi: the highest pressure level, the seconds at warning and at critical,
// and swap growth. Swap growth is measured from the lowest swap of the episode or of the sample
// just before it in the same segment, which swap episodes leave out as their low point.
Finding pressureFinding(const RuleContext& context, size_t lo, size_t hi, bool byPressure, bool bySwap) {
  const std::vector<FindingsData::Sample>& samples = context.data.samples;
  const FindingsConfiguration& configuration = context.configuration;
  // Starts at normal, so the reported level is never below 1.
  int64_t maxLevel = 1;
  double warnSeconds = 0;
  double critSeconds = 0;
  double maxSwap = 0;
  double minSwap = samples[lo].swapUsedBytes;
  for (size_t k = lo; k <= hi; ++k) {
    const FindingsData::Sample& sample = samples[k];
    maxLevel = std::max(maxLevel, sample.memoryPressureLevel);
    if (sample.memoryPressureLevel >= warningLevel) {
      warnSeconds += sample.intervalSeconds;
    }
    if (sample.memoryPressureLevel >= criticalLevel) {
      critSeconds += sample.intervalSeconds;
    }
    maxSwap = std::max(maxSwap, sample.swapUsedBytes);
    minSwap = std::min(minSwap, sample.swapUsedBytes);
  }
  const size_t before = lo > 0 && context.segment[lo - 1] == context.segment[lo] ? lo - 1 : lo;
  const double startSwap = samples[before].swapUsedBytes;
  const double swapGrowth = std::max(0.0, maxSwap - std::min(minSwap, startSwap));
  const std::vector<FindingApp> apps = growingApps(context, lo, hi);

  Finding finding;
  finding.period = context.period(lo, hi);
  finding.subject = FindingSubject::system();
  // Pressure that goes on from before the data is anchored where it began.
  finding.id = FindingID::derive(FindingRule::memoryGrowth, finding.subject,
                                 context.runAnchor(context.origins.pressure, lo, configuration.dipToleranceSeconds));
  finding.rule = FindingRule::memoryGrowth;
  finding.title = title;
  // Critical pressure at any sample makes it high; otherwise 4 GiB of swap growth or 30 minutes at
  // warning make it medium.
  if (maxLevel >= criticalLevel) {
    finding.severity = FindingSeverity::high;
  } else if (swapGrowth >= mediumSwapGrowthBytes || warnSeconds >= mediumPressureSeconds) {
    finding.severity = FindingSeverity::medium;
  } else {
    finding.severity = FindingSeverity::low;
  }

  // The parts are joined with "; ", and only the first letter is capitalised.
  std::vector<std::string> parts;
  if (warnSeconds > 0) {
    parts.push_back(std::string("memory pressure was at ") + (maxLevel >= criticalLevel ? "critical" : "warning") +
                    " or above for " + Format::duration(warnSeconds));
  }
  if (swapGrowth > 0) {
    parts.push_back("swap grew by " + RuleFunctions::memoryBytes(swapGrowth) + " to " +
                    RuleFunctions::memoryBytes(maxSwap));
  }
  std::string summary;
  for (const std::string& part : parts) {
    summary += (summary.empty() ? "" : "; ") + part;
  }
  if (!summary.empty()) {
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  }
  summary += ".";
  if (!apps.empty()) {
    summary += " Grew most: ";
    for (size_t k = 0; k < apps.size(); ++k) {
      summary += (k == 0 ? "" : ", ") + apps[k].name + " +" + RuleFunctions::memoryBytes(apps[k].value);
    }
    summary += ".";
  }
  finding.summary = summary;

  // Thresholds appear only beside the values of the trigger that made the episode: pressure for
  // byPressure, swap growth for bySwap.
  const auto threshold = [](bool applies, double value) {
    return applies ? std::optional<double>(value) : std::nullopt;
  };
  const auto comparison = [](bool applies) { return applies ? std::optional<std::string>(">=") : std::nullopt; };
  finding.evidence = {
      FindingValue("maxPressureLevel", "highest memory pressure (1 normal, 2 warning, 4 critical)",
                   static_cast<double>(maxLevel), "count", threshold(byPressure, warningLevel), comparison(byPressure)),
      FindingValue("pressureSeconds", "time at warning or critical", warnSeconds, "s",
                   threshold(byPressure, configuration.pressureMinSeconds), comparison(byPressure)),
      FindingValue("criticalSeconds", "time at critical", critSeconds, "s"),
      FindingValue("swapGrowthBytes", "swap growth", swapGrowth, "bytes", threshold(bySwap, configuration.swapGrowthBytes),
                   comparison(bySwap)),
      FindingValue("swapStartBytes", "swap at the start", startSwap, "bytes"),
      FindingValue("swapPeakBytes", "highest swap", maxSwap, "bytes"),
  };
  finding.cost = {
      FindingValue("pressureSeconds", "time under memory pressure", warnSeconds, "s"),
      FindingValue("swapGrowthBytes", "swap added", swapGrowth, "bytes"),
  };
  finding.relatedApps = apps;
  finding.advice = "The " SYSTEM_WORD_COMPUTER
                   " ran short of memory, which costs speed and battery (compression, swapping, SSD writes). ";
  // Names the app with the largest growth, the first of growingApps' order.
  if (!apps.empty()) {
    finding.advice += apps.front().name +
                      " grew the most here; restart or trim it first (close tabs, documents, simulators, language "
                      "servers) and check it for a leak.";
  } else {
    finding.advice += "Close the largest apps (`" SYSTEM_WORD_PROCESS_VIEWER
                      "` sorted by memory) and look for one that keeps growing.";
  }
  finding.confidence = FindingConfidence{FindingConfidence::Level::measured,
                                         "the kernel's pressure level and swap usage; app growth from the kernel's "
                                         "app footprint where recorded, else the app's recorded processes"};
  const std::string time = RuleFunctions::timeCondition(finding.period.start, finding.period.end);
  // Queries the raw samples and per-app footprints over the episode's period, so the figures above
  // can be checked.
  finding.queries = {
      FindingQuery{"pressure and swap minute by minute",
                   "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, mem_pressure_level, swap_used_bytes / "
                   "1073741824.0 AS swap_gib, mem_used_bytes / 1073741824.0 AS used_gib, mem_compressed_bytes / "
                   "1073741824.0 AS compressed_gib FROM sample WHERE " +
                       time + " ORDER BY ts"},
      FindingQuery{"apps by peak footprint in the episode",
                   "SELECT group_name, max(fp) / 1073741824.0 AS peak_gib FROM (SELECT ts, group_name, "
                   "group_bundle_id, sum(footprint_bytes) AS fp FROM usage WHERE " +
                       time +
                       " GROUP BY ts, group_name, group_bundle_id) GROUP BY group_name, group_bundle_id ORDER BY "
                       "peak_gib DESC LIMIT 10"},
  };
  return finding;
}

}  // namespace MemoryRules
