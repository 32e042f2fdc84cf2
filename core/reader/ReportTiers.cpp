/*
 * Describes which storage tiers fed a period, coarsest first, with one span per tier that had
 * data.
 */
#include "core/reader/ReportTiers.h"

#include "base/Numeric.h"

namespace {

void appendRollupTier(std::vector<TierSpan>& tiers, StoreTier tier, const std::vector<RollupSpan>& spans) {
  if (spans.empty()) {
    return;
  }
  TierSpan span;
  span.tier = tier;
  span.rows = static_cast<int64_t>(spans.size());
  for (const RollupSpan& rollup : spans) {
    span.samples = Numeric::saturatingAdd(span.samples, rollup.totals.system.count);
    span.recordedSeconds += rollup.totals.system.recordedSeconds;
  }
  // The range takes the first and last spans as they come, so the spans must already be in time
  // order.
  span.from = spans.front().start;
  span.until = spans.back().end;
  tiers.push_back(span);
}

}  // namespace

namespace ReportTiers {

std::vector<TierSpan> spans(const std::vector<RollupSpan>& daily, const std::vector<RollupSpan>& hourly,
                            const SampleAccumulator& minutes) {
  std::vector<TierSpan> tiers;
  appendRollupTier(tiers, StoreTier::day, daily);
  appendRollupTier(tiers, StoreTier::hour, hourly);
  if (minutes.firstTimestamp && minutes.lastTimestamp) {
    // Each minute row is one sample, so the count fills both rows and samples; without both
    // timestamps the tier is left out.
    tiers.push_back(TierSpan{StoreTier::minute, minutes.count, minutes.count, minutes.recordedSeconds,
                             *minutes.firstTimestamp, *minutes.lastTimestamp});
  }
  return tiers;
}

}  // namespace ReportTiers
