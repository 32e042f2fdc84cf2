/*
 * Turns the diagnostic report counts recorded with each sample into two kinds of findings: crash
 * loops and resource reports. entries groups the rows of the chosen kinds by Key (process name,
 * kind, origin and simulator device) into one Entry per key per sample, appended in sample order.
 * crashLoopFindings slides a time window over each key's crash entries to find episodes above a
 * threshold. resourceFindings cuts each key's resource entries into runs of the same day.
 * crashLoopFinding and resourceFinding total a run and write its text, evidence and SQL with the
 * help of reportCondition, discriminator, topCoalition and isPlainLabel. Counts are added with
 * saturation, so large totals stop at the limit instead of wrapping.
 */
#include "core/findings/ReportRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "core/sampling/SimulatorDevices.h"
#include "base/SystemWords.h"

namespace ReportRules {

namespace {

// The longest text isPlainLabel accepts.
constexpr size_t maxLabelLength = 255;

// The key of a report row.
Key keyOf(const DiagnosticReportCount& count) {
  // Rows of one sample that share all four parts merge into one Entry.
  return Key{count.processName, count.kind, count.origin, count.simulatorDevice};
}

// Groups the rows of the kinds taken, sample by sample.
template <typename Takes>
Entries entries(const RuleContext& context, Takes takes) {
  const FindingsData& data = context.data;
  Entries result;
  for (size_t i = 0; i < data.samples.size(); ++i) {
    std::map<Key, Entry, KeyOrder> sample;
    // reportStart[i] up to reportStart[i + 1] are the report rows of sample i, so reportStart
    // needs one more element than samples.
    for (size_t r = data.reportStart[i]; r < data.reportStart[i + 1]; ++r) {
      const DiagnosticReportCount& row = data.reports[r];
      // Kinds that takes rejects are skipped, and so are rows reporting fewer than one report.
      if (!takes(row.kind) || row.reports < 1) {
        continue;
      }
      // A new Entry starts with count zero, but its first and last times come from the row. That
      // way the min and max below never compare against zero.
      const auto [found, inserted] =
          sample.try_emplace(keyOf(row), Entry{i, 0, row.firstReportedAt, row.lastReportedAt, {}});
      Entry& entry = found->second;
      entry.count = Numeric::saturatingAdd(entry.count, row.reports);
      entry.first = std::min(entry.first, row.firstReportedAt);
      entry.last = std::max(entry.last, row.lastReportedAt);
      if (row.coalition) {
        // Reports are also counted per coalition, so topCoalition can later name the one that ran
        // the process most.
        int64_t& named = entry.coalitions[*row.coalition];
        named = Numeric::saturatingAdd(named, row.reports);
      }
    }
    // Each key's list gets at most one Entry per sample, appended as samples ascend, so entry
    // indices are increasing.
    for (auto& [key, entry] : sample) {
      result[key].push_back(std::move(entry));
    }
  }
  return result;
}

struct Totals {
  int64_t count = 0;
  int64_t first = 0;
  int64_t last = 0;
  std::map<std::string, int64_t> coalitions;
};

Totals totals(const std::vector<Entry>& entries) {
  // first and last are seeded from the first entry rather than zero, so the min and max give real
  // report times. Every caller in this file passes at least one entry.
  Totals result{0, entries.front().first, entries.front().last, {}};
  for (const Entry& entry : entries) {
    result.count = Numeric::saturatingAdd(result.count, entry.count);
    result.first = std::min(result.first, entry.first);
    result.last = std::max(result.last, entry.last);
    for (const auto& [coalition, reports] : entry.coalitions) {
      int64_t& named = result.coalitions[coalition];
      named = Numeric::saturatingAdd(named, reports);
    }
  }
  return result;
}

// The subject is an app named only by the process, with no bundle id.
FindingSubject processSubject(const std::string& name) {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = name;
  return subject;
}

const char* plural(int64_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// How often a process crashed over `span` seconds (at least 1), in words
// a person reads at once: the time between crashes down to a tenth of a
// second, else how many crashes a second.
std::string crashRate(int64_t total, int64_t span, double average) {
  // Uses the mean gap when it is at least a tenth of a second. Otherwise it gives a rate. For
  // example, 50 crashes over 2 s have a mean gap of about 0.04 s, so the text reads about 25
  // crashes a second.
  if (average >= 0.1) {
    return "one crash every " + Format::duration(average) + " on average";
  }
  const double perSecond = static_cast<double>(total) / static_cast<double>(span);
  return "about " + Format::count(Numeric::roundToInt64(perSecond)) + " crashes a second";
}

}  // namespace

// Orders by canonically compared name, then by the kind and origin texts, then by device.
bool KeyOrder::operator()(const Key& a, const Key& b) const {
  if (const auto order = UnicodeText::compareCanonically(a.name, b.name); order != 0) {
    return order < 0;
  }
  if (a.kind != b.kind) {
    return toString(a.kind) < toString(b.kind);
  }
  if (a.origin != b.origin) {
    return toString(a.origin) < toString(b.origin);
  }
  // An absent device compares as an empty string, so it sorts with an empty device.
  return UnicodeText::isOrderedBefore(a.device.value_or(""), b.device.value_or(""));
}

Entries crashEntries(const RuleContext& context) {
  return entries(context, [](DiagnosticReportKind kind) { return kind == DiagnosticReportKind::crash; });
}

Entries resourceEntries(const RuleContext& context) {
  return entries(context, [](DiagnosticReportKind kind) {
    return kind == DiagnosticReportKind::cpuUsage || kind == DiagnosticReportKind::wakeups ||
           kind == DiagnosticReportKind::diskWrites;
  });
}

// Finds crash-loop episodes for each key. An episode is a stretch of entries where some window of
// crashLoopWindowSeconds within one segment holds more than crashLoopReports reports. Overlapping
// or nearly touching windows join into one episode.
std::vector<Finding> crashLoopFindings(const RuleContext& context) {
  const std::vector<FindingsData::Sample>& samples = context.data.samples;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> findings;
  for (const auto& [key, list] : crashEntries(context)) {
    // Running sums of the counts, so a window's sum is one difference.
    std::vector<int64_t> sums{0};
    for (const Entry& entry : list) {
      sums.push_back(Numeric::saturatingAdd(sums.back(), entry.count));
    }
    // windowSums[j] holds the reports in the window that ends at entry j, whether or not that
    // window passed the threshold. It is used later for the peak.
    std::vector<int64_t> windowSums(list.size(), 0);
    struct Episode {
      size_t first;
      size_t last;
    };
    std::vector<Episode> episodes;
    // g is the window's first entry. It only moves forward, so the whole scan is linear.
    size_t g = 0;
    for (size_t j = 0; j < list.size(); ++j) {
      const size_t end = list[j].index;
      // Drops entries from the left while they lie at least a window's length before entry j or in
      // another segment. Example: with a 600 s window and entries at 0, 300 and 700 s, the window
      // for 700 starts at 300 and counts two entries.
      while (g < j && (static_cast<double>(samples[end].timestamp) -
                               static_cast<double>(samples[list[g].index].timestamp) >=
                           configuration.crashLoopWindowSeconds ||
                       context.segment[end] != context.segment[list[g].index])) {
        ++g;
      }
      windowSums[j] = sums[j + 1] - sums[g];
      // The threshold is strictly greater. The negated form also skips when either side is NaN.
      if (!(static_cast<double>(windowSums[j]) > configuration.crashLoopReports)) {
        continue;
      }
      if (!episodes.empty()) {
        Episode& last = episodes.back();
        const size_t lastSample = list[last.last].index;
        const FindingsData::Sample& windowStart = samples[list[g].index];
        // The window joins the previous episode if it reaches back into that episode's entries. It
        // also joins if both lie in the same segment and the gap from that episode's last sample
        // to the start of this window's first sample interval is at most dipToleranceSeconds.
        const bool joins =
            last.last >= g ||
            (context.segment[lastSample] == context.segment[list[g].index] &&
             static_cast<double>(windowStart.timestamp) - windowStart.intervalSeconds -
                     static_cast<double>(samples[lastSample].timestamp) <=
                 configuration.dipToleranceSeconds);
        if (joins) {
          last.last = j;
          continue;
        }
      }
      // A new episode starts at the window's first entry, so it includes every report that pushed
      // the window over the threshold.
      episodes.push_back(Episode{g, j});
    }
    for (const Episode& episode : episodes) {
      const auto from = list.begin() + static_cast<std::ptrdiff_t>(episode.first);
      const auto through = list.begin() + static_cast<std::ptrdiff_t>(episode.last) + 1;
      // The peak is the largest window sum whose window ends inside the episode.
      const int64_t peak = *std::max_element(windowSums.begin() + static_cast<std::ptrdiff_t>(episode.first),
                                             windowSums.begin() + static_cast<std::ptrdiff_t>(episode.last) + 1);
      findings.push_back(crashLoopFinding(context, key, std::vector<Entry>(from, through), peak));
    }
  }
  return findings;
}

Finding crashLoopFinding(const RuleContext& context, const Key& key, const std::vector<Entry>& entries,
                         int64_t peakWindowReports) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  const std::string& name = key.name;
  const Totals figures = totals(entries);
  const int64_t total = figures.count;
  // Seconds from the first report to the last, clamped so it is never negative.
  const int64_t span = std::max(Numeric::saturatingSubtract(figures.last, figures.first), int64_t{0});
  // The mean gap between crashes: 10 crashes over 90 s give 10 s. With a single crash there is no
  // gap, so it is 0.
  const double average = total >= 2 ? static_cast<double>(span) / static_cast<double>(total - 1) : 0;
  const size_t firstSample = entries.front().index;
  const size_t lastSample = entries.back().index;
  const size_t newest = data.samples.size() - 1;
  // The loop counts as ongoing when its last sample is in the newest sample's segment and no more
  // than crashLoopQuietSeconds before it.
  const bool stillCrashing = context.segment[newest] == context.segment[lastSample] &&
                             static_cast<double>(data.samples[newest].timestamp) -
                                     static_cast<double>(data.samples[lastSample].timestamp) <=
                                 configuration.crashLoopQuietSeconds;
  const std::optional<std::string> coalition = topCoalition(figures.coalitions);
  const bool simulator = key.origin == DiagnosticReportOrigin::simulator;
  std::string place = "on this " SYSTEM_WORD_COMPUTER;
  if (simulator) {
    place = key.device ? "inside " + SimulatorDevices::label(*key.device, data.simulatorDevices)
                       : std::string("inside a simulator");
  }
  // The CPU of the process's own group (named like it, no bundle, the user's).
  std::optional<AppSum> group;
  // For a host process, this looks up a user-owned group named exactly like the process, with no
  // bundle. If the group exists but has no sums over the episode, group is set to an empty AppSum.
  // If no such group exists, group stays empty, and the confidence text says so below.
  if (!simulator) {
    const auto found = data.appIndex.find(ProcessGroup(name, std::nullopt, GroupOwner::user, std::nullopt));
    if (found != data.appIndex.end()) {
      const AppSums sums = context.appSums(firstSample, lastSample);
      const auto sum = sums.find(found->second);
      group = sum != sums.end() ? sum->second : AppSum{};
    }
  }

