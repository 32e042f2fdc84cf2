/*
 * Compares each app's CPU energy per awake second on each recorded day with the same local span
 * seven calendar days earlier. It reports apps whose power rose by at least the configured factor
 * and that used enough extra energy. weeklyRegression builds a Span for each day and finds the
 * earlier span's samples by binary search in firstAfter. withTotals keeps only samples that have
 * app totals and sums their awake seconds. Days are skipped when either awake time is too short or
 * the two are too unequal. Comparison derives the two powers, their ratio and the extra joules at
 * equal awake time, and finding turns them into text, evidence and a query.
 */
#include "core/findings/RegressionRules.h"

#include <algorithm>
#include <string>

#include "core/findings/Decimals.h"
#include "core/findings/FindingID.h"
#include "core/findings/RuleFunctions.h"
#include "core/reader/Format.h"

namespace RegressionRules {

namespace {

// The first sample whose timestamp is above the time.
size_t firstAfter(const FindingsData& data, int64_t time) {
  // upper_bound requires the samples to be sorted by timestamp. A sample exactly at time is not
  // counted, which matches periods of the form after < ts <= through. If no sample is later, the
  // result is samples.size().
  const auto found = std::upper_bound(
      data.samples.begin(), data.samples.end(), time,
      [](int64_t t, const FindingsData::Sample& sample) { return t < sample.timestamp; });
  return static_cast<size_t>(found - data.samples.begin());
}

// The samples with app totals among first…last (past the end: none), and
// their awake seconds.
std::vector<size_t> withTotals(const FindingsData& data, size_t first, size_t end, double& awake) {
  // end is exclusive. awake is reset here, so the output does not depend on its value on entry.
  std::vector<size_t> samples;
  awake = 0;
  for (size_t k = first; k < end; ++k) {
    if (data.samples[k].hasAppTotals) {
      samples.push_back(k);
      // Only samples with app totals add to awake time, so both rate and energy come from the same
      // samples.
      awake += data.samples[k].intervalSeconds;
    }
  }
  return samples;
}

// One day compared with the same span a week earlier.
struct Span {
  // The start of the day, used to derive the finding's id.
  int64_t dayStart = 0;
  // Sample indices of the day, both inclusive.
  size_t first = 0;
  size_t last = 0;
  // Bounds of the earlier span as timestamps: seven calendar days before the day start and seven
  // before the day's last sample.
  int64_t earlierStart = 0;
  int64_t earlierEnd = 0;
  // Awake seconds of the samples with app totals in each span.
  double awakeNow = 0;
  double awakeEarlier = 0;
};

// An app's CPU power in both spans, and the joules beyond the earlier rate
// over the same awake time.
struct Comparison {
  double wattsNow = 0;
  double wattsEarlier = 0;
  double ratio = 0;
  double extraJoules = 0;

