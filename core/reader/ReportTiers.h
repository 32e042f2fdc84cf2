#pragma once

#include <vector>

#include "core/reader/TierSpan.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/SampleAccumulator.h"

// The storage tiers that fed a report or timeline of a period.
namespace ReportTiers {

// Day, hour, minute, each only when it contributed: a roll-up tier counts its
// spans, their samples and awake seconds, from the first span's start to the
// last span's end; the minute tier counts the accumulated samples, from the
// first to the last ts.
std::vector<TierSpan> spans(const std::vector<RollupSpan>& daily, const std::vector<RollupSpan>& hourly,
                            const SampleAccumulator& minutes);

}  // namespace ReportTiers