  Finding finding;
  finding.subject = processSubject(name);
  finding.period = context.period(firstSample, lastSample);
  finding.period.ongoing = stillCrashing;
  // The id is anchored on the episode's start. The discriminator keeps reports of other kinds,
  // origins or devices for the same name apart.
  finding.id = FindingID::derive(FindingRule::crashLoop, finding.subject, finding.period.start,
                                 discriminator(key.kind, key.origin, key.device));
  finding.rule = FindingRule::crashLoop;
  finding.title = "Process crashing in a loop";
  finding.severity = static_cast<double>(total) >= configuration.crashLoopHighReports ? FindingSeverity::high
                                                                                      : FindingSeverity::medium;

  // Reports carry whole seconds: crashes that share one have no time between them to tell.
  std::string summary = name + " crashed " + Format::count(total) + " times " +
                        (span == 0 ? std::string("within the same second")
                                   : "in " + Format::duration(static_cast<double>(span))) +
                        " " + place;
  // The rate is shown only with at least two crashes and a non-zero span, because crashRate
  // divides by the span.
  if (total >= 2 && span > 0) {
    summary += " (" + crashRate(total, span, average) + ")";
  }
  summary += ", and was started again after each crash.";
  if (stillCrashing) {
    summary += " It was still crashing at the newest sample.";
  } else {
    summary += " The last crash was at " + RuleFunctions::localTime(figures.last, context.timeZone) + ".";
  }
  finding.summary = summary;