  // Precondition: both awake times and the earlier energy are above zero. weeklyRegression checks
  // this before constructing. Example: 36000 J over 3600 s awake is 10 W, and 18000 J over 4000 s
  // is 4.5 W. The ratio is about 2.22, and the extra is 36000 − 3600 × 4.5 = 19800 J, or 5.5 Wh.
  Comparison(const Span& span, const AppSum& now, const AppSum& earlier)
      : wattsNow(now.energyWithTotals / span.awakeNow),
        wattsEarlier(earlier.energyWithTotals / span.awakeEarlier),
        ratio(wattsNow / wattsEarlier),
        extraJoules(now.energyWithTotals - span.awakeNow * earlier.energyWithTotals / span.awakeEarlier) {}
};

Finding finding(const RuleContext& context, const Span& span, size_t app, const AppSum& now, const AppSum& earlier,
                const Comparison& comparison) {
  const FindingsConfiguration& configuration = context.configuration;
  const ProcessGroup& group = context.data.apps[app];
  const double wattsNow = comparison.wattsNow;
  const double wattsEarlier = comparison.wattsEarlier;
  const double ratio = comparison.ratio;
  const double extra = comparison.extraJoules;
  // CPU seconds beyond the earlier rate over the same awake time.
  const double extraCpu = now.cpuWithTotals - span.awakeNow * earlier.cpuWithTotals / span.awakeEarlier;
  const FindingPeriod period = context.dayPeriod(span.first, span.last);
  // Formats both powers together, so the two figures line up in the summary. watts[0] is now and
  // watts[1] is the week before.
  const std::vector<std::string> watts = Format::alignedWatts({wattsNow, wattsEarlier});

  Finding f;
  f.subject = FindingSubject::forGroup(group);
  f.rule = FindingRule::weeklyRegression;
  // Anchored on the day, so the id stays while the day is still recorded.
  f.id = FindingID::derive(f.rule, f.subject, span.dayStart);
  f.title = std::string(FindingRules::title(f.rule));
  // Medium needs both a doubling and at least 7200 J, which is 2 Wh of extra energy. Every other
  // finding that passed the factor is low.
  f.severity = ratio >= 2 && extra >= 7200 ? FindingSeverity::medium : FindingSeverity::low;
  f.summary = group.name + " used " + Decimals::oneDecimal(ratio) +
              "× the CPU energy per awake hour of the same span a week earlier (" + watts[0] + " against " +
              watts[1] + "), " + Format::value(extra / 3600, "Wh", "extraCpuWattHours") + " more over " +
              Format::duration(span.awakeNow) + " awake.";
  f.period = period;
  f.evidence = {
      FindingValue("ratio", "CPU energy per awake hour, now / a week earlier", ratio, "ratio",
                   configuration.regressionFactor, ">="),
      FindingValue("averageWattsNow", "CPU power now", wattsNow, "W"),
      FindingValue("averageWattsWeekEarlier", "CPU power a week earlier", wattsEarlier, "W"),
      FindingValue("awakeSecondsNow", "awake now (with app totals)", span.awakeNow, "s",
                   configuration.regressionMinAwakeSeconds, ">="),
      FindingValue("awakeSecondsWeekEarlier", "awake a week earlier", span.awakeEarlier, "s",
                   configuration.regressionMinAwakeSeconds, ">="),
      FindingValue("weekEarlierStart", "earlier span start", static_cast<double>(span.earlierStart), "unix_s"),
      FindingValue("weekEarlierEnd", "earlier span end", static_cast<double>(span.earlierEnd), "unix_s"),
  };
  f.cost = {
      FindingValue("extraCpuWattHours", "extra CPU energy (same awake time)", extra / 3600, "Wh"),
      FindingValue("extraCpuSeconds", "extra CPU time (same awake time)", extraCpu, "cpu_s"),
  };
  f.costWattHours = extra / 3600;
  f.advice = "Compare what " + group.name +
             " did on the two days: an update of the app or a plugin, a new "
             "project, file watcher or background task, or simply heavier use. Its CPU time went from " +
             Format::duration(earlier.cpuWithTotals) + " to " + Format::duration(now.cpuWithTotals) + ".";
  f.confidence = {FindingConfidence::Level::measured,
                  "kernel app totals in both spans, scaled to the same awake time"};

  const std::string start = std::to_string(period.start);
  const std::string end = std::to_string(period.end);
  // The CASE splits rows at the day's start. Rows after it are 'now', and rows in the earlier span
  // are 'week earlier'.
  f.queries = {
      {"the app in both spans",
       "SELECT CASE WHEN ts > " + start +
           " THEN 'now' ELSE 'week earlier' END AS span, sum(energy_j) / sum(interval_s) AS cpu_w, sum(energy_j) / "
           "3600 AS cpu_wh, sum(cpu_s) AS cpu_s, sum(interval_s) AS awake_s FROM app_usage WHERE " +
           RuleFunctions::subjectCondition(f.subject) + " AND source = 'coalition' AND ((ts > " + start +
           " AND ts <= " + end + ") OR (ts > " + std::to_string(span.earlierStart) +
           " AND ts <= " + std::to_string(span.earlierEnd) + ")) GROUP BY span"},
  };
  return f;
}

}  // namespace

std::vector<Finding> weeklyRegression(const RuleContext& context) {
  const FindingsData& data = context.data;
  const FindingsConfiguration& configuration = context.configuration;
  std::vector<Finding> findings;
  for (const auto& [dayStart, range] : context.days()) {
    Span span;
    span.dayStart = dayStart;
    span.first = range.first;
    span.last = range.second;
    // Calendar days, so local times line up across a daylight-saving change.
    span.earlierStart = RuleFunctions::addingDays(-7, dayStart, context.timeZone);
    span.earlierEnd = RuleFunctions::addingDays(-7, data.samples[span.last].timestamp, context.timeZone);
    // The earlier samples are those with earlierStart < ts <= earlierEnd. The second call gives
    // the exclusive end, so equal indices mean the earlier span has no samples.
    const size_t earlierFirst = firstAfter(data, span.earlierStart);
    const size_t earlierEnd = firstAfter(data, span.earlierEnd);
    if (earlierFirst >= earlierEnd) {
      continue;
    }
    // last + 1 because withTotals takes an exclusive end.
    const std::vector<size_t> now = withTotals(data, span.first, span.last + 1, span.awakeNow);
    const std::vector<size_t> earlier = withTotals(data, earlierFirst, earlierEnd, span.awakeEarlier);
    const double shorter = std::min(span.awakeNow, span.awakeEarlier);
    const double longer = std::max(span.awakeNow, span.awakeEarlier);
    // Both awake times must reach the minimum, and the longer may be at most
    // regressionMaxAwakeRatio times the shorter. For example, 3 h against 9 h gives a ratio of 3.
    // The !(shorter > 0) check stops division by zero or NaN.
    if (span.awakeNow < configuration.regressionMinAwakeSeconds ||
        span.awakeEarlier < configuration.regressionMinAwakeSeconds || !(shorter > 0) ||
        longer / shorter > configuration.regressionMaxAwakeRatio) {
      continue;
    }
    // Sums run over the chosen sample lists only, so samples without app totals add nothing.
    const AppSums nowSums = context.appSums(now);
    const AppSums earlierSums = context.appSums(earlier);
    for (const auto& [app, nowSum] : nowSums) {
      // An app with no sums a week earlier has no baseline and is skipped.
      const auto earlierSum = earlierSums.find(app);
      if (earlierSum == earlierSums.end()) {
        continue;
      }
      const double baseline = earlierSum->second.energyWithTotals;
      // Without earlier energy there is no ratio to speak of.
      if (baseline < configuration.regressionMinBaselineJoules || !(baseline > 0)) {
        continue;
      }
      const Comparison comparison(span, nowSum, earlierSum->second);
      // Both the factor and the minimum extra energy must be met. A small app can double its power
      // without reaching the extra energy needed.
      if (comparison.ratio >= configuration.regressionFactor &&
          comparison.extraJoules >= configuration.regressionMinExtraJoules) {
        findings.push_back(finding(context, span, app, nowSum, earlierSum->second, comparison));
      }
    }
  }
  return findings;
}

}  // namespace RegressionRules
