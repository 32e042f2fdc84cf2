/*
 * Flags each app whose disk writes in one recorded day pass a configured total, one finding per
 * app and day. heavyDiskWrites walks the context's days and sums every app over each day's
 * samples. For each app over the threshold, it narrows the period to the app's first and last
 * sample with writes. The private builder turns that sum and span into the summary, severity,
 * evidence, confidence and two SQL queries.
 */
#include "core/findings/DiskWriteRules.h"

#include <algorithm>
#include <string>

#include "core/findings/DayRows.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"
#include "base/SystemWords.h"

namespace DiskWriteRules {

namespace {

// Builds the finding from the whole day's sum but the narrowed first…last span, so the amount is
// the day's while the period and awake time cover only the stretch with writes.
Finding finding(const RuleContext& context, int64_t dayStart, size_t app, const AppSum& sum, size_t first,
                size_t last) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[app];
  const double written = sum.diskWrittenBytes;
  const FindingPeriod period = context.dayPeriod(first, last);
  // Awake time is the span's recorded seconds; the rate below floors it at one minute, so 2 GB
  // written in 30 s gives 2 GB / (1/60 h) = 120 GB per awake hour instead of 240.
  const double recorded = period.recordedSeconds;
  // A burst within one minute counts as a minute's writes.
  const double perAwakeHour = written / std::max(recorded / 3600, 1.0 / 60);

  Finding f;
  f.subject = FindingSubject::forGroup(group);
  f.rule = FindingRule::heavyDiskWrites;
  // Anchored on the day, so the id stays while the day is still recorded.
  f.id = FindingID::derive(f.rule, f.subject, dayStart);
  f.title = std::string(FindingRules::title(f.rule));
  // Every finding here already passed diskBytesPerDay, so it is medium, or high once the day
  // reaches diskHighBytesPerDay (a tie counts as high).
  f.severity = written >= configuration.diskHighBytesPerDay ? FindingSeverity::high : FindingSeverity::medium;
  // The day's total names the awake time it was written in: after a short
  // recording, "in one day" alone would read as a whole day's writes.
  f.summary = group.name + " wrote " + RuleFunctions::fileBytes(written) + " to disk in one day, within " +
              Format::duration(recorded) + " of awake time (" + RuleFunctions::fileBytes(perAwakeHour) +
              " per awake hour).";
  f.period = period;
  f.evidence = {
      FindingValue("diskWrittenBytes", "written in the day", written, "bytes", configuration.diskBytesPerDay, ">"),
      FindingValue("activeSeconds", "awake time from first to last write", recorded, "s"),
  };
  f.cost = {FindingValue("diskWrittenBytes", "written", written, "bytes")};
  f.advice = "Find what " + group.name +
             " keeps writing: logs at a verbose level, caches or build output "
             "rebuilt from scratch (" SYSTEM_WORD_BUILD_FOLDERS ", node_modules), a database or index rewritten in a loop, or a sync "
             "or download that restarts. Constant writes wear the SSD and keep the " SYSTEM_WORD_COMPUTER
             " from idling.";
  // Measured only when every sample of the day carried app totals; one sample without them makes
  // the figure an estimate from sampled processes.
  f.confidence = sum.samples == sum.samplesWithTotals
                     ? FindingConfidence{FindingConfidence::Level::measured,
                                         "the kernel's disk counters for the app's " SYSTEM_WORD_APP_GROUP}
                     : FindingConfidence{FindingConfidence::Level::estimated,
                                         "some samples have no app totals and count only sampled processes"};

  // Both queries filter on the narrowed period, not the whole day.
  const std::string time = RuleFunctions::timeCondition(period.start, period.end);
  f.queries = {
      {"the app's writes per hour that day",
       "SELECT datetime(ts - ts % 3600, 'unixepoch', 'localtime') AS hour, sum(disk_written_bytes) / 1e9 AS "
       "gb_written FROM app_usage WHERE " +
           RuleFunctions::subjectCondition(f.subject) + " AND " + time + " GROUP BY ts / 3600 ORDER BY hour"},
      {"its processes that wrote the most",
       "SELECT name, count(DISTINCT pid) AS pids, sum(disk_written_bytes) / 1e9 AS gb_written FROM usage WHERE " +
           RuleFunctions::usageSubjectCondition(f.subject) + " AND " + time +
           " GROUP BY name ORDER BY gb_written DESC LIMIT 10"},
  };
  return f;
}

}  // namespace

std::vector<Finding> heavyDiskWrites(const RuleContext& context) {
  std::vector<Finding> findings;
  for (const auto& [dayStart, range] : context.days()) {
    const auto [first, last] = range;
    for (const auto& [app, sum] : context.appSums(first, last)) {
      // Written as a negated comparison so a NaN sum is skipped along with sums at or below the
      // threshold.
      if (!(sum.diskWrittenBytes > context.configuration.diskBytesPerDay)) {
        continue;
      }
      // A day over the threshold with no row showing writes yields no finding, since there is no
      // span to report.
      const auto writes = DayRows::firstAndLast(context.data, first, last, app, [](const FindingsData::Row& row) {
        return row.usage.diskWrittenBytes > 0;
      });
      if (writes) {
        findings.push_back(finding(context, dayStart, app, sum, writes->first, writes->second));
      }
    }
  }
  return findings;
}

}  // namespace DiskWriteRules