  // The window is rounded to whole seconds only for its label.
  const int64_t window = Numeric::roundToInt64(configuration.crashLoopWindowSeconds);
  finding.evidence = {
      FindingValue("crashReports", "crash reports in the episode", static_cast<double>(total), "count"),
      FindingValue("peakCrashReportsPerWindow", "most in " + Format::roundedDuration(window),
                   static_cast<double>(peakWindowReports), "count", configuration.crashLoopReports, ">"),
      FindingValue("firstCrashAt", "first crash", static_cast<double>(figures.first), "unix_s"),
      FindingValue("lastCrashAt", "last crash", static_cast<double>(figures.last), "unix_s"),
      FindingValue("crashSpanSeconds", "from first to last crash", static_cast<double>(span), "s"),
  };
  if (total >= 2) {
    finding.evidence.emplace_back("secondsBetweenCrashes", "average time between crashes", average, "s");
  }
  // CPU figures are shown only when the group used some CPU in the period.
  const bool groupCpu = group && group->cpuSeconds > 0;
  if (groupCpu) {
    finding.evidence.emplace_back("groupCpuSeconds", "CPU of " + name + "'s group in the period", group->cpuSeconds,
                                  "cpu_s");
  }
  finding.cost = {
      FindingValue("crashes", "crashes, each a relaunch and a report", static_cast<double>(total), "count"),
      FindingValue("crashSpanSeconds", "time spent crash-looping", static_cast<double>(span), "s"),
  };
  if (groupCpu) {
    finding.cost.emplace_back("groupCpuWattHours", "CPU energy of " + name + "'s group (all its work)",
                              group->energyJoules / 3600, "Wh");
  }

  // Outside text goes into a command only when it is a plain label; other
  // texts are named without the command.
  std::string advice;
  if (!simulator) {
    advice = "Something starts " + name +
             " again after every crash: " SYSTEM_WORD_SERVICE_MANAGER
             " for a service that restarts on failure, or the app that "
             "runs it.";
    if (coalition) {
      advice += " It ran in the " SYSTEM_WORD_CGROUP " " + *coalition + " (an app's bundle id or a service's unit name";
      if (isPlainLabel(*coalition)) {
        advice += "; `systemctl --user status " + *coalition + "` shows such a service";
      }
      advice += ").";
    }
    advice +=
        " If it belongs to a tool you installed, update it or stop its service; if it is part "
        "of " SYSTEM_WORD_THE_SYSTEM
        ", a restart or an "
        "update usually ends the loop.";
  } else if (key.device && isPlainLabel(*key.device)) {
    const std::string& device = *key.device;
    advice = name + " runs inside " + SimulatorDevices::label(device, data.simulatorDevices);
    // Adds the UDID when the device has a known name.
    if (SimulatorDevices::hasName(device, data.simulatorDevices)) {
      advice += " (UDID " + device + ")";
    }
    advice +=
        ", where launchd_sim relaunches it after every crash; each crash costs a relaunch, a crash report and "
        "CPU on this " SYSTEM_WORD_COMPUTER
        ". If you are not using that simulator, shut it down: `xcrun simctl shutdown " +
        device + "`. If it crash-loops again after the next boot, its data is likely broken: `xcrun simctl erase " +
        device + "` resets it (deleting its apps and data).";
  } else {
    advice = name +
             " runs inside a simulator, where launchd_sim relaunches it after every crash. Shut down the simulators you "
             "are not using (`xcrun simctl list devices booted`, then `xcrun simctl shutdown <udid>`); erase one that "
             "keeps crash-looping after a boot (`xcrun simctl erase <udid>`).";
  }
  // This system keeps crashes in the journal (systemd-coredump) or, with
  // apport, in its crash folder.
  advice += " The latest crash, with the reason it crashed, is in the journal (`coredumpctl info " +
            (isPlainLabel(name) ? name : std::string("<pid>")) + "`) or, with apport, in /var/crash.";
  finding.advice = advice;

  std::string reason =
      "crash reports " SYSTEM_WORD_THE_SYSTEM " wrote, counted as they appeared; " SYSTEM_WORD_THE_SYSTEM
      " can skip reports of a process that crashes very "
      "often, so the count is a lower bound";
  if (!group) {
    reason += "; no CPU figure, the data has no group for this process";
  }
  finding.confidence = FindingConfidence{FindingConfidence::Level::measured, reason};

  const std::string condition = reportCondition(key, finding.period.start, finding.period.end);
  finding.queries = {
      FindingQuery{"the crash reports sample by sample, as in the evidence",
                   "SELECT datetime(ts, 'unixepoch', 'localtime') AS time, reports, datetime(first_report_at, "
                   "'unixepoch', 'localtime') AS first, datetime(last_report_at, 'unixepoch', 'localtime') AS last, "
                   "coalition FROM diagnostic_report_usage WHERE " +
                       condition + " ORDER BY ts"},
      FindingQuery{"crashes per hour",
                   "SELECT datetime(ts - ts % 3600, 'unixepoch', 'localtime') AS hour, sum(reports) AS crashes FROM "
                   "diagnostic_report_usage WHERE " +
                       condition + " GROUP BY ts / 3600 ORDER BY hour"},
  };
  return finding;
}

// Cuts each key's list into runs of consecutive entries whose samples share a dayStart, and makes
// one finding per run.
std::vector<Finding> resourceFindings(const RuleContext& context) {
  std::vector<Finding> findings;
  for (const auto& [key, list] : resourceEntries(context)) {
    size_t first = 0;
    while (first < list.size()) {
      const int64_t day = context.dayStart[list[first].index];
      size_t end = first + 1;
      while (end < list.size() && context.dayStart[list[end].index] == day) {
        ++end;
      }
      const std::vector<Entry> run(list.begin() + static_cast<std::ptrdiff_t>(first),
                                   list.begin() + static_cast<std::ptrdiff_t>(end));
      findings.push_back(resourceFinding(context, key, day, run, context.configuration));
      first = end;
    }
  }
  return findings;
}

Finding resourceFinding(const RuleContext& context, const Key& key, int64_t dayStart,
                        const std::vector<Entry>& entries, const FindingsConfiguration& configuration) {
  const std::string& name = key.name;
  const Totals figures = totals(entries);
  const int64_t total = figures.count;
  const std::optional<std::string> coalition = topCoalition(figures.coalitions);

  std::string behaviour;
  std::string suffix;
  std::string explanation;
  // Each kind sets the behaviour text, the suffix of the report file name, and the explanation. Of
  // the kinds resourceEntries takes, cpuUsage is the one that reaches the default.
  switch (key.kind) {
    case DiagnosticReportKind::wakeups:
      behaviour = "waking the CPU more often than " SYSTEM_WORD_THE_SYSTEM " allows";
      suffix = ".wakeups_resource";
      explanation =
          "Frequent wake-ups (short timers, polling, a busy run loop) keep the CPU from idling and cost battery even "
          "when " +
          name + " does little. The report shows the code that wakes; update or reconfigure the tool, or quit it when "
                 "idle.";
      break;
    case DiagnosticReportKind::diskWrites:
      behaviour = "writing more to disk than its daily limit";
      suffix = ".diskwrites_resource";
      explanation =
          SYSTEM_WORD_THE_SYSTEM_START
          " counts the file-backed memory a process dirties (its writes) against a daily budget and wrote this "
          "report when " +
          name +
          " went past it. The report has the amount, the duration and the code that wrote; look for logs, caches or "
          "databases it rewrites, and compare with WRITTEN in `quillmere report` for the app it runs in.";
      break;
    default:
      behaviour = "using more CPU than " SYSTEM_WORD_THE_SYSTEM " allows it over a few minutes";
      suffix = ".cpu_resource";
      explanation =
          SYSTEM_WORD_THE_SYSTEM_START
          " samples a process that keeps a core busy for too long and writes this report. A loop, a stuck task "
          "or work that never finishes in " +
          name + " is the usual cause; the report has the CPU time, the duration and the busiest code.";
      break;
  }
  // A single time is given when there is one report or all reports share one time. Otherwise the
  // text gives a range.
  const std::string when =
      total == 1 || figures.first == figures.last
          ? "at " + RuleFunctions::localTime(figures.last, context.timeZone)
          : "between " + RuleFunctions::localTime(figures.first, context.timeZone) + " and " +
                RuleFunctions::localTime(figures.last, context.timeZone);

  Finding finding;
  finding.subject = processSubject(name);
  // Anchored on the day plus the discriminator, so each key gives at most one finding per day.
  finding.id = FindingID::derive(FindingRule::resourceReport, finding.subject, dayStart,
                                 discriminator(key.kind, key.origin, key.device));
  finding.rule = FindingRule::resourceReport;
  finding.title = SYSTEM_WORD_THE_SYSTEM_START " flagged excessive resource use";
  finding.severity = static_cast<double>(total) >= configuration.resourceReportsMedium ? FindingSeverity::medium
                                                                                       : FindingSeverity::low;
  finding.period = context.dayPeriod(entries.front().index, entries.back().index);

  std::string summary = SYSTEM_WORD_THE_SYSTEM_START " flagged " + name + " for " + behaviour + ": " +
                        Format::count(total) + " " + plural(total, "report", "reports") + ", " + when;
  if (key.origin == DiagnosticReportOrigin::simulator) {
    summary += ", inside " + (key.device ? SimulatorDevices::label(*key.device, context.data.simulatorDevices)
                                         : std::string("a simulator of unknown device"));
  }
  // The coalition is named only when it differs canonically from the process name.
  if (coalition && !UnicodeText::canonicallyEqual(*coalition, name)) {
    summary += "; it ran for " + *coalition;
  }
  finding.summary = summary + ".";
  // With one report the text says "report", otherwise "latest report", because the file name is
  // built from the last report time.
  finding.advice = explanation + " The " + plural(total, "report", "latest report") + " is " + name + "_" +
                   fileStamp(figures.last, context.timeZone) + "_<host>" + suffix +
                   ".diag in /Library/Logs/DiagnosticReports, the folder the collector watches (older ones move to its "
                   "Retired folder).";
  finding.evidence = {
      FindingValue("reports", std::string(toString(key.kind)) + " reports " SYSTEM_WORD_THE_SYSTEM " wrote that day",
                   static_cast<double>(total), "count", 1.0, ">="),
      FindingValue("firstReportedAt", "first flagged (end of what " SYSTEM_WORD_THE_SYSTEM " measured)",
                   static_cast<double>(figures.first), "unix_s"),
      FindingValue("lastReportedAt", "last flagged", static_cast<double>(figures.last), "unix_s"),
  };
  finding.cost = {FindingValue("reports",
                               plural(total, "report by " SYSTEM_WORD_THE_SYSTEM, "reports by " SYSTEM_WORD_THE_SYSTEM),
                               static_cast<double>(total), "count")};
  finding.confidence =
      FindingConfidence{FindingConfidence::Level::measured, SYSTEM_WORD_THE_SYSTEM_START
                        "'s own resource report; Quillmere keeps only its process, kind and time, not its figures"};
  finding.queries = {FindingQuery{
      "the reports, as in the evidence",
      "SELECT datetime(ts, 'unixepoch', 'localtime') AS noticed, reports, datetime(first_report_at, 'unixepoch', "
      "'localtime') AS first_flagged, datetime(last_report_at, 'unixepoch', 'localtime') AS last_flagged, coalition "
      "FROM diagnostic_report_usage WHERE " +
          reportCondition(key, finding.period.start, finding.period.end) + " ORDER BY ts"}};
  return finding;
}

// Picks the coalition with the most reports, and on a tie the one isOrderedBefore puts first. An
// empty map gives nullopt. The first coalition is always taken, because top starts empty.
std::optional<std::string> topCoalition(const std::map<std::string, int64_t>& coalitions) {
  std::optional<std::string> top;
  int64_t most = 0;
  for (const auto& [coalition, reports] : coalitions) {
    if (!top || reports > most ||
        (reports == most && UnicodeText::isOrderedBefore(coalition, *top))) {
      top = coalition;
      most = reports;
    }
  }
  return top;
}

// Formats the local time in the given zone as year-month-day-hourminutesecond, with zero-padded
// fields, matching the stamp in report file names.
std::string fileStamp(int64_t time, const TimeZone& timeZone) {
  const LocalDateTime local = timeZone.localDateTime(time);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d%02d%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  return text;
}

// Name and device are quoted with sqlLiteral. IS is used for the device so that an absent device
// matches NULL rows.
std::string reportCondition(const Key& key, int64_t after, int64_t through) {
  return "name = " + RuleFunctions::sqlLiteral(key.name) + " AND kind = '" + std::string(toString(key.kind)) +
         "' AND origin = '" + std::string(toString(key.origin)) + "' AND simulator_device IS " +
         (key.device ? RuleFunctions::sqlLiteral(*key.device) : std::string("NULL")) + " AND " +
         RuleFunctions::timeCondition(after, through);
}

// Joins kind, origin and device with '|'. An absent device adds empty text, so it equals an empty
// device.
std::string discriminator(DiagnosticReportKind kind, DiagnosticReportOrigin origin,
                          const std::optional<std::string>& device) {
  return std::string(toString(kind)) + "|" + std::string(toString(origin)) + "|" + device.value_or("");
}

// Accepts only non-empty ASCII text of at most 255 letters, digits, dots, underscores and hyphens.
// Such text needs no quoting in the commands the advice shows.
bool isPlainLabel(std::string_view text) {
  if (text.empty() || text.size() > maxLabelLength) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace ReportRules
